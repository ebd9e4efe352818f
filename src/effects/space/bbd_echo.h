#pragma once

// ":Delay BBD": a stereo echo loosely modelled on a bucket-brigade line. Each channel is sampled and
// held at a clock rate, travels a delay set by the clock and the stage count, is high- and low-passed
// and soft-limited in the feedback loop, swayed by a slow sine LFO and coloured with hiss. Left and
// right are independent lines; the age setting detunes them against each other.

#include "dsp/random_source.h"
#include "effects/effect_class.h"
#include "effects/space/ducker.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qelm::pomble {

class bbd_line {
public:
    // Every setting as the parameter mapping computes it; a change of any recomputes the clock.
    struct settings {
        double feedback = 0.0; // 0 to 1, 0.5 none
        double stage_index = 0.0;
        double delay_hz = 0.0;       // A
        double sync_hz = 0.0;        // S, a multiple of the clock quantum
        double offset_hz = 0.0;
        double clock_scale = 0.0;
        double clock_curve = 0.0;
        double hiss = 0.0;
        double lfo_depth = 0.0;
        double lfo_speed = 0.0;
        double highpass_position = 0.0;
        double lowpass_position = 0.0;
        double highpass_res = 0.0;
        double lowpass_res = 0.0;
    };

    // Zeroes the working state, clears the ring and brings every setting to its default.
    void reset_line(plugin_context& context);

    // Stores a setting and recomputes the clock when it changed.
    void set(double settings::*field, double value) noexcept;
    // S from a raw sync clock in hertz, reduced to a multiple of the current clock quantum.
    void set_sync(double raw_hz) noexcept;

    // Both lines in place over n samples of their channels, in passes of up to 32 frames (the ducker's
    // sub-block), each pass drawing all the left line's random numbers from `random` before the right
    // line's.
    static void run_pair(bbd_line& left, bbd_line& right, float* x_left, float* x_right, unsigned n,
                         mt19937& random) noexcept;

    settings const& current() const noexcept { return settings_; }
    std::int64_t clock_quantum() const noexcept { return quantum_; }
    std::int64_t delay_samples() const noexcept { return delay_samples_; }
    double feedback_gain() const noexcept { return feedback_gain_; }
    double release_factor() const noexcept { return release_; }
    double hold_period() const noexcept { return hold_period_; }
    // The frequencies the filters are designed for, in hertz.
    double highpass_hz() const noexcept { return highpass_hz_; }
    double lowpass_hz() const noexcept { return lowpass_hz_; }
    double line_rate() const noexcept { return rate_; }
    double read_offset() const noexcept { return read_offset_; } // a, samples

    static constexpr int largest_index = 65536; // K: the ring holds K + 1 samples

    // The loop's largest gain at any frequency: the feedback gain times the resonant peaks of both
    // filters (the limiter only ever lowers it, and holds the level where the gain reaches 1).
    double loop_gain_bound() const noexcept;
    // Seconds until an echo has fallen 120 dB: the LFO only ever shortens the line, so the full delay
    // is the longest pass.
    double tail_seconds() const noexcept;

private:
    struct biquad {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        double run(double x) noexcept
        {
            double const y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    void update_clock() noexcept;

    plugin_context* context_ = nullptr;
    std::vector<float> ring_;
    settings settings_;
    double rate_ = 44100.0; // fs

    // Working state.
    std::int64_t write_ = 0;  // b
    double read_offset_ = 0.0; // a
    int lfo_countdown_ = 0;
    double lfo_phase_ = 0.0;
    double read_step_ = 0.0;
    float held_ = 0.0f;
    std::int64_t hold_counter_ = 0;
    double peak_ = 0.0;
    double noise_ = 0.0;
    biquad highpass_;
    biquad lowpass_;
    double previous_highpass_ = 0.0;
    double previous_lowpass_ = 0.0;

    // Derived by update_clock.
    std::int64_t quantum_ = 1; // D
    std::int64_t delay_samples_ = 0; // r
    double lfo_depth_samples_ = 0.0;
    double lfo_increment_ = 0.0;
    double feedback_gain_ = 0.0;
    double release_ = 0.8;
    double hold_period_ = 1.0;
    std::int64_t whole_hold_period_ = 1;
    double highpass_hz_ = 0.0;
    double lowpass_hz_ = 0.0;
    double hiss_gain_ = 0.0;
};

class bbd_echo_stereo : public add_ducker<> {
public:
    // The parameter copies as the effect host last handed them over.
    struct parameter_copies {
        int stages = 9;
        float feedback = 40.0f;
        float sync_l = 50.0f;
        float sync_r = 50.0f;
        float delay = 0.0f;
        float clock_scale = 1.0f;
        float clock_curve = 1.0f;
        float clock_offset = 0.0f;
        float lfo_depth = 0.01f;
        float lfo_speed = 0.65f;
        float hp_filter = 30.0f;
        float hp_res = 0.5f;
        float lp_filter = 80.0f;
        float lp_res = 0.5f;
        float hiss = 0.0f;
        float age = 0.0f; // a fraction, -1 to 1
    };
    parameter_copies copies;

    void reset(plugin_context& context);
    // Maps every copy onto both lines.
    void update_parameters() noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    bbd_line const& line(int channel) const noexcept { return lines_[channel]; }
    double tail_seconds() const noexcept { return std::max(lines_[0].tail_seconds(), lines_[1].tail_seconds()); }

private:
    plugin_context* context_ = nullptr;
    bbd_line lines_[2];
    mt19937 random_; // both lines' hiss, seeded at every reset
};

} // namespace qelm::pomble

namespace qelm {

template <>
struct effect_class<2> {
    using type = pomble::bbd_echo_stereo;
};

template <>
struct effect_delivery<2> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto& c = fx.copies;
        auto const recompute = [&fx] { fx.update_parameters(); };
        auto const as_is = [&](float& copy, auto family) {
            deliver_compared(copy, read_parameter<decltype(family)>(params, channel), recompute);
        };
        deliver_index(c.stages, convert::to_index(read_parameter<p::bbd_echo_stages>(params, channel)), recompute);
        as_is(c.feedback, p::bbd_echo_feedback{});
        as_is(c.sync_l, p::bbd_echo_delay_sync_l{});
        as_is(c.sync_r, p::bbd_echo_delay_sync_r{});
        as_is(c.delay, p::bbd_echo_delay{});
        as_is(c.clock_scale, p::bbd_echo_clock_scale{});
        as_is(c.clock_curve, p::bbd_echo_clock_curve{});
        as_is(c.clock_offset, p::bbd_echo_clock_offset{});
        as_is(c.lfo_depth, p::bbd_echo_lfo_depth{});
        as_is(c.lfo_speed, p::bbd_echo_lfo_speed{});
        as_is(c.hp_filter, p::bbd_echo_hp_filter{});
        as_is(c.hp_res, p::bbd_echo_hp_res{});
        as_is(c.lp_filter, p::bbd_echo_lp_filter{});
        as_is(c.lp_res, p::bbd_echo_lp_res{});
        as_is(c.hiss, p::bbd_echo_hiss{});
        deliver_compared(c.age,
                         static_cast<float>(convert::percent_to_fraction_double(read_parameter<p::bbd_echo_age>(params, channel))),
                         recompute);
        deliver_ducking<p::bbd_echo_ducking_threshold, p::bbd_echo_ducking_speed>(fx, params, channel);
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
