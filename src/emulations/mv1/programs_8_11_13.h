#pragma once

// MV1 programs 8, 11 and 13, "8. .6 Sec SMALL BRIGHT", "11. .8 Sec SMALL BRIGHT" and "13. 1.0 Sec SMALL
// WARM": one network with three sets of constants. The input, L(2) samples late (program 13 through a
// one-pole low-pass), passes three diffusers, the first of fixed length L(116), the other two modulated;
// their result, scaled by -27 and divided down, feeds two loops, each an entry delay, a section, a middle
// delay, a second section and a one-pole low-pass back into the entry. L and R each sum four reads on the
// loops and the third diffuser, taken right after the input is stored.

#include "emulations/mv1/shared_taps.h"
#include "emulations/program_notation.h"
#include "emulations/runner_frame.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace qelm::sarvek::mv1 {

struct programs_8_11_13_column {
    // Loop entries B1 (A) and B7 (B), middle delays B2 and B3, first sections B4 and B8, second sections
    // B5 and B9, low-pass words B6 and B10.
    std::int32_t b1, b2, b3, b4, b5, b6, b7, b8, b9, b10;
    std::uint32_t n1, n2, n3, n4, n5, n6, n7, n8;
    int gain_p, gain_q; // G(x) = P x / Q, one truncation, in the four sections
    lfo_choice ka, kb, kc, kd;
    bool input_lowpass;      // program 13: M[-9762]
    bool half_of_halves;     // program 8's integer outputs; 11 and 13 sum quarters
    bool diffuser_instance;  // programs 8 and 11 read the third diffuser's output tap through an instance
};

inline constexpr std::array<programs_8_11_13_column, 3> programs_8_11_13_columns{{
    // 8. .6 Sec SMALL BRIGHT
    {-1478, -3632, -8790, -2684, -5002, -11308, -6274, -7512, -9988, -11314,
     1202, 944, 1366, 1268, 1234, 1274, 1194, 1310,
     1, 2,
     lfo0, lfo2, lfo3_inv, lfo1_inv,
     false, true, true},
    // 11. .8 Sec SMALL BRIGHT
    {-1478, -3832, -9190, -2884, -5402, -11648, -6674, -7912, -10328, -11654,
     1402, 944, 1566, 1268, 1234, 1274, 1134, 1310,
     5, 8,
     lfo0, lfo2, lfo3_inv, lfo1_inv,
     false, false, true},
    // 13. 1.0 Sec SMALL WARM
    {-1198, -2952, -7250, -2204, -4322, -9768, -5394, -6232, -8648, -9774,
     1002, 744, 1366, 1068, 834, 1014, 1394, 1110,
     3, 4,
     lfo2, lfo0, lfo1_inv, lfo3_inv,
     true, false, false},
}};

[[nodiscard]] constexpr programs_8_11_13_column const& programs_8_11_13_column_of(int program) noexcept
{
    return programs_8_11_13_columns[program == 8 ? 0 : program == 11 ? 1 : 2];
}

