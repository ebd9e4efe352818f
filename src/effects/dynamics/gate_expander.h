#pragma once

// ":Dynamics Gate/Expander": a sample-by-sample gate whose gain moves towards open (1) or closed (0, or the
// range level as an expander) as a high-passed key crosses one switching level; five channel modes.

#include "effects/dynamics/compressor_kit.h"
#include "effects/effect_class.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <type_traits>

namespace qelm::vindrel {

class gate_expander {
public:
    enum class channel_mode { lr, l, r, signal_l_key_r, signal_r_key_l };
    static constexpr int channel_modes = 5;

    // Settings back to their reset values, the gate closed and the side chain silent, as a new one.
    void reset(plugin_context& context) noexcept;
    // The same at a new oversampling amount, but the side-chain and gain states go on: an open gate
    // stays open.
    void change_rate(plugin_context& context) noexcept;

    void set_threshold(double db) noexcept;
    void set_hysteresis(double db) noexcept;
    void set_attack(double milliseconds) noexcept;
    void set_release(double milliseconds) noexcept;
    void set_expander(int index) noexcept; // "Gate", "Expander"
    void set_range(double db) noexcept;
    void set_sidechain_frequency(double hz) noexcept;
    void set_link(double percent) noexcept;
    void set_channel_mode(int index) noexcept;

    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

private:
    struct channel_state {
        dynamics::sidechain_state key;
        double gain = 0.0; // starts closed
    };

    // The rate and every coefficient from the settings.
    void restart_at(plugin_context& context) noexcept;
    void update_switching_level() noexcept;
    void update_floor() noexcept;
    double step(channel_state& c, double detector) noexcept;

    // Settings.
    double threshold_db_ = -60.0;
    double hysteresis_db_ = -3.0;
    double attack_ms_ = 5.0;
    double release_ms_ = 300.0;
    int mode_index_ = 0;
    double range_db_ = -40.0;
    double sidechain_hz_ = 70.0;
    double link_percent_ = 0.0;
    int channel_mode_index_ = 0;

    // Derived.
    double sample_rate_ = 48000.0;
    double attack_coefficient_ = 0.0;
    double release_coefficient_ = 0.0;
    double switching_level_ = 0.0;
    double floor_ = 0.0;
    double link_ = 0.0;
    channel_mode mode_ = channel_mode::lr;
    dynamics::sidechain_highpass highpass_;

    // State, left and right: cleared by a reset, kept by a new oversampling amount.
    channel_state state_[2];
};

} // namespace qelm::vindrel

namespace qelm {

template <>
struct effect_class<11> {
    using type = oversampled<vindrel::gate_expander, std::true_type, float>;
};

template <>
struct effect_delivery<11> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto const index = [&](auto family) {
            return convert::to_index(read_parameter<decltype(family)>(params, channel));
        };
        fx.set(oversampled_amount_tag{}, index(p::gate_expander_oversampling{}));
        fx.set_threshold(read_parameter<p::gate_expander_gatethresh>(params, channel));
        fx.set_hysteresis(read_parameter<p::gate_expander_hysteresis>(params, channel));
        fx.set_attack(read_parameter<p::gate_expander_attack>(params, channel));
        fx.set_release(read_parameter<p::gate_expander_release>(params, channel));
        fx.set_expander(index(p::gate_expander_mode{}));
        fx.set_range(read_parameter<p::gate_expander_range>(params, channel));
        fx.set_sidechain_frequency(
            convert::note_to_hz(read_parameter<p::gate_expander_sidechain_freq>(params, channel)));
        fx.set_link(read_parameter<p::gate_expander_channel_link>(params, channel));
        fx.set_channel_mode(index(p::gate_expander_channel_mode{}));
        fx.set(oversampled_amount_tag{}, index(p::gate_expander_oversampling{}));
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
