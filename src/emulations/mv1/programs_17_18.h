#pragma once

// MV1 programs 17 and 18, "17. 1.2 Sec SMALL WARM" and "18. 1.2 Sec SMALL BRIGHT": one network. The input,
// read about L(200) samples late through a modulated tap (in program 17 then through a one-pole low-pass),
// passes three diffusers; their result feeds two loops, each an entry delay, a section, a middle delay, a
// second section and a one-pole low-pass back into the entry. L and R each read the entry and middle
// delays of both loops. Every offset, length and gain is shared; program 18 has no low-pass and takes
// every LFO output k as k xor 2 (but the input's tap's).

#include "emulations/mv1/shared_taps.h"
#include "emulations/program_notation.h"
#include "emulations/runner_frame.h"

#include <cstdint>
#include <type_traits>

namespace qelm::sarvek::mv1 {

struct programs_17_18_column {
    lfo_choice ka, kb, kc, kd;
    bool input_lowpass; // program 17: M[12418]
};

inline constexpr programs_17_18_column program_17_column{lfo0, lfo2, lfo3_inv, lfo1_inv, true};
inline constexpr programs_17_18_column program_18_column{lfo2, lfo0, lfo1_inv, lfo3_inv, false};

// Both engines: on floats every division is a product and nothing is limited; the outputs are the sums of
// their reads, in the order the integer forms write them, times a quarter.
template <programs_17_18_column C, class Reader, class Context, class Sample>
output_pair<Sample> programs_17_18_network(Reader& reader, Context& context, std::uint32_t write_pos, Sample in) noexcept
{
    using value = Sample;
    constexpr program_tap d1 = tap_of(156, -204, C.kd, true), d2 = tap_of(294, -364, C.kc, true),
                          d3 = tap_of(734, -662, C.kd, true);
    program_memory const m{context, write_pos};
    m.store(0, in);

    value const a1 = m.behind(-2600, 24);
    value const a2 = read<tap_of(1974, -6294, C.ka)>(m, reader);
    value const a3 = read<tap_of(1956, -11418, C.kb)>(m, reader);
    value const a4 = read<tap_of(1490, -16006, C.ka)>(m, reader);
    value const b1 = read<tap_of(1046, -2600, C.kb)>(m, reader);
    value const b2 = read<tap_of(684, -6294, C.kc)>(m, reader);
    value const b3 = m.behind(-11418, 24);
    value const b4 = read<tap_of(602, -16006, C.kc)>(m, reader);

    if constexpr (C.input_lowpass) {
        value const i = read<input_tap>(m, reader);
        m.store(12418, div<2>(m.behind(12418, 2)) + div<2>(i));
        value const j = read<d1>(m, reader);
        m.store(-204, -mul_div<5, 8>(j) - div<2>(m.behind(12418, 2)));
    } else {
        value const j = read<d1>(m, reader);
        value const i = read<input_tap>(m, reader);
        m.store(-204, -div<2>(i) - mul_div<5, 8>(j));
    }
    value const k = read<d2>(m, reader);
    value const d1_second = read<d1>(m, reader);
    m.store(-364, -d1_second - mul_div<5, 8>(k) - mul_div<5, 8>(m[-204]));
    value const n = read<d3>(m, reader);
    value const p = read<d2>(m, reader);
    // Stored limited, and used as stored.
    value const q = sat(-mul_div<5, 8>(n) - p - mul_div<5, 8>(m[-364]));
    m.store(-662, q);
    value const r = read<d3>(m, reader);

    // Loop A.
    value const s = read<tap_of(1596, -2600, C.kc)>(m, reader);
    value const t = read<tap_of(2090, -4200, C.kc, true)>(m, reader);
    value const u = -div<2>(t) - mul_div<3, 4>(s);
    m.store(-4200, u);
    value const v = read<tap_of(2090, -4200, C.kc, true)>(m, reader);
    m.store(-6294, div<2>(u) + v);
    value const w = read<tap_of(2538, -6294, C.kd)>(m, reader);
    value const x = read<tap_of(2578, -8836, C.kd, true)>(m, reader);
    value const y = mul_div<3, 4>(w) + div<2>(x);
    m.store(-8836, -y);
    value const z = read<tap_of(2578, -8836, C.kd, true)>(m, reader);
    m.store(12412, div<4>(m.behind(12412, 2)) + div<2>(mul_div<-3, 4>(y) + mul_div<3, 2>(z)));
    value const x1 = mul_div<135, 64>(q) + mul_div<27, 8>(r);
    m.store(-2600, x1 + m.behind(12412, 2));

    // Loop B.
    value const x2 = read<tap_of(2068, -11418, C.kc)>(m, reader);
    value const x3 = read<tap_of(2512, -13490, C.kc, true)>(m, reader);
    value const x4 = -div<2>(x3) - mul_div<3, 4>(x2);
    m.store(-13490, x4);
    value const x5 = read<tap_of(2512, -13490, C.kc, true)>(m, reader);
    m.store(-16006, div<2>(x4) + x5);
    value const x6 = read<tap_of(2366, -16006, C.kd)>(m, reader);
    value const x7 = read<tap_of(1970, 14392, C.kd, true)>(m, reader);
    value const x8 = mul_div<3, 4>(x6) + div<2>(x7);
    m.store(14392, -x8);
    value const x9 = read<tap_of(1970, 14392, C.kd, true)>(m, reader);
    m.store(12406, div<4>(m.behind(12406, 2)) + div<2>(mul_div<-3, 4>(x8) + mul_div<3, 2>(x9)));
    m.store(-11418, x1 + m.behind(12406, 2));

    if constexpr (std::is_floating_point_v<value>)
        return {(((a2 + a1) + a3) + a4) * 0.25f, (((b2 + b3) + b4) + b1) * 0.25f};
    else
        return {div<4>(a2) + div<4>(a1) + div<4>(a3) + div<4>(a4), div<4>(b2) + div<4>(b3) + div<4>(b4) + div<4>(b1)};
}

template <int Program, class Reader, class Context, class Sample>
output_pair<Sample> programs_17_18(Reader& reader, Context& context, std::uint32_t write_pos, Sample in) noexcept
{
    static_assert(Program == 17 || Program == 18);
    return programs_17_18_network<Program == 17 ? program_17_column : program_18_column>(reader, context, write_pos, in);
}

} // namespace qelm::sarvek::mv1
