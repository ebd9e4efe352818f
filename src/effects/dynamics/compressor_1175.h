#pragma once

// ":Dynamics 1175": a stereo-linked peak compressor with four fixed ratios and "All", where the ratio
// follows the signal; the gain falls at once to its target but recovers by at most a factor e per second.

#include "effects/dynamics/compressor_kit.h"
#include "effects/effect_class.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <type_traits>

namespace qelm::brandoke {

class _1175 {
public:
    static constexpr int ratio_choices = 5; // "1:4", "1:8", "1:12", "1:20", "All"

    // Prepares for the context's rate: every setting back to its reset value, the signal state cleared.
    void reset(plugin_context& context) noexcept;

    void set_threshold(double db) noexcept;
    void set_ratio(int index) noexcept; // a choice index; beyond the named choices, the nearest one
    void set_attack(double microseconds) noexcept;
    void set_release(double milliseconds) noexcept;
    void set_gain(double db) noexcept;

    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

private:
    void update_ratio() noexcept;

    // Settings.
    double threshold_db_ = 0.0;
    int ratio_index_ = 0;
    double attack_us_ = 20.0;
    double release_ms_ = 250.0;
    double gain_db_ = 0.0;

    // Derived.
    double sample_rate_ = 48000.0;
    double threshold_ = 1.0;
    double fixed_ratio_ = 4.0;
    bool follow_ratio_ = false;
    double makeup_ = 1.0;
    double attack_coefficient_ = 0.0;
    double release_coefficient_ = 0.0;
    double ratio_follow_coefficient_ = 0.0; // a 10 us time constant
    double recovery_step_ = 1.0;            // e^(1/fs): 8.69 dB per second

    // State.
    double envelope_db_ = 0.0;
    double running_ratio_ = 0.0;
    double applied_ = 1.0;
};

} // namespace qelm::brandoke

namespace qelm {

template <>
struct effect_class<9> {
    using type = oversampled<brandoke::_1175, std::true_type, float>;
};

template <>
struct effect_delivery<9> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto const oversampling = [&] {
            fx.set(oversampled_amount_tag{}, convert::to_index(read_parameter<p::_1175_oversampling>(params, channel)));
        };
        oversampling();
        fx.set_threshold(read_parameter<p::_1175_threshold>(params, channel));
        fx.set_ratio(convert::to_index(read_parameter<p::_1175_ratio>(params, channel)));
        fx.set_attack(read_parameter<p::_1175_attack>(params, channel));
        fx.set_release(read_parameter<p::_1175_release>(params, channel));
        fx.set_gain(read_parameter<p::_1175_gain>(params, channel));
        oversampling();
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
