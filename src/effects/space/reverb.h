#pragma once

// ":Reverb Qelm Reverb": the plug-in's own stereo algorithmic reverb, run at 27000 Hz behind a
// fixed-rate resampler. A predelay and four input diffusers per channel feed a four-stage early
// network (its taps are the early output) and, through a gap line, a 16-line feedback network with
// modulated cubic reads, two-band decay, in-loop diffusers and rotation mixing; two of its lines pass
// through spread combs and output diffusers to make the late output. Only the late part is ducked.

#include "effects/effect_class.h"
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

class reverb {
public:
    static constexpr std::uint32_t internal_rate = 27000; // Hz
    static constexpr unsigned block_frames = 16;           // most internal frames per block
    static constexpr int late_lines = 16;
    static constexpr int stages = 4;                       // early network
    static constexpr int diffuser_lines = 8;               // per diffuser chain (4 per channel)

    enum mod_mode : std::int32_t { random = 0, chorus1 = 1, chorus2 = 2, chorus3 = 3 };

    // A ring of `channels` interleaved floats per frame; every index is masked, so a delay beyond the
    // capacity wraps instead of leaving the buffer.
    struct delay_line {
        float* data = nullptr;
        std::uint32_t mask = 0;    // capacity in frames minus 1
        std::uint32_t counter = 0; // write counter, one per frame
    };

    // A bank of phase oscillators whose waveform the mode chooses; "Random" glides toward a new hashed
    // noise value drawn at every completed cycle.
    template <int Lanes>
    struct modulator {
        std::array<std::uint32_t, Lanes> increment{};
        std::array<std::uint32_t, Lanes> phase{};
        std::array<float, Lanes> target{};
        std::array<float, Lanes> coefficient{};
        std::array<float, Lanes> current{};
        std::uint32_t noise_counter = 0;
    };
    enum class waveform { random, parabolic_sine, triangle, clipped_triangle };

    // The parameter values last handed over; the effect host compares against them. Reset makes every
    // float copy +infinity so that all are handed over again; the mode copy keeps its value.
    struct raw_copies {
        float predelay, early_gain, early_size, early_2_late_bal, gap, late_gain, size, decay, damp_freq,
            damp_factor, lf_time_factor, hp_freq, mod_freq, mod_depth, mod_spread, diff_in, diff_out,
            l_sparseness, r_sparseness, lr_sparseness, stereo;
    };
    raw_copies raw{};
    std::int32_t mod_mode_copy = 0;

    // The ducking stage's law, run frame by frame at the internal rate on the late part only.
    add_ducker<> ducker;

    void reset(plugin_context& context);
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // Designs (or finds) the resampling filters that a reset at `host_rate` uses, so that creating the
    // effect under audio only looks them up. Allocates; for the processor's preparation.
    static void warm_designs(std::uint32_t host_rate);

    // Hand-overs (the effect host calls them on a change).
    void set_predelay(float sixteenths) noexcept;
    void set_early_gain(float db) noexcept { early_gain_ = gain_of(db); }
    void set_early_size(float x) noexcept;
    void set_balance(float percent) noexcept;
    void set_gap(float sixteenths) noexcept;
    void set_late_gain(float db) noexcept { late_gain_ = gain_of(db); }
    void set_size(float percent) noexcept;
    void set_decay(float ms) noexcept;
    void set_damp_freq(float percent) noexcept;
    void set_damp_factor(float percent) noexcept;
    void set_lf_time_factor(float percent) noexcept;
    void set_hp_freq(float percent) noexcept;
    void set_mod_freq(float percent) noexcept;
    void set_mod_depth(float percent) noexcept;
    void set_mod_mode(std::int32_t mode) noexcept;
    void set_mod_spread(float percent) noexcept;
    void set_diff_in(float percent) noexcept { diff_in_ = percent * 0.01f * 0.35f; }
    void set_diff_out(float percent) noexcept { diff_out_ = percent * 0.01f * 0.65f; }
    void set_sparseness(int which, float percent) noexcept; // 0 left, 1 right, 2 across
    void set_stereo(float percent) noexcept;

    void update_decay() noexcept;
    void update_modulation() noexcept;
    void update_excursion() noexcept;

    // The modes 4 to 9 ("future choice") run as "Chorus1", whose late waveform is the parabolic sine
    // that the diffuser and comb modulators already use for them.
    static mod_mode named_mode(std::int32_t mode) noexcept
    {
        return mode >= random && mode <= chorus3 ? static_cast<mod_mode>(mode) : chorus1;
    }

    // The four lengths of an early stage: primes (below 4 everything counts) spread over [start, last).
    static void reset_resampler(fixed_rate_resampler& resampler, std::uint32_t host_rate);
    static std::array<std::uint16_t, 4> pick_stage_lengths(std::uint16_t start, std::uint16_t last) noexcept;
    // One hashed noise value in [-0.50001, 0.49999]; advances the counter.
    static float draw_noise(std::uint32_t& counter) noexcept;
    // One lane's value for a phase, in the periodic waveforms.
    static float wave_value(waveform shape, std::uint32_t phase) noexcept;

