#pragma once

// Channel effect 53, ":Reverb Qelm TurboZerb": the effect class and its hand-over of the thirteen
// `turbozerb_*` families. The effect reports no latency: the resampler's delay is not compensated.

#include "effects/effect_class.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "turbozerb/effect.h"

namespace qelm {

template <>
struct effect_class<53> {
    using type = turbozerb::effect;
};

template <>
struct effect_delivery<53> {
    // In this order; the compared values are compared inside the setters. A changed algorithm, mode,
    // clock or operating range sets the engine up anew, and a clock move may allocate (bad_alloc passes
    // on to the effect host).
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&)
    {
        namespace p = parameters;
        fx.set_algorithm(convert::to_index(read_parameter<p::turbozerb_algorithm>(params, channel)));
        fx.set_predelay(read_parameter<p::turbozerb_predelay>(params, channel));
        fx.set_decay(read_parameter<p::turbozerb_decay>(params, channel));
        fx.set_character(read_parameter<p::turbozerb_character>(params, channel));
        fx.set_stereo(read_parameter<p::turbozerb_stereo>(params, channel));
        fx.set_mod(read_parameter<p::turbozerb_mod>(params, channel));
        fx.set_lf(read_parameter<p::turbozerb_lf>(params, channel));
        fx.set_hf(read_parameter<p::turbozerb_hf>(params, channel));
        fx.set_dyn_threshold(read_parameter<p::turbozerb_dyn_threshold>(params, channel));
        fx.set_dyn_speed(read_parameter<p::turbozerb_dyn_speed>(params, channel));
        fx.set_mode(convert::to_index(read_parameter<p::turbozerb_mode>(params, channel)));
        fx.set_clock_choice(convert::to_index(read_parameter<p::turbozerb_clock>(params, channel)));
        fx.set_operating_range(read_parameter<p::turbozerb_operating_range>(params, channel));
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
