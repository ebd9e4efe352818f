#pragma once

// ":Delay Qelm RazivIred": a tempo-synchronised delay of four lines (the taps) that feed one another in
// one of twelve routings, each tap followed by up to four modulated all-pass diffusers, each line with a
// high-pass, a damping filter and a saturating band-pass in its loop, its level held at the level of
// what enters it. The input is ducked, tilted and transient-shaped first. It all runs at 33600 Hz
// between the two converters of a fixed-rate resampler, whose delay is not reported.

#include "effects/dynamics/transience.h"
#include "effects/effect_class.h"
#include "effects/modulation/allpass_fractional_delay.h"
#include "effects/space/ducker.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "dsp/fixed_rate_resampler.h"
#include "platform/warm_memory.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qelm {

class diffuse_delay : public add_ducker<> {
public:
    static constexpr std::uint32_t internal_rate = 33600;
    static constexpr unsigned block_frames = 16; // most internal frames per sub-block
    static constexpr int taps = 4;
    static constexpr int stages = 4; // diffusers per tap
    static constexpr float shortest_read = 16.0f; // samples; with 16-frame blocks every read is of the past
    static constexpr float samples_per_beat_per_bpm = 2016000.0f; // 33600 x 60
    // Routing modes that have a layout of their own ("Stereo" to "4 parallel taps"); the rest of the
    // choice list plays "Ping-Pong", whose output row they already have.
    static constexpr int named_modes = 12;
    static constexpr int ping_pong = 1;
    enum modulation_shape : int { random_shape, sine_shape, triangle_shape, trapezoid_shape, named_shapes };

    using quad = std::array<float, taps>;

    diffuse_delay();

    void reset(plugin_context& context);
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // Designs (or finds) the resampling filters that a reset at `host_rate` uses, so that creating the
    // effect under audio only looks them up. Allocates; for the processor's preparation.
    static void warm_designs(std::uint32_t host_rate);

    // --- Hand-over. Each setter takes the parameter's value, keeps a copy of it (raw or converted) and
    // recomputes what depends on it only when the copy changed; a NaN never changes it.
    void set_mode(std::int32_t index) noexcept;
    void set_sixteenths(float x) noexcept;
    void set_ratio_tap12(std::int32_t index) noexcept;
    void set_ratio_tap34(std::int32_t index) noexcept;
    void set_feedback(float percent) noexcept;
    void set_tap_difference(float percent) noexcept;
    void set_diffusion(float percent) noexcept;
    void set_transients(float percent) noexcept;
    void set_damping(float percent) noexcept;
    void set_hipass(float percent) noexcept;
    void set_tilt(float db) noexcept;
    void set_frequency_spread(float percent) noexcept;
    void set_modulation_mode(std::int32_t index) noexcept;
    void set_modulation_frequency(float hz) noexcept;
    void set_desync(float percent) noexcept;
    void set_modulation_depth(float percent) noexcept;
    void set_bandpass_wet(float percent) noexcept;
    void set_bandpass_note(float note) noexcept;
    void set_bandpass_drive(float percent) noexcept;
    void set_bandpass_resonance(float percent) noexcept; // every block
    void set_envelope_follow(float percent) noexcept;    // every block
    void set_output_gain(float db) noexcept;

    void update_delay_times() noexcept;
    void clear_lines() noexcept;

    // Every line holds its level through its filters (the level normalisation restores what they
    // take), so a pass keeps the tap gain, which loses 60 dB in 20 fb + 0.001 seconds whatever the
    // length; the first pass arrives after the full length, its read offset and the widest swing.
    double tail_seconds() const noexcept;

