#pragma once

// "Abyss": a dark, slowly moving tail. The input is summed to mono, lowpassed and diffused by four
// allpasses; a modulated pre-loop (allpass, damping, loop gain, allpass) closes through a 33-word line;
// its output and the diffused input feed a figure-eight tank of two cross-coupled branches, A and B,
// whose end lines give the left and the right output. The character sets the depth of the pre-loop's
// first LFO, the pre-loop's share of the tank inputs, the gain of four tank allpasses and a small blend
// of branch B into the left output.
//
// One body serves the three number modes: q27 samples with companded16 lines ("16-bit fixed"), floats
// with packed_float16 lines ("16-bit float") and floats with float lines ("32-bit float"). The laws
// below are the places where the fixed arithmetic differs from the float one; every other step is a
// block operation of the shared machinery.

#include "turbozerb/algorithms/crossfade_weights.h"
#include "turbozerb/algorithms/table_engine.h"
#include "turbozerb/block_spec.h"
#include "turbozerb/filter_blocks.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb {

// The description table. Records 9, 12, 16 and 19 keep only the sign of their gain: the character
// coefficient K replaces its magnitude. The mod_delay records are plain delays.
inline constexpr std::array<block_spec, 24> abyss_table{{
    onepole{40265320, 1},                                  // 0: input lowpass 0.3
    allpass{147, 0, -94891936, interpolation::fractional}, // 1-4: diffusion
    allpass{183, 0, 94891936, interpolation::fractional},
    allpass{389, 0, -80530640, interpolation::fractional},
    allpass{401, 0, 80530640, interpolation::fractional},
    allpass{1367, 141, 46976204, interpolation::fractional}, // 5: pre-loop, LFO 1
    three_band_eq{},                                         // 6: pre-loop damping
    allpass{1787, 261, 67108864, interpolation::fractional}, // 7: pre-loop, LFO 0
    fixed_delay{32, 1},                                      // 8: pre-loop feedback line
    allpass{977, 51, 67108864, interpolation::fractional},   // 9: branch A entry, LFO 2
    mod_delay{2819, 0, interpolation::fractional},           // 10
    three_band_eq{},                                         // 11: branch A damping
    allpass{863, 0, -67108864, interpolation::fractional},   // 12
    mod_delay{1021, 0, interpolation::fractional},           // 13
    allpass{1453, 0, 82946552, interpolation::fractional},   // 14
    fixed_delay{787, 1},                                     // 15: branch A end line, left tap
    allpass{947, 67, 67108864, interpolation::fractional},   // 16: branch B entry, LFO 3
    mod_delay{3191, 0, interpolation::fractional},           // 17
    three_band_eq{},                                         // 18: branch B damping
    allpass{887, 0, -67108864, interpolation::fractional},   // 19
    mod_delay{1049, 0, interpolation::fractional},           // 20
    allpass{1367, 0, 82946552, interpolation::fractional},   // 21
    onepole{131533376, 0},                                   // 22: branch B highpass 0.98
    fixed_delay{647, 1},                                     // 23: branch B end line, right tap
}};

// The per-frame and per-call laws, in q27 (floored products, wrapping sums) and in float.
namespace abyss_laws {

// g = 0.98 - 0.38 (1 - decay)^2: 0.6 at decay 0, 0.98 at 1.
[[nodiscard]] constexpr q27 loop_gain(q27 decay) noexcept
{
    q27 const rest = q27_one - decay;
    return wrap_add(q27_mul(q27_one - q27_mul(rest, rest), 51002736), 80530636);
}
[[nodiscard]] constexpr float loop_gain(float decay) noexcept
{
    float const rest = 1.0f - decay;
    return 0.98f - 0.38f * (rest * rest);
}

// K = 0.618 + 0.178 character, the magnitude of the four character allpasses. Its q27 0.618 lies three
// steps of 2^-27 above the 82946552 of records 14 and 21, which keep theirs.
[[nodiscard]] constexpr q27 character_gain(q27 character) noexcept
{
    return wrap_add(q27_mul(character, 23890755), 82946555);
}
[[nodiscard]] constexpr float character_gain(float character) noexcept { return 0.618f + 0.178f * character; }

// The depth scale of the pre-loop's LFO 1: half at character 0, whole at 1.
[[nodiscard]] constexpr q27 preloop_depth(q27 character) noexcept { return (character >> 1) + (q27_one >> 1); }
[[nodiscard]] constexpr float preloop_depth(float character) noexcept { return 0.5f + 0.5f * character; }

// The depth scale of the two tank LFOs, 1 - 0.75 mod: a quarter at mod 1.
[[nodiscard]] constexpr q27 tank_depth(q27 mod) noexcept { return ((3 * (q27_one - mod)) >> 2) + (q27_one >> 2); }
[[nodiscard]] constexpr float tank_depth(float mod) noexcept { return 1.0f - 0.75f * mod; }

// The damping shared by the three equalisers, from the unsmoothed lf and hf (0 to 1): low crossover,
// high crossover, low, mid and high gain. The q27 values are the float ones rounded.
[[nodiscard]] constexpr three_band_settings<float> damping(float lf, float hf) noexcept
{
    return {0.9f + 0.05f * (lf * lf), 0.62f - 0.2f * (hf * hf), 0.55f + 0.4f * lf, 1.0f, 0.6f + 0.25f * hf};
}

// The output weights G (branch A into left) and H (branch B into left) for the pair (t^2, 1 - t^2),
// t = 0.06 character - 1: G = 1 and H = 0 at character 0.
[[nodiscard]] constexpr crossfade_pair<q27> output_weights(q27 character) noexcept
{
    q27 const t = q27_mul(character, 8053063) - q27_one;
    q27 const g0 = q27_mul(t, t);
    return crossfade_weights_q27(g0, q27_one - g0);
}
[[nodiscard]] constexpr crossfade_pair<float> output_weights(float character) noexcept
{
    float const t = 0.06f * character - 1.0f;
    float const g0 = t * t;
    return crossfade_weights_float(g0, 1.0f - g0);
}

} // namespace abyss_laws

// The engine of one mode. Lines are indexed by record; the filter records own none.
template <class M>
struct abyss_engine : table_engine<M, abyss_table> {
    using base = table_engine<M, abyss_table>;
    using typename base::frame;
    using typename base::sample;

    sample input_lowpass{};
    sample highpass{};
    std::array<std::array<sample, 2>, 3> damping{}; // records 6, 11, 18
    std::array<sample, 4> interpolators{};          // records 5, 7, 9, 16

    // Overwrites `count` (1 to 32) frames with the output; leaves the loop gain in the decay stream.
    void process(frame* frames, std::uint64_t count, param_streams& streams, float const* tone) noexcept;
};

template <>
struct engine<algorithm::abyss, fixed16> : abyss_engine<fixed16> {};
template <>
struct engine<algorithm::abyss, float16> : abyss_engine<float16> {};
template <>
struct engine<algorithm::abyss, float32> : abyss_engine<float32> {};

extern template struct abyss_engine<fixed16>;
extern template struct abyss_engine<float16>;
extern template struct abyss_engine<float32>;

} // namespace qelm::turbozerb