// Both engines: on floats every division is a product and nothing is limited; the outputs are the sums of
// their reads, in the order the integer forms write them, times a quarter.
template <programs_8_11_13_column C, class Reader, class Context, class Sample>
output_pair<Sample> programs_8_11_13_network(Reader& reader, Context& context, std::uint32_t write_pos, Sample in) noexcept
{
    using value = Sample;
    constexpr auto g = [](value x) { return mul_div<C.gain_p, C.gain_q>(x); };
    program_memory const m{context, write_pos};
    m.store(0, in);

    value const a1 = m.behind(C.b1, 128);
    value const a2 = read<tap_of(992, C.b2, C.ka)>(m, reader);
    value const a4 = read<tap_of(678, C.b3, C.kb)>(m, reader);
    value const a3 = m.behind(-308, 48);
    value const b1 = read<tap_of(806, C.b1, C.kb)>(m, reader);
    value const b2 = read<tap_of(334, C.b2, C.kc)>(m, reader);
    value const b3 = read<tap_of(302, C.b3, C.kd)>(m, reader);
    value const b4 = read<tap_of(714, -308, C.kc, C.diffuser_instance)>(m, reader);

    value x0;
    if constexpr (C.input_lowpass) {
        // Stored before x0 is read; x0 is the low-pass word L(2) samples older.
        m.store(-9762, div<2>(m.behind(-9762, 2)) + div<2>(m.behind(0, 2)));
        x0 = m.behind(-9762, 2);
    } else {
        x0 = m.behind(0, 2);
    }
    m.store(-6, -mul_div<5, 8>(m.behind(-6, 116)) - div<2>(x0));
    value const c1 = read<tap_of(178, -126, C.kd, true)>(m, reader);
    m.store(-126, -mul_div<5, 8>(c1) - mul_div<5, 8>(m[-6]) - m.behind(-6, 116));
    value const c2 = read<tap_of(366, -308, C.kb, true)>(m, reader);
    value const c3 = read<tap_of(178, -126, C.kd, true)>(m, reader);
    value const r = sat(-mul_div<5, 8>(c2) - c3 - mul_div<5, 8>(m[-126]));
    m.store(-308, r);
    value const c4 = read<tap_of(366, -308, C.kb, true)>(m, reader);
    // The limited r, halved and eighthed separately.
    value const s = -27 * (c4 + div<2>(r) + 2 * div<8>(r));

    // Loop A.
    value const e1 = read<tap_of(C.n1, C.b1, C.kc)>(m, reader);
    value const e2 = read<tap_of(C.n2, C.b4, C.kc, true)>(m, reader);
    value const f = g(e1) + div<2>(e2);
    m.store(C.b4, -f);
    value const e3 = read<tap_of(C.n2, C.b4, C.kc, true)>(m, reader);
    m.store(C.b2, e3 - div<2>(f));
    value const h1 = read<tap_of(C.n3, C.b2, C.kd)>(m, reader);
    value const h2 = read<tap_of(C.n4, C.b5, C.kd, true)>(m, reader);
    value const y = g(h1) + div<2>(h2);
    m.store(C.b5, -y);
    value const h3 = read<tap_of(C.n4, C.b5, C.kd, true)>(m, reader);
    m.store(C.b6, div<4>(m.behind(C.b6, 2)) + div<2>(mul_div<-3, 4>(y) + mul_div<3, 2>(h3)));
    value const z = div<16>(s) + div<8>(s);
    m.store(C.b1, z + m.behind(C.b6, 2));

    // Loop B.
    value const i1 = read<tap_of(C.n5, C.b7, C.kc)>(m, reader);
    value const i2 = read<tap_of(C.n6, C.b8, C.kd, true)>(m, reader);
    value const w = -div<2>(i2) - g(i1);
    m.store(C.b8, w);
    value const i3 = read<tap_of(C.n6, C.b8, C.kd, true)>(m, reader);
    m.store(C.b3, div<2>(w) + i3);
    value const j1 = read<tap_of(C.n7, C.b3, C.kc)>(m, reader);
    value const j2 = read<tap_of(C.n8, C.b9, C.kc, true)>(m, reader);
    value const v = g(j1) + div<2>(j2);
    m.store(C.b9, -v);
    value const j3 = read<tap_of(C.n8, C.b9, C.kc, true)>(m, reader);
    m.store(C.b10, div<4>(m.behind(C.b10, 2)) + div<2>(mul_div<-3, 4>(v) + mul_div<3, 2>(j3)));
    m.store(C.b7, z + m.behind(C.b10, 2));

    if constexpr (std::is_floating_point_v<value>) {
        if constexpr (C.half_of_halves)
            return {(((a2 + a1) + a3) + a4) * 0.25f, (((b2 + b3) + b4) + b1) * 0.25f};
        else
            return {(((a4 + a2) + a3) + a1) * 0.25f, (((b2 + b3) + b4) + b1) * 0.25f};
    } else if constexpr (C.half_of_halves) {
        return {div<2>(div<2>(a2) + div<2>(a1) + div<2>(a3) + div<2>(a4)),
                div<2>(div<2>(b2) + div<2>(b3) + div<2>(b4) + div<2>(b1))};
    } else {
        return {div<4>(a4) + div<4>(a2) + div<4>(a3) + div<4>(a1), div<4>(b2) + div<4>(b3) + div<4>(b4) + div<4>(b1)};
    }
}

template <int Program, class Reader, class Context, class Sample>
output_pair<Sample> programs_8_11_13(Reader& reader, Context& context, std::uint32_t write_pos, Sample in) noexcept
{
    static_assert(Program == 8 || Program == 11 || Program == 13);
    return programs_8_11_13_network<programs_8_11_13_column_of(Program)>(reader, context, write_pos, in);
}

} // namespace qelm::sarvek::mv1