    // --- What the settings became.
    double samples_per_beat() const noexcept { return samples_per_beat_; }
    std::uint32_t ring_frames() const noexcept { return ring_frames_; }
    float delay_length() const noexcept { return delay_length_; }
    float feedback() const noexcept { return feedback_; }
    float read_length(int tap) const noexcept { return read_length_[tap]; }
    float tap_gain(int tap) const noexcept { return tap_gain_[tap]; }
    float diffuser_coefficient(int tap) const noexcept { return diffuser_coefficient_[tap]; }
    std::uint16_t stage_mask() const noexcept { return stage_mask_; }
    float damping_coefficient(int line) const noexcept { return damping_coefficient_[line]; }
    float bandpass_hz(int line) const noexcept { return bandpass_hz_[line]; }
    float bandpass_weight() const noexcept { return bandpass_weight_; }
    float hipass_coefficient() const noexcept { return hipass_coefficient_; }
    float transient_amount() const noexcept { return transient_amount_; }
    yulvo::transience const& transient_detector() const noexcept { return transient_; }
    int routing() const noexcept { return routing_; }
    int modulation_shape_in_use() const noexcept { return shape_; }
    float smoothed_delay(int tap) const noexcept { return smoothed_delay_[tap]; }

    // The saturating band-pass of the four lines, solved per frame by Newton iterations on its two
    // integrators. `tune` sets a lane's integrator gain G and feedback R for a centre in Hz and a
    // resonance of 0 to 1; `run` takes one frame of driven input and returns the band-pass outputs.
    struct bandpass {
        quad g{}, r{};
        quad p1{}, p2{}; // the solution, also the states of the next frame
        void tune(int lane, float hz, float resonance) noexcept;
        quad run(quad const& u) noexcept;
    };

private:
    void recompute_damping() noexcept;
    void recompute_bandpass() noexcept;
    void run(float* frames, unsigned n) noexcept;

    // Copies as handed over.
    std::int32_t mode_ = -1;
    std::int32_t ratio12_ = -1;
    std::int32_t ratio34_ = -1;
    std::int32_t modulation_mode_ = -1;
    float delay_length_ = 0.0f;
    float tap_difference_ = 0.0f;
    float feedback_ = 0.0f;
    float diffusion_ = 0.0f;
    float tilt_db_ = 0.0f;
    float damping_ = 0.0f; // d' = 1 - damp / 100
    float spread_ = 0.0f;
    float hipass_ = 0.0f;  // h^2
    float modulation_hz_ = 0.0f;
    float desync_ = 0.0f;
    float depth_ = 0.0f;
    float transient_amount_ = 0.0f;
    float bandpass_wet_ = 0.0f;
    float bandpass_note_ = 0.0f;
    float drive_db_ = 0.0f;
    float drive_ = 1.0f;
    float resonance_ = 0.0f;
    float envelope_follow_ = 0.0f;
    float output_db_ = 0.0f;
    float output_gain_ = 0.0f;

    // Derived.
    int routing_ = ping_pong; // the mode, with every unnamed one played as "Ping-Pong"
    int shape_ = random_shape;
    quad bandpass_hz_{};
    quad read_length_{};
    quad tap_gain_{};
    quad diffuser_coefficient_{};
    float rotation_cos_ = 1.0f, rotation_sin_ = 0.0f;
    double samples_per_beat_ = 0.0;
    std::uint32_t ring_frames_ = 0;
    float root_diffusion_ = 0.0f;
    float log_gain0_ = 0.0f; // -ln(tap gain 0)
    std::uint16_t stage_mask_ = 0;
    float bandpass_weight_ = 0.0f; // w |w|
    std::uint32_t bandpass_counter_ = 0;
    quad damping_coefficient_{};
    float hipass_coefficient_ = 0.0f;

    // Lines and their memory.
    using line = allpass_fractional_delay<fractional_layout::planar_pow2>;
    line main_{};
    std::vector<float, warm_allocator<float>> buffer_;

    // The sixteen diffusers, stage s of tap k at lane k of row s: one ring each (a power of two long, in
    // the buffer after the main line), all written once per frame, so that one count of frames written
    // gives every ring's write position. Each is read as a planar line is (the fractional all-pass of the
    // main line), with a re-run threshold of 0.01 samples and a re-run that interpolates without a walk.
    struct diffuser_bank {
        std::array<std::array<std::uint32_t, taps>, stages> start{}; // first float of each ring in the buffer
        std::array<quad, stages> coefficient{}, state{}, last_delay{};
        std::uint32_t written = 0;
    };
    diffuser_bank diffusers_{};

