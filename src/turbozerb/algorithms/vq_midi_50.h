#pragma once

// "Vq Midi 50": a 13-allpass diffuser in a loop with a two-stage tank. The summed input, with the loop's
// return fed back inverted by a decay-driven gain, runs through the diffuser into the tank: a 32-frame
// delay, an allpass swept by LFO lane 0, a second 32-frame delay, an allpass swept by lane 1, the tone
// control and the 33-frame return. Both outputs start from the return: the left passes allpasses 0 to
// 2 and fades toward the first tank delay's output, the right passes 3 to 5 and fades toward the
// second's, each by half the character. Every allpass has gain 0.5.
//
// One body serves the three number modes; the laws below hold the places where the q27 arithmetic has a
// form of its own.

#include "turbozerb/algorithms/table_engine.h"
#include "turbozerb/block_spec.h"
#include "turbozerb/filter_blocks.h"

#include <array>
#include <cstdint>

namespace qelm::turbozerb {

// Every unmodulated line is read at its full length; records 19 and 21 at 32, record 24 at 33.
inline constexpr std::array<block_spec, 25> vq_midi_50_table{{
    allpass{147, 0, 67108864, interpolation::fractional}, // 0-2: left stream
    allpass{43, 0, 67108864, interpolation::fractional},
    allpass{55, 0, 67108864, interpolation::fractional},
    allpass{249, 0, 67108864, interpolation::fractional}, // 3-5: right stream
    allpass{48, 0, 67108864, interpolation::fractional},
    allpass{21, 0, 67108864, interpolation::fractional},  // shorter than a block
    allpass{13, 0, 67108864, interpolation::fractional},  // 6-18: diffuser; 6 shorter than a block
    allpass{83, 0, 67108864, interpolation::fractional},
    allpass{116, 0, 67108864, interpolation::fractional},
    allpass{239, 0, 67108864, interpolation::fractional},
    allpass{339, 0, 67108864, interpolation::fractional},
    allpass{481, 0, 67108864, interpolation::fractional},
    allpass{555, 0, 67108864, interpolation::fractional},
    allpass{823, 0, 67108864, interpolation::fractional},
    allpass{999, 0, 67108864, interpolation::fractional},
    allpass{1100, 0, 67108864, interpolation::fractional},
    allpass{1347, 0, 67108864, interpolation::fractional},
    allpass{1563, 0, 67108864, interpolation::fractional},
    allpass{1809, 0, 67108864, interpolation::fractional},
    fixed_delay{32, 1},                                     // 19: tank delay 1
    allpass{1969, 67, 67108864, interpolation::fractional}, // 20: swept by lane 0
    fixed_delay{32, 1},                                     // 21: tank delay 2
    allpass{2051, 127, 67108864, interpolation::fractional}, // 22: swept by lane 1
    three_band_eq{},                                        // 23: tone control
    fixed_delay{32, 1},                                     // 24: the loop's return
}};

namespace vq_midi_50_laws {

// The return's feedback gain 0.45 (1 - decay)^2 - 0.75: -0.3 at decay 0, -0.75 at 1. In q27
// -0.3 - 0.45 (1 - (1 - decay)^2), every product floored.
[[nodiscard]] constexpr q27 feedback_gain(q27 decay) noexcept
{
    std::int64_t const rest = std::int64_t{q27_one} - decay;
    std::int64_t const rise = std::int64_t{q27_one} - static_cast<q27>((rest * rest) >> 27);
    return wrap_sub(-40265318, static_cast<q27>((rise * 60397977) >> 27));
}
[[nodiscard]] constexpr float feedback_gain(float decay) noexcept
{
    return (1.0f - decay) * (1.0f - decay) * 0.45f - 0.75f;
}

// The tone control from the unsmoothed lf and hf (0 to 1), in single precision: low crossover 0.9 to
// 0.95, high crossover 0.62 down to 0.42, low gain 0.35 to 0.95, mid 1, high gain 0.35 to 0.65.
[[nodiscard]] constexpr three_band_settings<float> tone(float lf, float hf) noexcept
{
    return {0.9f + 0.05f * (lf * lf), 0.62f - 0.2f * (hf * hf), 0.6f * lf + 0.35f, 1.0f, 0.3f * hf + 0.35f};
}

} // namespace vq_midi_50_laws

template <class M>
struct vq_midi_50_engine : table_engine<M, vq_midi_50_table> {
    using base = table_engine<M, vq_midi_50_table>;
    using typename base::frame;
    using typename base::sample;

    std::array<sample, 2> interpolators{}; // records 20, 22
    std::array<sample, 2> tone_states{};   // record 23

    // Overwrites `count` (1 to 32) frames with the output.
    void process(frame* frames, std::uint64_t count, param_streams& streams, float const* tone) noexcept;
};

template <>
struct engine<algorithm::vq_midi_50, fixed16> : vq_midi_50_engine<fixed16> {};
template <>
struct engine<algorithm::vq_midi_50, float16> : vq_midi_50_engine<float16> {};
template <>
struct engine<algorithm::vq_midi_50, float32> : vq_midi_50_engine<float32> {};

extern template struct vq_midi_50_engine<fixed16>;
extern template struct vq_midi_50_engine<float16>;
extern template struct vq_midi_50_engine<float32>;

} // namespace qelm::turbozerb
