/*
 * Declares a block compressor and binds it to effect slot 13, where the registered type is the
 * compressor inside an oversampling wrapper. On each delivery the parameters are read for one
 * channel and handed to the setters unconditionally, with no comparison against the previous
 * value. Settings, values derived from them and running state are kept in separate groups of
 * fields.
 */
#pragma once

// ":Dynamics Major Tom": a stereo-linked compressor whose attack and release follow the largest
// overshoot seen, with hard or soft knee, peak or RMS detection, feed-forward or feedback detection.

#include "effects/dynamics/compressor_kit.h"
#include "effects/effect_class.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <type_traits>

namespace qelm::brandoke {

class major_tom {
public:
    // Attack time in seconds for an overshoot of i whole decibels.
    static constexpr int attack_table_size = 120;
    // Static, so the result cannot depend on the rate or settings of an instance.
    static float attack_time(int whole_db) noexcept;

    void reset(plugin_context& context) noexcept;

    void set_threshold(double db) noexcept;
    void set_ratio(double ratio) noexcept;
    void set_gain(double db) noexcept;
    void set_soft_knee(int index) noexcept;          // "Hard", "Soft"
    void set_auto_gain(int index) noexcept;          // "No", "Yes"
    void set_rms_detection(int index) noexcept;      // "Peak", "RMS"
    void set_feedback_detection(int index) noexcept; // "Feedforward", "Feedback"

    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

private:
    // The update steps take no arguments, so a setting or rate has to be stored before the step
    // that reads it is called.
    void update_threshold() noexcept;
    void update_output_gain() noexcept;
    void update_detector() noexcept;

    // Settings.
    double threshold_db_ = 0.0;
    double ratio_ = 1.0;
    double gain_db_ = 0.0;
    int knee_index_ = 0;
    int auto_gain_index_ = 0;
    int detection_index_ = 0;
    int source_index_ = 0;

    // Derived.
    double sample_rate_ = 48000.0;
    // Matches the default threshold of 0 dB, since 10^(0/20) = 1.
    double threshold_ = 1.0;
    double output_gain_ = 1.0;
    double detector_coefficient_ = 0.0;
    // The three false flags agree with index 0 of their settings: hard knee, peak detection,
    // feed-forward.
    bool soft_knee_ = false;
    bool rms_ = false;
    bool feedback_ = false;

    // Program-dependent times and their coefficients.
    double attack_time_ = 0.01;
    double attack_coefficient_ = 0.0;
    double release_time_ = 0.1;
    double release_coefficient_ = 0.0;

    // State.
    double detector_ = 0.0;
    double feedback_detector_ = 0.0;
    double tracked_peak_db_ = 0.0;
    double envelope_db_ = 0.0;
    // Kept per side, while the detectors, tracked peak and envelope above are single values shared
    // by left and right.
    double previous_l_ = 0.0;
    double previous_r_ = 0.0;
};

} // namespace qelm::brandoke

namespace qelm {

template <>
struct effect_class<13> {
    using type = oversampled<brandoke::major_tom, std::true_type, float>;
};

template <>
struct effect_delivery<13> {
    // major_tom itself has no set(), so Effect must offer that as well as the compressor's
    // setters.
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        // The argument serves only to carry a parameter type, which decltype recovers; its value
        // is not read.
        auto const index = [&](auto family) {
            return convert::to_index(read_parameter<decltype(family)>(params, channel));
        };
        fx.set(oversampled_amount_tag{}, index(p::major_tom_oversampling{}));
        fx.set_threshold(read_parameter<p::major_tom_threshold>(params, channel));
        fx.set_ratio(read_parameter<p::major_tom_ratio>(params, channel));
        fx.set_gain(read_parameter<p::major_tom_gain>(params, channel));
        fx.set_soft_knee(index(p::major_tom_knee{}));
        fx.set_auto_gain(index(p::major_tom_agc{}));
        fx.set_rms_detection(index(p::major_tom_detection{}));
        fx.set_feedback_detection(index(p::major_tom_detection_src{}));
        fx.set(oversampled_amount_tag{}, index(p::major_tom_oversampling{}));
    }
    // Leaves the table untouched, so no stages are added here.
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
