/*
 * Holds the compressor's settings, the values derived from them and its running state, and
 * registers it as effect 12 inside the oversampling wrapper. Parameters arrive through deliver(),
 * whose setter calls refresh the derived values that process() reads. The detector and envelope
 * carry over from one process() call to the next until a reset clears them.
 */
#pragma once

// ":Dynamics DazidoDuvorozo": a stereo-linked variable-ratio compressor whose ratio grows with the square
// root of the overshoot, steered by a bias; RMS detection on left/right or mid/side, six time constants.

#include "effects/dynamics/compressor_kit.h"
#include "effects/effect_class.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <type_traits>

namespace qelm::brandoke {

class fairly_childish {
public:
    void reset(plugin_context& context) noexcept;

    void set_threshold(double db) noexcept;
    void set_bias(double bias) noexcept;
    void set_time_constant(double number) noexcept; // 1 to 6; another value keeps the times in force
    void set_rms_window(double microseconds) noexcept;
    void set_makeup(double db) noexcept;
    void set_mid_side(int index) noexcept; // "Left/Right", "Lat/Vert"

    // Expects two inputs and two outputs of at least the given number of samples. An output may
    // share the buffer of its own input, since both inputs are read before either output is
    // written.
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

private:
    void update_times() noexcept;

    // Settings.
    double threshold_db_ = 0.0;
    double bias_ = 70.0;
    double time_constant_ = 1.0;
    double rms_window_us_ = 100.0;
    double makeup_db_ = 0.0;
    // Kept as delivered, so that a change can be noticed; 1 and 2 both mean mid/side.
    int detection_index_ = 0;

    // Derived.
    double sample_rate_ = 48000.0;
    double bias_db_ = 56.0; // the overshoot at which the ratio reaches 20
    double threshold_ = 1.0;
    double makeup_ = 1.0;
    bool mid_side_ = false;
    double attack_seconds_ = 0.0002;
    double release_seconds_ = 0.3;
    // Zero until reset() or a setter computes it; a zero coefficient makes the envelope jump
    // straight to its target.
    double attack_coefficient_ = 0.0;
    double release_coefficient_ = 0.0;
    double rms_coefficient_ = 0.0;

    // State.
    double mean_square_ = 0.0;
    // Smoothed decibels above the threshold, where 0 means unity gain before make-up. Attack and
    // release act on this overshoot, not on the gain itself.
    double envelope_db_ = 0.0;
};

} // namespace qelm::brandoke

namespace qelm {

template <>
struct effect_class<12> {
    using type = oversampled<brandoke::fairly_childish, std::true_type, float>;
};

template <>
struct effect_delivery<12> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto const oversampling = [&] {
            fx.set(oversampled_amount_tag{},
                   convert::to_index(read_parameter<p::fairly_childish_oversampling>(params, channel)));
        };
        oversampling();
        fx.set_threshold(read_parameter<p::fairly_childish_threshold>(params, channel));
        fx.set_bias(read_parameter<p::fairly_childish_bias>(params, channel));
        fx.set_time_constant(read_parameter<p::fairly_childish_time_constant>(params, channel));
        fx.set_rms_window(read_parameter<p::fairly_childish_rms_window>(params, channel));
        fx.set_makeup(read_parameter<p::fairly_childish_makeup>(params, channel));
        // The parameter named agc_range selects the detection: index 0 is left/right, 1 or more is
        // mid/side.
        fx.set_mid_side(convert::to_index(read_parameter<p::fairly_childish_agc_range>(params, channel)));
        oversampling();
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
