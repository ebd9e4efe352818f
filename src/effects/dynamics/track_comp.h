/*
 * Declares a two-channel compressor and binds it, inside the oversampling wrapper, to effect
 * number 39. Parameter values enter through the delivery function, which passes them to the
 * setters in user units such as dB, milliseconds and percent. The class keeps these settings apart
 * from the coefficients and linear factors derived from them, so a changed setting or sample rate
 * has to be carried over into the derived half. Filter and envelope memory is held per channel,
 * while the settings and the curve are shared by both.
 */
#pragma once

// ":Dynamics Track Comp": a stereo compressor with a high-passed, partly linked side chain blending
// feed-forward and feedback detection, soft knee, range, RMS window, make-up, saturation and trim.

#include "effects/dynamics/compressor_kit.h"
#include "effects/effect_class.h"
#include "effects/effect_delivery.h"
#include "effects/effect_tail.h"
#include "effects/oversampling.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <type_traits>

namespace qelm::vindrel {

class track_comp {
public:
    // The static curve: gain in dB for an envelope level in dB.
    struct curve {
        double threshold_db = 0.0;
        // Reduction per dB above the threshold: ratio 4 gives 1 - 1/4 = 0.75, so a level 12 dB
        // over loses 9 dB and ends 3 dB over.
        double slope = 0.75; // 1 - 1/ratio
        double knee_db = 4.5;
        // The knee edges are stored beside the width and must move with it: 4.5 dB around a
        // threshold of 0 gives -2.25 and 2.25.
        double knee_low_db = -2.25;
        double knee_high_db = 2.25;
        // As a linear gain this is 1e-20, in effect no limit.
        double range_db = -400.0; // the deepest reduction

        double gain_db(double level_db) const noexcept;
    };

    // Settings back to their reset values (autogain "On"), all state cleared.
    void reset(plugin_context& context) noexcept;

    void set_threshold(double db) noexcept;
    void set_ratio(double ratio) noexcept;
    void set_attack(double milliseconds) noexcept;
    void set_release(double milliseconds) noexcept;
    void set_knee(double db) noexcept;
    void set_sidechain_frequency(double hz) noexcept;
    void set_feedback(double percent) noexcept;
    void set_window(double milliseconds) noexcept;
    void set_input_gain(double db) noexcept;
    void set_trim(double db) noexcept;
    void set_range(double db) noexcept;
    void set_saturation(double percent) noexcept;
    void set_link(double percent) noexcept;
    void set_autogain(int index) noexcept; // "On", "Off"

    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // Refers to the live member, not a copy: later changes to the curve show through it.
    struct curve const& static_curve() const noexcept { return curve_; }

    // Silence in makes silence of the compressor's gain; only the DC blocker behind the saturation
    // rings on, falling 120 dB from whatever it holds at its fixed pole.
    double tail_seconds() const noexcept;

private:
    struct channel_state {
        dynamics::sidechain_state key;
        double envelope_db = 0.0;
        double last_gain = 0.0;
        double mean_square = 0.0;
        double smoothed_gain = 0.0;
        // Memory of the DC blocker, the part that still sounds after the input has gone silent.
        double dc_in = 0.0;
        double dc_out = 0.0;
    };

    void update_curve() noexcept;
    void update_makeup() noexcept;

    // Settings.
    double threshold_db_ = 0.0;
    double ratio_ = 4.0;
    double attack_ms_ = 10.0;
    double release_ms_ = 200.0;
    double knee_db_ = 4.5;
    double sidechain_hz_ = 70.0;
    double feedback_percent_ = 25.0;
    double window_ms_ = 0.0;
    double input_gain_db_ = 0.0;
    double trim_db_ = 0.0;
    double range_setting_db_ = -40.0;
    double saturation_percent_ = 25.0;
    double link_percent_ = 50.0;
    // 0 is "On", the first choice listed at set_autogain.
    int autogain_index_ = 0;

    // Derived.
    double sample_rate_ = 48000.0;
    // Starts with a range of -400 dB while the range setting starts at -40, so it must be derived
    // before it reflects the settings.
    struct curve curve_;
    double attack_coefficient_ = 0.0;
    double release_coefficient_ = 0.0;
    double window_coefficient_ = 0.0;
    double makeup_ = 1.0;
    // Percent settings are held here as fractions, 25 becoming 0.25, and dB settings as linear
    // factors, 0 dB becoming 1.
    double feedback_ = 0.25;
    double input_gain_ = 1.0;
    double trim_ = 1.0;
    double link_ = 0.5;
    double saturation_ = 0.25;
    // Depends on the sample rate: 50 ms is 2400 samples at 48 kHz.
    double smoother_coefficient_ = 0.0; // 50 ms
    dynamics::sidechain_highpass highpass_;

    channel_state state_[2];
};

} // namespace qelm::vindrel

namespace qelm {

template <>
struct effect_class<39> {
    using type = oversampled<vindrel::track_comp, std::true_type, float>;
};

// Has to carry the same number as the effect_class specialisation above.
template <>
struct effect_delivery<39> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        // Reads the parameter afresh on each call; it runs before and after the other settings.
        auto const oversampling = [&] {
            fx.set(oversampled_amount_tag{},
                   convert::to_index(read_parameter<p::track_comp_oversampling>(params, channel)));
        };
        oversampling();
        // Values pass unconverted, so parameter and setter must agree on the unit: 25 percent
        // arrives as 25, not 0.25.
        fx.set_threshold(read_parameter<p::track_comp_compthresh>(params, channel));
        fx.set_ratio(read_parameter<p::track_comp_compratio>(params, channel));
        fx.set_attack(read_parameter<p::track_comp_compattack>(params, channel));
        fx.set_release(read_parameter<p::track_comp_comprelease>(params, channel));
        fx.set_knee(read_parameter<p::track_comp_compknee>(params, channel));
        fx.set_sidechain_frequency(read_parameter<p::track_comp_scfreq>(params, channel));
        fx.set_feedback(read_parameter<p::track_comp_compfeedbk>(params, channel));
        fx.set_window(read_parameter<p::track_comp_compwindow>(params, channel));
        fx.set_input_gain(read_parameter<p::track_comp_dbgain>(params, channel));
        fx.set_trim(read_parameter<p::track_comp_dbtrim>(params, channel));
        fx.set_range(read_parameter<p::track_comp_comprange>(params, channel));
        fx.set_saturation(read_parameter<p::track_comp_saturation>(params, channel));
        fx.set_link(read_parameter<p::track_comp_linkamount>(params, channel));
        fx.set_autogain(convert::to_index(read_parameter<p::track_comp_autogain>(params, channel)));
        oversampling();
    }
    // Leaves the table untouched: this effect adds no console stages.
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
