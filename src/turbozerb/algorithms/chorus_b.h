#pragma once

// "Chorus B": the two inputs summed to mono, lowpassed and highpassed, feed four allpasses in parallel.
// Two modulation streams, each the half sum or half difference of two LFOs, sweep one allpass of each
// pair forwards and the other backwards. Left is the sum of the first and third allpass, right the
// difference of the fourth and second; each side then passes a short allpass. Decay sets the sweep
// depth, mod the LFO speed (and lessens the depth), character the allpass gains; nothing of the dry
// input is added.
//
// One body serves the three number modes. In "16-bit fixed" the right output allpass takes +0.5 x
// character where the float modes take -0.5 x character, and the gains of the swept allpasses are their
// decimals rounded down to q27.

#include "turbozerb/algorithms/chorus_depth.h"
#include "turbozerb/algorithms/table_engine.h"
#include "turbozerb/block_spec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb {

inline constexpr std::array<block_spec, 8> chorus_b_table{{
    onepole{0, 1}, // 0, 1: mono lowpass and highpass, poles set while running
    onepole{0, 0},
    allpass{932, 407, 26843546, interpolation::fractional},  // 2: stream A
    allpass{936, 413, -26843546, interpolation::fractional}, // 3: stream A inverted
    allpass{786, 509, -20132660, interpolation::fractional}, // 4: stream B
    allpass{774, 579, 20132660, interpolation::fractional},  // 5: stream B inverted
    allpass{173, 0, 67108864, interpolation::fractional},    // 6: left output allpass
    allpass{177, 0, 67108864, interpolation::fractional},    // 7: right output allpass
}};

namespace chorus_b_laws {

// The sweep depth ((1 - 0.8 mod) (0.2 + 0.8 decay))^2: 1 at decay 1 and mod 0 (2^27 - 2 in q27, whose
// 0.2 and 0.8 are rounded down), 0.0016 at decay 0 and mod 1.
[[nodiscard]] constexpr q27 depth(q27 decay, q27 mod) noexcept
{
    return chorus_depth(decay, mod, 107374182);
}
[[nodiscard]] constexpr float depth(float decay, float mod) noexcept
{
    return chorus_depth(decay, mod, 0.8f);
}

} // namespace chorus_b_laws

template <class M>
struct chorus_b_engine : table_engine<M, chorus_b_table> {
    using base = table_engine<M, chorus_b_table>;
    using typename base::frame;
    using typename base::sample;

    std::array<sample, 2> input_filters{}; // records 0 and 1
    std::array<sample, 4> interpolators{}; // records 2 to 5

    // Overwrites `count` (0 to 32) frames with the output; the streams are only read.
    void process(frame* frames, std::uint64_t count, param_streams& streams, float const* tone) noexcept;
};

template <>
struct engine<algorithm::chorus_b, fixed16> : chorus_b_engine<fixed16> {};
template <>
struct engine<algorithm::chorus_b, float16> : chorus_b_engine<float16> {};
template <>
struct engine<algorithm::chorus_b, float32> : chorus_b_engine<float32> {};

extern template struct chorus_b_engine<fixed16>;
extern template struct chorus_b_engine<float16>;
extern template struct chorus_b_engine<float32>;

} // namespace qelm::turbozerb