    // The late decay sets each line's loss per pass so that the upper band falls 60 dB in T and the
    // lower band in lambda T; the rotations and diffusers pass energy on unchanged and the damping only
    // lowers it. The 120 dB fall follows the slower band, after the longest way in: predelay, gap, the
    // longest line of every early stage, the longest late line and the spread comb.
    double tail_seconds() const noexcept;

    // Read-outs for tests and benchmarks.
    std::uint16_t early_length(int line) const noexcept { return early_lengths_[line]; }
    std::uint32_t dmin() const noexcept { return dmin_; }
    std::uint32_t predelay_samples() const noexcept { return predelay_; }
    std::uint32_t gap_samples() const noexcept { return gap_; }
    std::uint32_t shortest_late_delay() const noexcept { return shortest_late_; }
    float tempo_unit() const noexcept { return tempo_unit_; }
    float early_gain() const noexcept { return early_gain_; }
    float late_gain() const noexcept { return late_gain_; }
    float base_delay(int line) const noexcept { return base_[line]; }
    float upper_gain(int line) const noexcept { return upper_gain_[line]; }
    float lower_gain(int line) const noexcept { return lower_gain_[line]; }
    float damping(int line) const noexcept { return damping_[line]; }
    float low_cut() const noexcept { return low_cut_; }
    float damp_gain() const noexcept { return damp_gain_; }
    float mod_rate() const noexcept { return rate_; }
    float mod_depth() const noexcept { return depth_; }
    float excursion() const noexcept { return excursion_; }
    float width() const noexcept { return width_; }
    float balance() const noexcept { return balance_; }
    std::uint32_t comb_length() const noexcept; // Lc
    std::array<float, 4> const& rotation(int which) const noexcept { return rotations_[which]; }
    modulator<late_lines> const& late_mod() const noexcept { return late_mod_; }
    modulator<2> const& diffuser_mod() const noexcept { return diffuser_mod_; }
    modulator<1> const& comb_mod() const noexcept { return comb_mod_; }
    mod_mode mode() const noexcept { return named_mode(mode_); }
    std::uint32_t capacity_frames(delay_line const& line) const noexcept { return line.mask + 1; }
    delay_line const& predelay_line() const noexcept { return predelay_line_; }
    delay_line const& gap_line() const noexcept { return gap_line_; }
    std::size_t buffer_floats() const noexcept { return buffer_.size(); }

    // One internal block of k frames (1 to 16) of interleaved stereo at 27000 Hz, in place.
    void process_block(float* frames, unsigned k) noexcept;

private:
    static float gain_of(float db) noexcept;

    template <int Lanes>
    static void step(modulator<Lanes>& m, waveform shape, float* out) noexcept;
    waveform diffuser_shape() const noexcept { return mode() == random ? waveform::random : waveform::parabolic_sine; }
    waveform late_shape() const noexcept;

    void early_network(float const (&in)[2][block_frames], float (&e)[2][block_frames], unsigned k) noexcept;
    void late_network(float const (&in)[2][block_frames], float const (&early)[2][block_frames],
                      float (&out)[2][block_frames], unsigned k) noexcept;
    void read_modulated_taps(float* out, float const* positions) const noexcept;
    void read_plain_taps(float (&out)[late_lines][block_frames]) const noexcept;

    fixed_rate_resampler resampler_;
    std::vector<float, warm_allocator<float>> buffer_;

    delay_line predelay_line_; // 2 channels
    delay_line gap_line_;      // 4 channels: diffused left, right, early left, right
    std::array<delay_line, diffuser_lines> input_diffusers_{};  // left 1, right 1, ..., right 4
    std::array<delay_line, 4 * stages> early_{};                // stage 0 channels 0 to 3, then stage 1, ...
    std::array<float*, late_lines> late_data_{};
    std::array<std::uint32_t, late_lines> late_mask_{};
    std::uint32_t late_counter_ = 0;
    std::array<delay_line, diffuser_lines> loop_diffusers_{};   // left 1, right 1, ..., right 4
    std::array<delay_line, diffuser_lines> output_diffusers_{}; // left 1, right 1, ..., right 4
    std::array<delay_line, 2> combs_{};                         // left, right

