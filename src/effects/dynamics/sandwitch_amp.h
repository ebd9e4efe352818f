#pragma once

// ":Distortion Vaviruzud Oro": an asymmetric soft clipper between a peaking boost and its exact inverse,
// inside a mid/side width control, so the distortion gathers in the boosted band and the rest stays flat.

#include "effects/effect_class.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "effects/effect_tail.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

namespace qelm::quennick {

class sandwitch_amp {
public:
    // A setting that moves from `current` to `target` in equal steps over one process call.
    struct glide {
        double target = 0.0;
        double step = 0.0;
        double current = 0.0;
    };

    // Written by the effect host every block; the effect notices changes itself.
    glide limit{-12.0, 0.0, -12.0};       // dB
    glide asymmetry{0.0, 0.0, 0.0};       // shifts the clipper's curve
    glide output{0.0, 0.0, 0.0};          // dB
    glide width{0.5, 0.0, 0.5};           // side factor in front of the clipper
    glide filter_freq{900.0, 0.0, 900.0}; // Hz
    glide filter_gain{20.0, 0.0, 20.0};   // dB
    glide bandwidth{2.0, 0.0, 2.0};       // octaves
    glide secondary{0.0, 0.0, 0.0};       // dB; kept and glided, but it shapes nothing

    void reset(plugin_context& context);
    // Every derived value from the current values.
    void update_coefficients() noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // The boost and its inverse in series, the inverse's poles at the boost's zeros; the clipper between
    // them rings with neither.
    double tail_seconds() const noexcept;

private:
    struct biquad_state {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    double sample_rate_ = 44100.0;

    double limit_gain_ = 1.0;
    double asymmetry_ = 0.0;
    double tanh_asymmetry_ = 0.0;
    double output_gain_ = 1.0;
    double width_ = 1.0;
    double secondary_gain_ = 1.0; // computed for completeness; no stage uses it
    double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0;
    double a0_ = 1.0, a1_ = 0.0, a2_ = 0.0;

    biquad_state pre_[2];
    biquad_state post_[2];
};

} // namespace qelm::quennick

namespace qelm {

template <>
struct effect_class<8> {
    using type = quennick::sandwitch_amp;
};

template <>
struct effect_delivery<8> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto widen = [](float v) { return static_cast<double>(v); };
        fx.limit.target = widen(read_parameter<p::sandwitch_amp_limit_db>(params, channel));
        fx.output.target = widen(read_parameter<p::sandwitch_amp_output_db>(params, channel));
        fx.asymmetry.target = widen(read_parameter<p::sandwitch_amp_asymmetry>(params, channel));
        fx.width.target = widen(read_parameter<p::sandwitch_amp_distortion_width>(params, channel));
        fx.filter_freq.target = widen(convert::note_to_hz(read_parameter<p::sandwitch_amp_filter_freq>(params, channel)));
        fx.filter_gain.target = widen(read_parameter<p::sandwitch_amp_filter_gain>(params, channel));
        fx.bandwidth.target = widen(read_parameter<p::sandwitch_amp_bandwidth_octaves>(params, channel));
        fx.secondary.target = widen(read_parameter<p::sandwitch_amp_secondary_gain_db>(params, channel));
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
