#pragma once

// "Chorus A": each input channel passes a lowpass, a highpass and a short allpass; the two are summed to
// mono, which feeds four allpasses in parallel whose delays four LFOs sweep. Left is the sum of the
// first and third, right the difference of the fourth and second. Decay sets the sweep depth, mod the
// LFO speed (and lessens the depth), character the allpass gains; nothing of the dry input is added.
//
// One body serves the three number modes. In "16-bit fixed" the right short allpass takes +0.5 x
// character where the float modes take -0.5 x character: with equal channels the float modes' short
// allpasses cancel in the mono sum until their lines fill, the fixed mode's do not.

#include "turbozerb/algorithms/chorus_depth.h"
#include "turbozerb/algorithms/table_engine.h"
#include "turbozerb/block_spec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb {

inline constexpr std::array<block_spec, 10> chorus_a_table{{
    onepole{0, 1}, // 0-3: left lowpass and highpass, right lowpass and highpass, poles set while running
    onepole{0, 0},
    onepole{0, 1},
    onepole{0, 0},
    allpass{73, 0, 67108864, interpolation::fractional},    // 4: left short allpass
    allpass{77, 0, -67108864, interpolation::fractional},   // 5: right short allpass
    allpass{631, 507, 26843546, interpolation::fractional}, // 6-9: swept by LFO 0, 1 and, inverted, 2, 3
    allpass{641, 513, -26843546, interpolation::fractional},
    allpass{967, 409, -13421773, interpolation::fractional},
    allpass{937, 379, 13421773, interpolation::fractional},
}};

namespace chorus_a_laws {

// The sweep depth ((1 - 0.7 mod) (0.2 + 0.8 decay))^2: 1 at decay 1 and mod 0 (2^27 - 2 in q27, whose
// 0.2 and 0.8 are rounded down), 0.0036 at decay 0 and mod 1.
[[nodiscard]] constexpr q27 depth(q27 decay, q27 mod) noexcept
{
    return chorus_depth(decay, mod, 93952409);
}
[[nodiscard]] constexpr float depth(float decay, float mod) noexcept
{
    return chorus_depth(decay, mod, 0.7f);
}

} // namespace chorus_a_laws

template <class M>
struct chorus_a_engine : table_engine<M, chorus_a_table> {
    using base = table_engine<M, chorus_a_table>;
    using typename base::frame;
    using typename base::sample;

    std::array<sample, 4> input_filters{};  // records 0 to 3
    std::array<sample, 4> interpolators{};  // records 6 to 9

    // Overwrites `count` (0 to 32) frames with the output. The character block is the gain block the
    // records scale in place: it leaves holding 0.1 x character.
    void process(frame* frames, std::uint64_t count, param_streams& streams, float const* tone) noexcept;
};

template <>
struct engine<algorithm::chorus_a, fixed16> : chorus_a_engine<fixed16> {};
template <>
struct engine<algorithm::chorus_a, float16> : chorus_a_engine<float16> {};
template <>
struct engine<algorithm::chorus_a, float32> : chorus_a_engine<float32> {};

extern template struct chorus_a_engine<fixed16>;
extern template struct chorus_a_engine<float16>;
extern template struct chorus_a_engine<float32>;

} // namespace qelm::turbozerb