    // Derived from the parameters; placeholders until the first hand-over.
    float tempo_unit_ = 0.0f; // X: samples per predelay or gap unit
    std::uint32_t predelay_ = 0;
    std::uint32_t gap_ = 0;
    float early_gain_ = 0.0f;
    float late_gain_ = 0.0f;
    float balance_ = 0.0f;         // w
    float balance_rest_ = 1.0f;    // 1 - w
    std::array<std::uint16_t, 4 * stages> early_lengths_{};
    std::uint32_t dmin_ = 0;
    float size_ = 0.0f;            // fraction, -1 to 1
    float decay_ = 1.5f;           // T, seconds
    float lf_time_ = 1.0f;         // lambda
    std::array<float, late_lines> base_{};
    std::array<float, late_lines> upper_gain_{};
    std::array<float, late_lines> lower_gain_{};
    std::array<float, late_lines> damping_{};
    std::uint32_t shortest_late_ = 0;
    float low_cut_ = 0.0f;
    float damp_gain_ = 1.0f;       // k_d
    float rate_ = 1.2375f;         // Hz
    float depth_ = 0.01f;          // q
    float spread_ = 0.0f;          // sp
    std::int32_t mode_ = 0;
    float excursion_ = 0.0f;       // samples
    float diff_in_ = 0.0f;
    float diff_out_ = 0.0f;
    std::array<std::array<float, 4>, 3> rotations_{}; // c1, s1, c2, s2 of left, right, across
    float width_ = 1.0f;

    std::array<float, late_lines> s1_{}; // low-pass states
    std::array<float, late_lines> s2_{}; // low-cut states
    modulator<2> diffuser_mod_;
    modulator<late_lines> late_mod_;
    modulator<1> comb_mod_;
};

} // namespace qelm

namespace qelm {

template <>
struct effect_class<50> {
    using type = reverb;
};

template <>
struct effect_delivery<50> {
private:
    template <class Family, class Apply>
    static void compared(processor_params& params, int channel, float& copy, Apply&& apply) noexcept
    {
        deliver_compared_raw(copy, read_parameter<Family>(params, channel), apply);
    }

public:
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto& raw = fx.raw;
        compared<p::reverb_predelay>(params, channel, raw.predelay, [&fx](float v) { fx.set_predelay(v); });
        compared<p::reverb_early_gain>(params, channel, raw.early_gain, [&fx](float v) { fx.set_early_gain(v); });
        compared<p::reverb_early_size>(params, channel, raw.early_size, [&fx](float v) { fx.set_early_size(v * 0.01f); });
        compared<p::reverb_early_2_late_bal>(params, channel, raw.early_2_late_bal, [&fx](float v) { fx.set_balance(v); });
        compared<p::reverb_gap>(params, channel, raw.gap, [&fx](float v) { fx.set_gap(v); });
        compared<p::reverb_late_gain>(params, channel, raw.late_gain, [&fx](float v) { fx.set_late_gain(v); });
        compared<p::reverb_size>(params, channel, raw.size, [&fx](float v) { fx.set_size(v); });
        compared<p::reverb_decay>(params, channel, raw.decay, [&fx](float v) { fx.set_decay(v); });
        compared<p::reverb_damp_freq>(params, channel, raw.damp_freq, [&fx](float v) { fx.set_damp_freq(v); });
        compared<p::reverb_damp_factor>(params, channel, raw.damp_factor, [&fx](float v) { fx.set_damp_factor(v); });
        compared<p::reverb_lf_time_factor>(params, channel, raw.lf_time_factor, [&fx](float v) { fx.set_lf_time_factor(v); });
        compared<p::reverb_hp_freq>(params, channel, raw.hp_freq, [&fx](float v) { fx.set_hp_freq(v); });
        compared<p::reverb_mod_freq>(params, channel, raw.mod_freq, [&fx](float v) { fx.set_mod_freq(v); });
        compared<p::reverb_mod_depth>(params, channel, raw.mod_depth, [&fx](float v) { fx.set_mod_depth(v); });
        deliver_index(fx.mod_mode_copy, convert::to_index(read_parameter<p::reverb_mod_mode>(params, channel)),
                      [&fx] { fx.set_mod_mode(fx.mod_mode_copy); });
        compared<p::reverb_mod_spread>(params, channel, raw.mod_spread, [&fx](float v) { fx.set_mod_spread(v); });
        compared<p::reverb_diff_in>(params, channel, raw.diff_in, [&fx](float v) { fx.set_diff_in(v); });
        compared<p::reverb_diff_out>(params, channel, raw.diff_out, [&fx](float v) { fx.set_diff_out(v); });
        compared<p::reverb_l_sparseness>(params, channel, raw.l_sparseness, [&fx](float v) { fx.set_sparseness(0, v); });
        compared<p::reverb_r_sparseness>(params, channel, raw.r_sparseness, [&fx](float v) { fx.set_sparseness(1, v); });
        compared<p::reverb_lr_sparseness>(params, channel, raw.lr_sparseness, [&fx](float v) { fx.set_sparseness(2, v); });
        compared<p::reverb_stereo>(params, channel, raw.stereo, [&fx](float v) { fx.set_stereo(v); });
        deliver_ducking<p::reverb_ducking_threshold, p::reverb_ducking_speed>(fx.ducker, params, channel);
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
