#pragma once

// ":Dynamics Evt Horiz (clip)": raises the input by the distance from threshold to ceiling, drives it
// harder while a log-scaled peak envelope stands above full scale, and hard-clips at the ceiling.

#include "effects/effect_class.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <type_traits>

namespace qelm::brandoke {

class event_horizon_2 {
public:
    static constexpr double default_ceiling_db = -0.1;

    void reset(plugin_context& context) noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // Each stores an ordered, differing value and recomputes the derived gains and release.
    void set_threshold(double db) noexcept;
    void set_ceiling(double db) noexcept;
    void set_release(double ms) noexcept; // 0: the release follows the largest overshoot

    double threshold() const noexcept { return threshold_db_; }
    double ceiling() const noexcept { return ceiling_db_; }
    double release() const noexcept { return release_ms_; }
    double ceiling_gain() const noexcept { return ceiling_gain_; }
    // The clip's level as the output rounds it: no output sample is larger.
    float output_ceiling() const noexcept { return static_cast<float>(ceiling_gain_); }
    double input_gain() const noexcept { return input_gain_; }

private:
    void store(double& field, double value) noexcept;
    void recompute() noexcept;
    double release_coefficient_for(double seconds) const noexcept;

    double sample_rate_ = 0.0; // of the context at the last reset (the raised rate when oversampled)

    double threshold_db_ = 0.0;
    double ceiling_db_ = default_ceiling_db;
    double release_ms_ = 0.0;

    double attack_coefficient_ = 0.0;  // 4 ms
    double ceiling_gain_ = 0.0;
    double input_gain_ = 0.0;
    double release_seconds_ = 0.0;
    double release_coefficient_ = 0.0;

    double envelope_ = 0.0;      // scaled dB of the driven peak
    double last_overshoot_ = 0.0;
    double tracked_peak_ = 0.0;  // the largest overshoot approached so far (automatic release)
};

} // namespace qelm::brandoke

namespace qelm {

template <>
struct effect_class<16> {
    using type = oversampled<brandoke::event_horizon_2, std::true_type, float>;
};

template <>
struct effect_delivery<16> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&)
    {
        namespace p = parameters;
        auto const oversampling = [&] {
            fx.set(oversampled_amount_tag{},
                   convert::to_index(read_parameter<p::event_horizon_2_oversampling>(params, channel)));
        };
        oversampling();
        fx.set_threshold(read_parameter<p::event_horizon_2_threshold>(params, channel));
        fx.set_ceiling(read_parameter<p::event_horizon_2_ceiling>(params, channel));
        fx.set_release(read_parameter<p::event_horizon_2_release>(params, channel));
        oversampling();
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
