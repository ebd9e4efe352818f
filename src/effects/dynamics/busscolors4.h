#pragma once

// ":Distortion Busscolors4": imprints one of eight console colours on a stereo signal: a sine
// saturation of the driven input, a 33-tap kernel whose weights move with the signal's loudness, a
// cosine soft clip and a dry/wet mix. Tap positions and the loudness window stretch with the rate.

#include "effects/effect_class.h"
#include "effects/eq/filter_sections.h"
#include "effects/effect_delivery.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cstdint>

namespace qelm::tessomar {

class busscolors4 {
public:
    static constexpr int colour_count = 8;
    static constexpr int history_length = 175;
    static constexpr int ring_length = 99;
    static constexpr int tap_count = 33;

    void reset(plugin_context& context) noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // Input gain 10^(drive/20); the output gain 10^(-drive/40) gives half of it back.
    void set_drive(float db) noexcept;
    // "Dark", "Rock", "Lush", "Vibe", "Holo", "Punch", "Steel", "Tube"; an index outside them is held
    // at the nearest one.
    void set_colour(std::int32_t index) noexcept;
    // Whole percents only: 99.99 % mixes as 99 %.
    void set_dry_wet(float percent) noexcept;

    std::int32_t colour() const noexcept { return colour_; }
    float input_gain() const noexcept { return input_gain_; }
    float output_gain() const noexcept { return output_gain_; }
    float wet() const noexcept { return wet_; }

private:
    // Tap positions and the loudness window for a rate: the rate's ratio to 44.1 kHz (held to
    // 1 .. 4.5) stretches both. Computed at the start of every call.
    struct geometry {
        std::array<std::int32_t, tap_count + 1> taps{};
        std::int32_t window = 3;
    };
    static geometry geometry_for(float sample_rate, std::int32_t window_base) noexcept;

    using pair = lanes<double, 2>; // lane 0 left, lane 1 right

    // Both sides' loudness state, lane by lane.
    struct sides {
        std::array<pair, ring_length> ring{}; // magnitudes, written twice 44 apart
        pair loudness{};                      // windowed mean magnitude
        pair slow_level{};                    // leaky peak of the driven input
    };

    sides sides_;
    std::int32_t position_ = 0; // in the rings, shared by both sides
    // The saturated input of both sides, each pair written twice, history_length apart, so that from
    // `newest_` on element j is the pair of j samples ago without a wrap or a shift per sample.
    std::array<pair, 2 * history_length> history_{};
    std::int32_t newest_ = 0;
    std::int32_t colour_ = 0; // 1..8; 0 before the first delivery
    float input_gain_ = 0.5f;
    float output_gain_ = 0.5f;
    float wet_ = 1.0f;
    float sample_rate_ = 0.0f;
    std::int32_t window_base_ = 3;
};

} // namespace qelm::tessomar

namespace qelm {

template <>
struct effect_class<6> {
    using type = tessomar::busscolors4;
};

template <>
struct effect_delivery<6> {
    // Every value every block; the setters are cheap.
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        fx.set_drive(read_parameter<p::busscolors4_drive>(params, channel));
        fx.set_colour(convert::to_index(read_parameter<p::busscolors4_color>(params, channel)));
        fx.set_dry_wet(read_parameter<p::busscolors4_dry_wet>(params, channel));
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
