#pragma once

// MV1 programs 9 and 10, "9. .6 Sec MEDIUM WARM" and "10. .6 Sec MEDIUM DARK": one network that differs
// in two constants. The input, read about L(200) samples late through a modulated tap, passes a one-pole
// low-pass and four diffusers; their result feeds two loops, each an entry delay, two sections and a
// one-pole low-pass back into the entry. L and R each sum four modulated reads on the loops and the
// diffusers. Program 10 reads R's fourth tap nearer and keeps more of its input low-pass's past.

#include "emulations/mv1/shared_taps.h"
#include "emulations/program_notation.h"
#include "emulations/runner_frame.h"

#include <cstdint>
#include <type_traits>

namespace qelm::sarvek::mv1 {

struct programs_9_10_column {
    std::uint32_t r4_length; // the length factor of R's fourth tap on loop A's entry
    int lowpass_p, lowpass_q; // the input low-pass keeps P M / Q of its older word
};

inline constexpr programs_9_10_column program_9_column{1606, 1, 2};
inline constexpr programs_9_10_column program_10_column{1006, 3, 4};

// Both engines: on floats every division is a product and nothing is limited; the outputs are the sums of
// their reads, in the order the integer forms write them, times a quarter.
template <programs_9_10_column C, class Reader, class Context, class Sample>
output_pair<Sample> programs_9_10_network(Reader& reader, Context& context, std::uint32_t write_pos, Sample in) noexcept
{
    using value = Sample;
    program_memory const m{context, write_pos};
    m.store(0, in);

    value const a1 = read<tap_of(246, -4124, lfo3_inv, true)>(m, reader);
    value const a2 = read<tap_of(1974, -9228, lfo2, true)>(m, reader);
    value const a3 = read<tap_of(1356, 13228, lfo0, true)>(m, reader);
    value const a4 = read<tap_of(284, -404, lfo0, true)>(m, reader);
    value const b4 = read<tap_of(C.r4_length, -4124, lfo0)>(m, reader);
    output_pair<value> out;
    if constexpr (std::is_floating_point_v<value>)
        out.left = (((a3 + a4) + a2) + a1) * 0.25f;
    else
        out.left = div<4>(a3) + div<4>(a4) + div<4>(a2) + div<4>(a1);
    value const b1 = read<tap_of(684, -9228, lfo1_inv, true)>(m, reader);
    value const b2 = read<tap_of(602, 13228, lfo3_inv, true)>(m, reader);
    value const b3 = read<tap_of(1240, -804, lfo2, true)>(m, reader);
    if constexpr (std::is_floating_point_v<value>)
        out.right = (((b1 + b2) + b3) + b4) * 0.25f;
    else
        out.right = div<4>(b1) + div<4>(b2) + div<4>(b3) + div<4>(b4);

    // Input low-pass and four diffusers.
    value const i = mul_div<C.lowpass_p, C.lowpass_q>(m.behind(7484, 2));
    value const j = read<input_tap>(m, reader);
    m.store(7484, i + div<2>(j));
    value const k = read<tap_of(196, -204, lfo3_inv, true)>(m, reader);
    m.store(-204, -mul_div<5, 8>(k) - div<2>(m.behind(7484, 2)));
    value const m404 = read<tap_of(396, -404, lfo1_inv, true)>(m, reader);
    value const n = read<tap_of(196, -204, lfo3_inv, true)>(m, reader);
    m.store(-404, -n - mul_div<5, 8>(m404) - mul_div<5, 8>(m[-204]));
    value const p = read<tap_of(734, -804, lfo1_inv, true)>(m, reader);
    value const q = read<tap_of(396, -404, lfo1_inv, true)>(m, reader);
    value const r = sat(-mul_div<5, 8>(p) - q - mul_div<5, 8>(m[-404]));
    m.store(-804, r);
    value const s = read<tap_of(734, -804, lfo1_inv, true)>(m, reader);
    value const t = read<tap_of(1578, -2542, lfo3_inv, true)>(m, reader);
    value const u = s + div<2>(t) + mul_div<5, 8>(r);
    m.store(-2542, -u);
    value const v = read<tap_of(1578, -2542, lfo3_inv, true)>(m, reader);

    // Loop A.
    value const w = read<tap_of(2406, -4124, lfo1_inv, true)>(m, reader);
    value const x = read<tap_of(2690, -6534, lfo1_inv, true)>(m, reader);
    value const y = div<4>(w) - div<2>(x);
    m.store(-6534, y);
    value const z = read<tap_of(2690, -6534, lfo1_inv, true)>(m, reader);
    m.store(-9228, div<2>(y) + z);
    value const x1 = read<tap_of(2738, -9228, lfo3_inv, true)>(m, reader);
    value const x2 = read<tap_of(2578, -11970, lfo3_inv, true)>(m, reader);
    value const x3 = div<2>(x2) - div<4>(x1);
    m.store(-11970, -x3);
    value const x4 = read<tap_of(2578, -11970, lfo3_inv, true)>(m, reader);
    m.store(7478, div<4>(m.behind(7478, 2)) + div<2>(mul_div<-3, 4>(x3) + mul_div<3, 2>(x4)));
    value const x5 = mul_div<-27, 16>(u) + mul_div<27, 8>(v);
    m.store(-4124, x5 + m.behind(7478, 2));

    // Loop B.
    value const x6 = read<tap_of(2068, -14552, lfo1_inv, true)>(m, reader);
    value const x7 = read<tap_of(2912, 16144, lfo3_inv, true)>(m, reader);
    value const x8 = div<4>(x6) - div<2>(x7);
    m.store(16144, x8);
    value const x9 = read<tap_of(2912, 16144, lfo3_inv, true)>(m, reader);
    m.store(13228, div<2>(x8) + x9);
    value const y1 = read<tap_of(2966, 13228, lfo1_inv, true)>(m, reader);
    value const y2 = read<tap_of(2770, 10258, lfo1_inv, true)>(m, reader);
    value const y3 = div<2>(y2) - div<4>(y1);
    m.store(10258, -y3);
    value const y4 = read<tap_of(2770, 10258, lfo1_inv, true)>(m, reader);
    m.store(7472, div<4>(m.behind(7472, 2)) + div<2>(mul_div<-3, 4>(y3) + mul_div<3, 2>(y4)));
    m.store(-14552, x5 + m.behind(7472, 2));
    return out;
}

template <int Program, class Reader, class Context, class Sample>
output_pair<Sample> programs_9_10(Reader& reader, Context& context, std::uint32_t write_pos, Sample in) noexcept
{
    static_assert(Program == 9 || Program == 10);
    return programs_9_10_network<Program == 9 ? program_9_column : program_10_column>(reader, context, write_pos, in);
}

} // namespace qelm::sarvek::mv1
