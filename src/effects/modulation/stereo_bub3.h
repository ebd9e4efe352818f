#pragma once

// ":Stereo Stereo Bub 3": a pseudo-stereo widener. The mid signal is delayed by a few milliseconds
// (with an optional sine vibrato on the delay), freed of its low end by a steep high-pass, optionally
// saturated, and added to the side; the plain side can be scaled and high-passed too.

#include "effects/effect_class.h"
#include "effects/eq/filter_sections.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <cstddef>
#include <vector>

namespace qelm::yulvo {

class stereo_bub3 {
public:
    // Settings as the effect host compares them, at their values after construction.
    float sample_rate = 44100.0f;
    float delay = 8.0f;          // half milliseconds, 1 ... 25
    float low_cut = 0.4f;        // 0 ... 1: the high-pass corner, exponential from fs / 6927 to fs / 2π
    float saturation = 0.0f;     // 0 ... 1
    float side_highpass = 0.0f;  // 0 or 1
    float side_level = 1.0f;     // 0 ... 2
    float strength = 0.3f;       // 0 ... 1
    float vibrato_amount = 0.0f; // samples, 0 ... 40
    float vibrato_speed = 15.0f; // radians per second, 0 ... 30

    // Takes the rate, sizes the delay line for the longest read and clears every state. May allocate.
    void reset(plugin_context& context);
    // The delay target and the high-pass from the settings.
    void update_coefficients() noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // The longest delay and vibrato, then the high-pass: twelve coincident poles at the corner, whose
    // response t^11 e^(-w t) has fallen 120 dB below its peak by w t = 45.
    double tail_seconds() const noexcept
    {
        double const fs = sample_rate;
        if (!(fs > 0.0) || !(omega_ > 0.0))
            return 0.0;
        return capped_tail(longest_delay_fraction + deepest_vibrato / fs + 45.0 / omega_ / fs);
    }

    double delay_target() const noexcept { return delay_target_; }
    double highpass_angle() const noexcept { return omega_; } // radians per sample
    std::size_t ring_length() const noexcept { return ring_.size(); }
    double vibrato_phase() const noexcept { return vibrato_phase_; } // radians, never wrapped

    static constexpr int cascade_length = 6; // two coincident poles each: 72 dB per octave in all
    static constexpr double longest_delay_fraction = 0.0125; // 25 half milliseconds, in seconds
    static constexpr double deepest_vibrato = 40.0;          // samples

private:
    using section = tpt_svf<double>;

    // Runs `n` samples in place through the six sections, section j taking sample t - j while section 0
    // takes sample t: each section sees its samples in order, and the sections of one step, on
    // different samples, do not wait for each other. `beside` is called once per sample, for serial
    // work that can run in the shadow of the sections'.
    template <class Beside>
    void run_highpass_cascade(section::state (&states)[cascade_length], double* x, int n, Beside beside) const noexcept;

    // The delayed mid of `n` samples into `tap`, with the mid and side of the input, while the delay
    // glides or swings, and once it stands still.
    void read_moving(float const* left, float const* right, double* mid, double* side, double* tap, unsigned n,
                     double phase_step, bool vibrato, double depth) noexcept;
    void read_standing(float const* left, float const* right, double* mid, double* side, double* tap, unsigned n) noexcept;

    double delay_target_ = 0.0;
    double glide_ = 44.0 / 44100.0;
    section::coefficients highpass_{};
    double omega_ = 0.0;
    double vibrato_phase_ = 0.0;
    double smoothed_delay_ = 0.0;
    std::size_t write_index_ = 0;
    section::state mid_states_[cascade_length] = {};
    section::state side_states_[cascade_length] = {};
    std::vector<float> ring_;
};

} // namespace qelm::yulvo

namespace qelm {

template <>
struct effect_class<35> {
    using type = yulvo::stereo_bub3;
};

template <>
struct effect_delivery<35> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto update = [&fx](float) { fx.update_coefficients(); };
        deliver_compared_raw(fx.delay, read_parameter<p::stereo_bub3_delay>(params, channel), update);
        deliver_compared_raw(fx.strength, read_parameter<p::stereo_bub3_strength>(params, channel), update);
        deliver_compared_raw(fx.low_cut, read_parameter<p::stereo_bub3_lowcut>(params, channel), update);
        deliver_compared_raw(fx.side_level, read_parameter<p::stereo_bub3_side_level>(params, channel), update);
        deliver_compared_raw(fx.vibrato_speed, read_parameter<p::stereo_bub3_vibratospeed>(params, channel), update);
        deliver_compared_raw(fx.vibrato_amount, read_parameter<p::stereo_bub3_vibratoamount>(params, channel), update);
        deliver_compared_raw(fx.saturation, read_parameter<p::stereo_bub3_saturation>(params, channel), update);
        float const side_hp =
            static_cast<float>(convert::to_index(read_parameter<p::stereo_bub3_sidehp>(params, channel)));
        deliver_compared_raw(fx.side_highpass, side_hp, update);
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
