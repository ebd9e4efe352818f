#pragma once

// ":Dynamics Consolidator": three soft-knee feed-forward compressors in series per channel, their
// thresholds at fixed multiples of minus one input gain; left/right or mid/side, linkable detectors.

#include "effects/dynamics/compressor_kit.h"
#include "effects/effect_class.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <type_traits>

namespace qelm::vindrel {

class consolidator {
public:
    static constexpr int stages = 3;
    static constexpr int modes = 3; // "Gentle", "Dynamic", "Hard"

    // One stage's static curve: gain in dB for an envelope level in dB.
    struct stage_curve {
        double threshold_db = 0.0;
        double slope = 0.0; // 1 - 1/ratio
        double knee_db = 0.0;
        double knee_low_db = 0.0; // threshold - knee/2
        double knee_high_db = 0.0;

        double gain_db(double level_db) const noexcept;
    };

    // Settings back to their reset values and every envelope (0 dB) and filter state cleared.
    void reset(plugin_context& context) noexcept;

    void set_mode(int index) noexcept;
    void set_input_gain(double db) noexcept;
    void set_sidechain_frequency(double hz) noexcept;
    void set_trim(double db) noexcept;
    void set_link(double percent) noexcept;
    void set_mid_side(int index) noexcept; // "Stereo", "Mid/Side"

    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    stage_curve const& curve(int stage) const noexcept { return stages_[stage].curve; }

private:
    struct stage {
        stage_curve curve;
        double attack_coefficient = 0.0;
        double release_coefficient = 0.0;
    };
    struct stage_state {
        dynamics::sidechain_state key;
        double envelope_db = 0.0;
    };

    void update_stages() noexcept;

    // Settings.
    int mode_index_ = 2;
    double input_gain_db_ = 0.0;
    double sidechain_hz_ = 75.0;
    double trim_db_ = 0.0;
    double link_percent_ = 0.0;
    int mid_side_index_ = 0;

    // Derived.
    double sample_rate_ = 48000.0;
    double input_gain_ = 1.0;
    double trim_ = 1.0;
    double link_ = 0.0;
    bool mid_side_ = false;
    dynamics::sidechain_highpass highpass_;
    stage stages_[stages];

    // State per stage, left and right (or mid and side).
    stage_state state_[stages][2];
};

} // namespace qelm::vindrel

namespace qelm {

template <>
struct effect_class<10> {
    using type = oversampled<vindrel::consolidator, std::true_type, float>;
};

template <>
struct effect_delivery<10> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto const index = [&](auto family) {
            return convert::to_index(read_parameter<decltype(family)>(params, channel));
        };
        fx.set(oversampled_amount_tag{}, index(p::consolidator_oversampling{}));
        fx.set_mode(index(p::consolidator_mode{}));
        fx.set_input_gain(read_parameter<p::consolidator_ingain>(params, channel));
        fx.set_sidechain_frequency(
            convert::note_to_hz(read_parameter<p::consolidator_sidechain_freq>(params, channel)));
        fx.set_trim(read_parameter<p::consolidator_trim>(params, channel));
        fx.set_link(read_parameter<p::consolidator_channel_link>(params, channel));
        fx.set_mid_side(index(p::consolidator_st_mode{}));
        fx.set(oversampled_amount_tag{}, index(p::consolidator_oversampling{}));
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
