#pragma once

// ":Delay Spring Box": a small spring-style reverb. Two feedback networks of four modulated delay lines
// each, an early one with the full feedback and a late one weighted by a bias, mix their lines through
// a 4 x 4 Hadamard-type matrix; chorus-like modulation sways the line lengths and a low-pass closes the
// output. The output holds no dry signal.

#include "effects/effect_class.h"
#include "effects/space/ducker.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "platform/warm_memory.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

namespace qelm::quennick {

class spring_box : public add_ducker<> {
public:
    static constexpr int lines = 4;              // per network
    static constexpr int taps = 4;               // of the windowed-sinc read
    static constexpr int phases_per_tap = 64;
    static constexpr int table_size = taps * phases_per_tap + 1; // the closing value is 0

    // The density and the tempo-synced part as last handed over, in milliseconds; the effect host
    // compares against them. The density starts at its parameter default.
    float density_ms = 50.0f;
    float synced_ms = 0.0f;

    // Settings the effect host compares against and writes.
    struct parameter_settings {
        double density = 50.0; // ms: density + synced part, at most 1000
        double feedback = 60.0;
        double late_bias = 80.0;
        double shape = 0.0;     // "even", "long"
        double filter_hz = 8000.0;
        double detune = 10.0;   // cents
        double speed = 2.5;     // Hz
        double alignment = 0.0; // "independent", "linked"
    };
    parameter_settings settings;

    void reset(plugin_context& context);
    // The lines' memory at `rate`, which preparation makes ready in warm memory for the block that
    // makes the effect.
    static std::size_t memory_bytes(std::uint32_t rate) noexcept;
    // The combined density from the two copies.
    void update_density() noexcept;
    void update_coefficients() noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    plugin_context& context() const noexcept { return *context_; }
    std::uint32_t longest_line() const noexcept { return longest_; } // L
    double line_length(int k) const noexcept { return lengths_[k]; }   // d0 to d3, samples
    double modulation_depth() const noexcept { return depth_; }        // samples
    double lfo_phase(int k) const noexcept { return lfo_phase_[k]; }   // radians
    double early_input_gain() const noexcept { return early_input_; }
    double late_input_gain() const noexcept { return late_input_; }
    // Each network mixes its lines through a matrix of plus and minus ones, which the halved feedback
    // makes orthogonal: a pass multiplies by the feedback (the late one by less), over at most the
    // longest line swung to its full depth.
    double tail_seconds() const noexcept
    {
        double const longest = *std::max_element(std::begin(lengths_), std::end(lengths_)) + std::abs(depth_);
        return loop_tail_seconds(longest / rate_, 2.0 * std::max(std::abs(early_feedback_), std::abs(late_feedback_)));
    }
    double early_feedback() const noexcept { return early_feedback_; }
    double late_feedback() const noexcept { return late_feedback_; }

private:
    enum ramped : int { b0, b1, b2, a1, a2, wet, dry, ramped_count };
    struct ramp {
        double target = 0.0;
        double step = 0.0;
        double current = 0.0;
    };
    struct filter_state {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    // An early line and the late line beside it, as two lanes.
    using line_pair = double __attribute__((vector_size(16)));

    void run_block(float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) noexcept;
    // Line pair `l` read from its stage's sample `whole` on (wrapped into the stage) with the weights
    // of sub-phase `t`.
    line_pair read(int l, std::int64_t whole, int t) const noexcept;
    // The four line pairs at the delays their oscillators sway them to.
    void read_lines(line_pair (&v)[lines], double const (&sway)[lines]) const noexcept;

    plugin_context* context_ = nullptr;
    double rate_ = 0.0;
    std::uint32_t longest_ = 0;     // L
    std::uint32_t stage_length_ = 0; // L + 5
    // Four line pairs one after another; pair k holds early line k and late line k interleaved, since
    // both are read at the same delay.
    std::vector<float, warm_allocator<float>> stages_;
    std::array<float, table_size> table_{};
    // The table as the reads weight with it: for each sub-phase the weights of the four taps, each in
    // double precision on both lanes.
    alignas(16) line_pair weights_[phases_per_tap + 1][taps] = {};
    std::uint32_t write_ = 0;

    double lengths_[lines] = {};
    double lfo_phase_[lines] = {};
    double lfo_increment_[lines] = {};
    double depth_ = 0.0;
    double early_feedback_ = 0.0;
    double late_feedback_ = 0.0;
    double early_input_ = 0.0;
    double late_input_ = 0.0;

    ramp ramps_[ramped_count];
    // The output low-pass's design for the corner and rate it was last computed for (none yet: NaN).
    double designed_hz_ = std::numeric_limits<double>::quiet_NaN();
    double designed_rate_ = 0.0;
    double design_[a2 + 1] = {};
    filter_state output_[2];
};

} // namespace qelm::quennick

namespace qelm {

template <>
struct effect_class<5> {
    using type = quennick::spring_box;
};

template <>
struct effect_delivery<5> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto& s = fx.settings;
        auto const recompute = [&fx] { fx.update_coefficients(); };
        auto const density = [&fx] {
            fx.update_density();
            fx.update_coefficients();
        };
        deliver_compared_raw(fx.density_ms, read_parameter<p::spring_box_density>(params, channel),
                             [&](float) { density(); });
        // A sixteenth of a beat, plus 1 ms. Without a host tempo it is no number and the copy stays.
        float const sixteenth = convert::tempo_sixteenths_to_ms(fx.context().get_play_state().bpm);
        float const synced = std::floor(read_parameter<p::spring_box_density_sync>(params, channel) / sixteenth) * sixteenth
                             + 1.0f;
        deliver_compared(fx.synced_ms, synced, density);
        auto const widened = [&](double& setting, float value) { deliver_compared(setting, static_cast<double>(value), recompute); };
        widened(s.feedback, read_parameter<p::spring_box_feedback>(params, channel));
        widened(s.late_bias, read_parameter<p::spring_box_late_bias>(params, channel));
        deliver_compared(s.shape, static_cast<double>(convert::to_index(read_parameter<p::spring_box_shape>(params, channel))),
                         recompute);
        widened(s.filter_hz, convert::note_to_hz(read_parameter<p::spring_box_filter>(params, channel)));
        deliver_ducking<p::spring_box_ducking_threshold, p::spring_box_ducking_speed>(fx, params, channel);
        widened(s.detune, read_parameter<p::spring_box_detune>(params, channel));
        widened(s.speed, read_parameter<p::spring_box_speed>(params, channel));
        deliver_compared(s.alignment,
                         static_cast<double>(convert::to_index(read_parameter<p::spring_box_chorus_alignment>(params, channel))),
                         recompute);
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
