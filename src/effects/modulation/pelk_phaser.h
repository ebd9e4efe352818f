#pragma once

// ":Modulation: Pelk Phaser": a resonant second-order section with saturating, DC-tracked states feeds
// a chain of 1 to 50 first-order all-pass stages (the last one faded in by the fractional stage count);
// an LFO sets the resistance of every analog section through a power law, sample by sample.

#include "effects/effect_class.h"
#include "effects/eq/filter_sections.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace qelm::pelk {

class phaser {
public:
    static constexpr int max_stages = 50;

    // Written by the effect host before every block.
    float lfo_depth = 0.0f;      // 0 to 0.95
    float lfo_frequency = 0.0f;  // Hz
    bool frequency_mult = false; // x10 rate, x0.8 depth
    std::uint32_t lfo_increment = 0; // per sample; 2^32 is one cycle
    float lfo_decay = 0.0f;
    float feedback = 0.0f;       // 0 to 0.97
    float modulation = 0.0f;     // -1 to 1; its magnitude is the chain's share of output 0
    float stages = 0.0f;         // 1 to 50, fractional
    float skew = 0.0f;           // -3 to 3
    std::int32_t source = 0;     // "Mid", "Left", "Right", "Side"
    float d1 = 0.0f, d2 = 0.0f, d3 = 0.0f;

    void reset(plugin_context& context) noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // The host's LFO rate step: increment and decay from the frequency, the multiplier and 1/fs.
    void update_lfo_rate() noexcept;

    float reciprocal_rate() const noexcept { return reciprocal_rate_; }

    // The resistance, in ohms, that the LFO value and smoothed settings give (the law of every sample).
    static double resistance(double lfo, double depth, double exponent) noexcept;

    // The section's transposed direct-form-II coefficients b0, b1, b2, a1, a2 for R, fb and fs.
    struct section {
        double b0, b1, b2, a1, a2;
    };
    static section design_section(double r_ohms, double fb, double sample_rate) noexcept;

    // Every pole is an RC one: a chain stage's time constant R C, the section's slowest C2 R (1 + fb) /
    // (1 - fb) when overdamped and 2 (1 - fb) R C1^2 / (C2 (1 + fb)) when not. The cascade falls 120 dB
    // within ln(10^6) times their sum, taken at the largest resistance the law gives (100 kOhm).
    double tail_seconds() const noexcept;

    // The stages' shared first-order all-pass coefficient for R at fs.
    static double stage_coefficient(double r_ohms, double sample_rate) noexcept;

private:
    plugin_context* context_ = nullptr;
    float reciprocal_rate_ = 0.0f;
    float smoothing_ = 0.0f; // 10 Hz one-pole

    // {feedback, |modulation|, effective depth, 2^skew} and {stages, d1, d2, d3}.
    std::array<float, 4> smooth_a_{};
    std::array<float, 4> smooth_b_{};

    std::uint32_t phase_ = 0;
    double z1_ = 0.0, z2_ = 0.0;
    double track_out_ = 0.0, track_z1_ = 0.0, track_z2_ = 0.0; // DC trackers
    std::array<double, max_stages + 1> chain_{};

    // One sample's smoothed settings and coefficients, worked out a chunk ahead of the signal.
    struct control {
        section coefficients;
        std::array<double, 3> drive; // output, first state, second state
    };
    static constexpr unsigned chunk = 128;
    std::array<control, chunk> controls_{};
    // The chain's share of every sample, each in an array of its own for the passes over the chunk.
    std::array<double, chunk> stage_{};  // the stages' all-pass coefficient
    std::array<double, chunk> amount_{}; // |modulation|
    std::array<double, chunk> frac_{};   // share of the faded-in last stage
    std::array<int, chunk> whole_{};     // stages run in full
    std::array<double, chunk> section_out_{}; // y1 of every sample of the chunk
    std::array<double, chunk + 1> resistance_{}, feedback_{}; // ohms and fb, one spare for the pairs
    std::array<double, chunk> base_{}, exponent_{}; // the law's 0.5 + 0.5 depth lfo and 2^skew
    std::array<float, chunk> depth_{};              // the smoothed effective depth

    template <bool UnitDrives>
    void run_section(float const* in0, float const* in1, unsigned n, double c2) noexcept;
    void run_chain(float* out0, float* out1, unsigned n) noexcept;
};

} // namespace qelm::pelk

namespace qelm {

template <>
struct effect_class<24> {
    using type = oversampled<pelk::phaser, std::true_type, float>;
};

template <>
struct effect_delivery<24> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto const oversampling = [&] {
            fx.set(oversampled_amount_tag{}, convert::to_index(read_parameter<p::pelk_phaser_oversampling>(params, channel)));
        };
        oversampling();
        fx.lfo_depth = read_parameter<p::pelk_phaser_lfo_depth>(params, channel);
        fx.lfo_frequency = convert::note_to_hz(read_parameter<p::pelk_phaser_lfo_freq>(params, channel));
        fx.update_lfo_rate(); // with the previous block's multiplier; the run below decides
        fx.feedback = read_parameter<p::pelk_phaser_feedback>(params, channel);
        fx.modulation = read_parameter<p::pelk_phaser_modulation>(params, channel);
        fx.stages = read_parameter<p::pelk_phaser_stages>(params, channel);
        fx.frequency_mult = convert::to_index(read_parameter<p::pelk_phaser_freq_mult>(params, channel)) != 0;
        fx.update_lfo_rate();
        fx.skew = read_parameter<p::pelk_phaser_skew>(params, channel);
        fx.source = convert::to_index(read_parameter<p::pelk_phaser_src_channel>(params, channel));
        fx.d1 = read_parameter<p::pelk_phaser_d1>(params, channel);
        fx.d2 = read_parameter<p::pelk_phaser_d2>(params, channel);
        fx.d3 = read_parameter<p::pelk_phaser_d3>(params, channel);
        oversampling();
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