    quad smoothed_delay_{};

    // Tilt: a low shelf then a high shelf, two double lanes each.
    struct shelf {
        double a1 = 0.0, a2 = 0.0, a3 = 0.0, m0 = 1.0, m1 = 0.0, m2 = 0.0;
        double ic1[2] = {0.0, 0.0}, ic2[2] = {0.0, 0.0};
        using pair = lanes<double, 2>;
        // Both lanes at once, each with the arithmetic of the one-lane form.
        pair run(pair x) noexcept;
    };
    shelf tilt_[2];

    yulvo::transience transient_;

    // Tap modulator.
    std::array<std::uint32_t, taps> tap_increment_{};
    std::array<std::uint32_t, taps> tap_phase_{};
    quad random_target_{};
    quad random_value_{};
    std::uint32_t hash_counter_ = 0;
    float random_smoothing_ = 0.0f;

    // Diffuser modulators: one phase per stage, per tap.
    std::array<std::array<std::uint32_t, stages>, taps> diffuser_increment_{};
    std::array<std::array<std::uint32_t, stages>, taps> diffuser_phase_{};

    // Line filters.
    quad line_square_{};   // ms1
    quad input_square_{};  // ms2
    quad output_square_{}; // ms3
    quad damping_state_{};
    quad hipass_state_{};
    bandpass bandpass_{};

    fixed_rate_resampler resampler_;
};

template <>
struct effect_class<51> {
    using type = diffuse_delay;
};

template <>
struct effect_delivery<51> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        fx.set_mode(convert::to_index(read_parameter<p::diffuse_delay_mode>(params, channel)));
        fx.set_sixteenths(read_parameter<p::diffuse_delay_sixteenths>(params, channel));
        fx.set_ratio_tap12(convert::to_index(read_parameter<p::diffuse_ratio_tap12>(params, channel)));
        fx.set_ratio_tap34(convert::to_index(read_parameter<p::diffuse_ratio_tap34>(params, channel)));
        fx.set_feedback(read_parameter<p::diffuse_delay_feedback>(params, channel));
        fx.set_tap_difference(read_parameter<p::diffuse_delay_tap_diff>(params, channel));
        fx.set_diffusion(read_parameter<p::diffuse_delay_diffusion>(params, channel));
        fx.set_transients(read_parameter<p::diffuse_delay_transients>(params, channel));
        fx.set_damping(read_parameter<p::diffuse_delay_damp>(params, channel));
        fx.set_hipass(read_parameter<p::diffuse_delay_hipass>(params, channel));
        fx.set_tilt(read_parameter<p::diffuse_delay_tilt>(params, channel));
        fx.set_frequency_spread(read_parameter<p::diffuse_delay_freq_spread>(params, channel));
        fx.set_modulation_mode(convert::to_index(read_parameter<p::diffuse_delay_mod_mode>(params, channel)));
        fx.set_modulation_frequency(read_parameter<p::diffuse_delay_mod_freq>(params, channel));
        fx.set_desync(read_parameter<p::diffuse_delay_desync>(params, channel));
        fx.set_modulation_depth(read_parameter<p::diffuse_delay_mod_depth>(params, channel));
        fx.set_bandpass_wet(read_parameter<p::diffuse_bp_wet_dry>(params, channel));
        fx.set_bandpass_note(read_parameter<p::diffuse_bp_freq>(params, channel));
        fx.set_bandpass_drive(read_parameter<p::diffuse_bp_drive>(params, channel));
        fx.set_bandpass_resonance(read_parameter<p::diffuse_bp_reso>(params, channel));
        fx.set_envelope_follow(read_parameter<p::diffuse_bp_envfollow>(params, channel));
        fx.set_output_gain(read_parameter<p::diffuse_delay_gain>(params, channel));
        deliver_ducking<p::diffuse_delay_ducking_threshold, p::diffuse_delay_ducking_speed>(fx, params, channel);
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
