#pragma once

// "Vq Midi 49": a mono loop with a stereo tap output. The summed input runs through four diffusers and
// joins the loop's return; the loop is a delay, an allpass swept by LFO A, a delay and the decay gain, a
// nested allpass pair, a delay and the decay gain again, the tone control, a second nested pair whose
// outer allpass LFO B sweeps, and a 33-frame return. Three lines on each side tap the loop: the left
// output is 2/3 of the loop input 21 frames back plus the swept allpass 1891 back, then 1/3 of the first
// pair's output 2003 back; the right 1010, 890 and 671. The character sets both inner allpass gains.
//
// One body serves the three number modes; the laws below hold the places where the q27 arithmetic has a
// form of its own.

#include "turbozerb/algorithms/table_engine.h"
#include "turbozerb/block_spec.h"
#include "turbozerb/filter_blocks.h"

#include <array>
#include <cstdint>

namespace qelm::turbozerb {

// Every unmodulated line is read at its full length. The inner allpasses' table gains (0.2) are not
// used: the character sets them.
inline constexpr std::array<block_spec, 20> vq_midi_49_table{{
    allpass{321, 0, 67108864, interpolation::fractional}, // 0-3: input diffusers
    allpass{431, 0, 67108864, interpolation::fractional},
    allpass{968, 0, 67108864, interpolation::fractional},
    allpass{1620, 0, 67108864, interpolation::fractional},
    mod_delay{21, 0, interpolation::fractional},          // 4: first left tap, shorter than a block
    fixed_delay{1010, 0},                                 // 5: first right tap
    mod_delay{1624, 0, interpolation::fractional},        // 6: loop delay 1
    allpass{1992, 17, 67108864, interpolation::fractional}, // 7: swept by LFO A
    fixed_delay{1891, 0},                                 // 8: second left tap
    fixed_delay{890, 0},                                  // 9: second right tap
    mod_delay{2110, 0, interpolation::fractional},        // 10: loop delay 2, then the decay gain
    allpass{2371, 0, 67108864, interpolation::fractional}, // 11: outer allpass of pair 1
    allpass{1378, 0, 26843546, interpolation::fractional}, // 12: inner allpass of pair 1, 0.14 character
    fixed_delay{2003, 0},                                 // 13: third left tap
    fixed_delay{671, 0},                                  // 14: third right tap
    mod_delay{2125, 0, interpolation::fractional},        // 15: loop delay 3, then the decay gain
    three_band_eq{},                                      // 16: tone control
    allpass{2712, 22, 67108864, interpolation::fractional}, // 17: outer allpass of pair 2, swept by LFO B
    allpass{1783, 0, 26843546, interpolation::fractional}, // 18: inner allpass of pair 2, 0.2 character
    fixed_delay{32, 1},                                   // 19: the loop's return, read at 33
}};

namespace vq_midi_49_laws {

// The loop's decay gain 0.9375 - 0.8375 (1 - decay)^2, from 0.1 to 0.9375, applied twice a pass. In q27
// 0.1 + 0.8375 (1 - (1 - decay)^2) with 0.1 truncated (13421772) and the square floored in 64 bits.
[[nodiscard]] constexpr q27 decay_gain(q27 decay) noexcept
{
    std::int64_t const rest = std::int64_t{q27_one} - decay;
    std::int64_t const rise = std::int64_t{q27_one} - ((rest * rest) >> 27);
    return wrap_add(static_cast<q27>((rise * 112407347) >> 27), 13421772);
}
[[nodiscard]] constexpr float decay_gain(float decay) noexcept
{
    return (1.0f - decay) * (1.0f - decay) * -0.8375f + 0.9375f;
}

// The inner gains of the two pairs, 0.14 and 0.2 times the character; both q27 constants truncated.
[[nodiscard]] constexpr q27 first_inner_gain(q27 character) noexcept { return q27_mul(character, 18790481); }
[[nodiscard]] constexpr float first_inner_gain(float character) noexcept { return 0.14f * character; }
[[nodiscard]] constexpr q27 second_inner_gain(q27 character) noexcept { return q27_mul(character, 26843545); }
[[nodiscard]] constexpr float second_inner_gain(float character) noexcept { return 0.2f * character; }

// Two thirds of a tap sum, the sum exact in 64 bits in q27.
[[nodiscard]] constexpr q27 two_thirds_of_sum(q27 acc, q27 tap) noexcept
{
    return static_cast<q27>(((std::int64_t{acc} + tap) * 89478485) >> 27);
}
[[nodiscard]] constexpr float two_thirds_of_sum(float acc, float tap) noexcept { return (tap + acc) * 0.6666667f; }

// acc + tap / 3.
[[nodiscard]] constexpr q27 plus_a_third(q27 acc, q27 tap) noexcept { return wrap_add(acc, q27_mul(tap, 44739242)); }
[[nodiscard]] constexpr float plus_a_third(float acc, float tap) noexcept { return tap * 0.33333334f + acc; }

// The tone control from the unsmoothed lf and hf (0 to 1), in single precision: low crossover 0.9 to 0.95,
// high crossover 0.8 down to 0.7, low gain 0.35 to 0.95, mid 1, high gain 0.05 to 0.65.
[[nodiscard]] constexpr three_band_settings<float> tone(float lf, float hf) noexcept
{
    return {0.9f + (lf * lf) * 0.05f, 0.8f - (hf * hf) * 0.1f, lf * 0.6f + 0.35f, 1.0f, hf * 0.6f + 0.05f};
}

} // namespace vq_midi_49_laws

template <class M>
struct vq_midi_49_engine : table_engine<M, vq_midi_49_table> {
    using base = table_engine<M, vq_midi_49_table>;
    using typename base::frame;
    using typename base::sample;

    std::array<sample, 2> interpolators{}; // records 7, 17
    std::array<sample, 2> tone_states{};   // record 16

    // Overwrites `count` (1 to 32) frames with the output; leaves the decay gain in the decay stream.
    void process(frame* frames, std::uint64_t count, param_streams& streams, float const* tone) noexcept;
};

template <>
struct engine<algorithm::vq_midi_49, fixed16> : vq_midi_49_engine<fixed16> {};
template <>
struct engine<algorithm::vq_midi_49, float16> : vq_midi_49_engine<float16> {};
template <>
struct engine<algorithm::vq_midi_49, float32> : vq_midi_49_engine<float32> {};

extern template struct vq_midi_49_engine<fixed16>;
extern template struct vq_midi_49_engine<float16>;
extern template struct vq_midi_49_engine<float32>;

} // namespace qelm::turbozerb
