#pragma once

// ":Delay Echo Cycles": three parallel delay lines of one length, a centre line fed with the mono sum
// and a pair fed with a rotated, width-controlled stereo image. Each pass through the feedback loop
// rotates the pair by a fixed angle, so the echoes wander across the stereo field and come back; every
// line carries a band filter in its loop.

#include "effects/effect_class.h"
#include "effects/space/ducker.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "platform/warm_memory.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <cstdint>
#include <numbers>
#include <vector>

namespace qelm::quennick {

class echo_cycles : public add_ducker<> {
public:
    // Written by the effect host before every block; the effect ramps toward them itself.
    struct parameter_settings {
        double delay_ms = 0.0;
        double delay_beats = 0.75;
        double feedback_ratio = 0.495;
        double feedback_rotation = std::numbers::pi / 2.0; // radians
        double input_rotation = 2.0 * std::numbers::pi / 180.0; // the initial rotation, radians
        double rotation_mode = 0.0; // 0 "Fixed", 1 "LFO"
        double input_width = 0.5;
        double output_variation = 0.5;
        double filter_hz = 440.0;
        double filter_db = 2.0; // cut outside the band
        double filter_bandwidth = 2.0; // octaves
    };
    parameter_settings settings;

    // The values that glide to their targets over a sub-block.
    enum ramped : int { dry, wet, feedback, feedback_rotation, input_rotation, filter_hz, filter_db, filter_bandwidth,
                        ramped_count };

    void reset(plugin_context& context);
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // L: eight seconds and a margin, per line.
    static std::uint32_t line_length_for(std::uint32_t rate) noexcept;
    // The three lines' memory at a rate, which preparation makes ready.
    static std::size_t memory_bytes(std::uint32_t rate) noexcept
    {
        return 3 * sizeof(float) * std::size_t{line_length_for(rate)};
    }

    double delay_in_use() const noexcept { return delay_; } // T, samples
    // The three lines share one length; the rotation is orthogonal and the band filter peaks at 1 in
    // its band and at the outside level beyond it, so a pass multiplies by at most the feedback ratio
    // times the larger of 1 and that level. A ramp in progress, or a setting not yet ramped to, counts at its larger end.
    double tail_seconds() const noexcept;
    double current(ramped value) const noexcept { return ramps_[value].current; }
    std::uint32_t line_length() const noexcept { return length_; }

private:
    struct ramp {
        double target = 0.0;
        double step = 0.0;
        double current = 0.0;
    };
    struct biquad {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    void run_block(float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) noexcept;
    void update_coefficients() noexcept;
    void update_input_matrix() noexcept;
    void set_delay(double samples) noexcept;
    double filtered(biquad& state, double x) const noexcept;

    plugin_context* context_ = nullptr;
    double rate_ = 0.0;
    std::vector<float, warm_allocator<float>> lines_;
    std::uint32_t length_ = 0; // L, samples per line
    std::uint32_t read_ = 0;   // p
    double delay_ = 0.0;       // T
    std::uint32_t write_offset_ = 0; // T reduced modulo L
    double fade_ = 0.0;
    double fade_step_ = 0.0;

    ramp ramps_[ramped_count];
    int running_ramps_ = 0;

    // Derived.
    double matrix_[2][2] = {};
    double pair_direct_ = 0.0;   // P
    double pair_crossed_ = 0.0;  // Q
    double feedback_cos_ = 0.0;
    double feedback_sin_ = 0.0;
    double lfo_rate_ = 0.0; // cycles per beat
    double delay_seconds_ = 0.0;
    double b0_ = 0.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    biquad filters_[3];
};

} // namespace qelm::quennick

namespace qelm {

template <>
struct effect_class<4> {
    using type = quennick::echo_cycles;
};

template <>
struct effect_delivery<4> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto& s = fx.settings;
        auto const radians = [](float degrees) {
            return static_cast<double>(static_cast<float>(static_cast<double>(degrees) * 0.017453292519943295));
        };
        s.delay_ms = read_parameter<p::echo_cycles_delay_ms>(params, channel);
        s.delay_beats = read_parameter<p::echo_cycles_delay_beats>(params, channel);
        // 100 % is a ratio of 0.99.
        s.feedback_ratio = static_cast<float>(
            static_cast<double>(read_parameter<p::echo_cycles_feedback_ratio>(params, channel)) * 0.0099000000000099009);
        s.feedback_rotation = radians(read_parameter<p::echo_cycles_feedback_rotation>(params, channel));
        s.input_rotation = radians(read_parameter<p::echo_cycles_input_rotation_initial>(params, channel));
        s.rotation_mode = convert::to_index(read_parameter<p::echo_cycles_rotation_mode>(params, channel));
        s.input_width = convert::percent_to_fraction_double(read_parameter<p::echo_cycles_input_width>(params, channel));
        s.output_variation =
            convert::percent_to_fraction_double(read_parameter<p::echo_cycles_output_variation>(params, channel));
        deliver_ducking<p::echo_cycles_ducking_threshold, p::echo_cycles_ducking_speed>(fx, params, channel);
        s.filter_hz = convert::note_to_hz(read_parameter<p::echo_cycles_filter_freq>(params, channel));
        s.filter_db = read_parameter<p::echo_cycles_filter_db>(params, channel);
        s.filter_bandwidth = read_parameter<p::echo_cycles_filter_bandwidth>(params, channel);
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
