#pragma once

// ":Modulation: Qelm Mod": a multi-mode modulation effect (a zero-delay-feedback phaser, two phasers
// built from modulated delay all-passes, a flanger and a chorus) inside a quarter-beat stereo feedback
// delay, modulated by an LFO of seven waves and an envelope follower. Both stereo paths run together as
// four float lanes {left, right, second left, second right}. Runs inside the oversampling wrapper
// without down filter.

#include "effects/effect_class.h"
#include "effects/eq/filter_sections.h"
#include "effects/modulation/allpass_fractional_delay.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "parameters/families.h"
#include "platform/room.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace qelm {

class mod {
public:
    using v4 = lanes<float, 4>;
    using v2 = lanes<float, 2>;

    enum mode_index : int { phaser_zdf, phaser_flanger, flanger_phaser, flanger, chorus, mode_count };
    enum delay_index : int { delay_off, stereo, stereo_inv, ping_pong_l, ping_pong_r, ping_pong, pong_ping, delay_count };
    enum wave_index : int { sine, triangle, sample_hold, noise, trapezoid, square, saw, wave_count };
    enum time_base_index : int { free, quarter_beat, two_beats, time_base_count };
    // The smoothed values, in record order.
    enum value_index : int {
        lfo_rate, lfo_depth, warp, stereo_width, center, param_a, param_b, depth, feedback, drive, spread,
        stages, delay_time, delay_gain, value_count = 16, record_count = 14
    };

    static constexpr int sections = 21;
    static constexpr int stage_channels = 22;
    static constexpr int voices = 8;
    static constexpr unsigned sub_block = 16;

    // Written by the effect host at every block.
    std::array<float, value_count> targets{};
    bool rate_at_maximum = false;
    int wave = 0;
    int time_base = 0;
    int delay_mode = 0;
    float env_depth = 0.0f;
    // Compared by the effect host before their coefficients are recomputed.
    float low_cut = 0.0f;
    float high_cut = 0.0f;
    float env_speed = 0.2f;

    void reset(plugin_context& context);
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // The buffer at `host_rate` without oversampling, at the tempo assumed without a host's: what a new
    // effect takes.
    static std::size_t memory_bytes(std::uint32_t host_rate) noexcept;
    // The buffer at `rate`, at the tempo of `state`: what a reset at that rate lays its lines out in. An
    // oversampling amount whose buffer is larger than the one held waits for a block of that size under
    // audio (oversampled::set).
    static std::size_t room_bytes(std::uint32_t rate, play_state const& state) noexcept
    {
        return lines_for(rate, state).floats() * sizeof(float);
    }
    std::size_t room_held() const noexcept { return buffer_.capacity() * sizeof(float); }
    room_block adopt_room(room_block block) noexcept { return buffer_.adopt(block); }

    void set_mode(int m) noexcept;
    void update_low_cut() noexcept;
    void update_high_cut() noexcept;
    void update_envelope() noexcept;

    // Conversions of the effect host.
    static float feedback_of(float percent) noexcept;
    static float warp_of(float percent) noexcept;
    static float drive_of(float percent) noexcept;
    static float delay_time_of(float quarter_beats) noexcept;

    // The modulation stage rings through its all-pass units and round its feedback, over its longest
    // chain: every section's line in the phasers (twice for the zero-delay one, whose poles sit no
    // higher), the flanger's line, the chorus voices' line. Round the stereo delay a pass returns at most
    // the square of its gain: the (1 - |fb|) it is scaled by undoes the stage's resonant peak, at most
    // 1 / (1 - |fb|).
    double tail_seconds() const noexcept;

    // Views for tests.
    int mode() const noexcept { return mode_; }
    unsigned control_block() const noexcept { return mask_ + 1; }
    float sample_rate() const noexcept { return fs_; }
    float samples_per_quarter_beat() const noexcept { return quarter_beat_; }
    std::size_t stereo_delay_length() const noexcept { return delay_line_.length(); }
    std::array<v4, 5> const& low_cut_coefficients() const noexcept { return lc_; }
    std::array<v4, 4> const& high_cut_coefficients() const noexcept { return hc_; }
    std::array<float, 4> envelope_time_constants() const noexcept { return env_t_; }
    std::array<float, 4> envelope_coefficients() const noexcept { return {e_[0], e_[1], e_[2], e_[3]}; }
    std::array<float, 10> envelope_states() const noexcept
    {
        return {fast_[0], fast_[1], slow_[0], slow_[1], trans_[0], trans_[1], s1_[0], s1_[1], s2_[0], s2_[1]};
    }
    float stage_delay_target(int i) const noexcept { return delay_target_[i]; }
    v2 stage_coefficient(int i) const noexcept { return coef_[i]; }
    v4 loop_gain() const noexcept { return loop_gain_; }
    std::array<std::uint32_t, 2> lfo_phase() const noexcept { return {phase_[0], phase_[1]}; }
    // One LFO step as a control update takes it (the two-lane output before the envelope).
    std::array<float, 2> lfo_tick() noexcept;
    // The hash of the held random values, for the counter value `n`.
    static float hashed_random(std::uint32_t n) noexcept;

private:
    struct stage_section {
        v4 a1, a2, a3, kd, a1kd, a2kd;
    };
    using stereo_line = allpass_fractional_delay<fractional_layout::planar>;
    using pair_line = allpass_fractional_delay<fractional_layout::interleaved_pairs>;
    using voice_line = allpass_fractional_delay<fractional_layout::interleaved>;

    // The lines' lengths in frames and their floats in the buffer at rate fs and a quarter beat of
    // `quarter_beat` samples: the stereo delay first, then the region the mode layouts share.
    struct lines {
        std::uint32_t stereo = 0, stage = 0, dry = 0, flanger = 0, voice = 0;
        std::size_t stereo_padded = 0, shared = 0;
        std::size_t floats() const noexcept { return stereo_padded + shared; }
    };
    static lines lines_at(float fs, float quarter_beat) noexcept;
    static lines lines_for(std::uint32_t rate, play_state const& state) noexcept;

    void carve_stereo_delay(bool zero = true) noexcept;
    // The longest read, the sub-block offset and the re-run's reach.
    std::uint32_t stereo_length() const noexcept
    {
        return static_cast<std::uint32_t>(std::ceil(longest_delay_)) + sub_block + 8;
    }
    void set_stage_delays(float samples) noexcept;
    void control_update(float in_l, float in_r) noexcept;
    std::array<float, 2> modulation(float in_l, float in_r) noexcept;
    void fill_table(int m, std::array<float, 2> pos, std::array<float, 2> lo) noexcept;
    float wave_value(std::uint32_t phase, int lane) noexcept;
    float next_random() noexcept { return hashed_random(++counter_); }

    v4 filter_pass(v4 w) noexcept;
    v4 filter_pass(v4 w, v4& lc_ic1, v4& lc_ic2, v4& hc_ic1, v4& hc_ic2) const noexcept;
    v4 saturate(v4 y, v4 d) const noexcept;
    void run_phaser_zdf(unsigned n) noexcept;
    void run_delay_stages(unsigned n) noexcept;
    void run_flanger(unsigned n) noexcept;
    void run_chorus(unsigned n) noexcept;
    void smooth_stage_delays() noexcept;

    int mode_ = 0;
    std::array<float, value_count> smoothed_{};
    std::array<std::array<float, record_count>, sub_block> record_{};
    float smooth_p_ = 0.0f;

    // Envelope follower, two lanes each.
    float fast_[2]{}, slow_[2]{}, trans_[2]{}, s1_[2]{}, s2_[2]{};
    float e_[4]{};
    std::array<float, 4> env_t_{};
    float dyn_g_ = 0.0f;

    // Feedback filter pair: low cut {a1, a2, a3, k, a1 k}, high cut {a1, a2, a3, a2 k}.
    std::array<v4, 5> lc_{};
    std::array<v4, 4> hc_{};
    v4 lc_ic1_{}, lc_ic2_{}, hc_ic1_{}, hc_ic2_{};

    v4 in_g_{}, in_s_{};
    std::array<stage_section, sections> bank_{};
    // Mode 0's linearised cascade: each section's gain a1 + a3 - a2 kd and their running product over the
    // active sections, fixed from one control update to the next.
    std::array<v4, sections> section_gain_{};
    v4 cascade_gain_{};
    std::array<v4, sections> ic1_{}, ic2_{};
    std::array<v4, sections> table_{};

    std::array<float, stage_channels> delay_target_{}, delay_smoothed_{};
    std::array<v2, stage_channels> coef_{};

    // Main LFO.
    std::uint32_t phase_[2]{};
    std::uint32_t increment_ = 0;
    float held_[2]{}, noise_[2]{};
    std::uint32_t counter_ = 0;
    float noise_coef_ = 0.0f;
    std::uint32_t phase4_[4]{};
    std::uint32_t increment4_ = 0;
    // Chorus LFO.
    std::uint32_t cphase_[4]{};
    std::uint32_t cincrement_ = 0;
    float cheld_[4]{}, cr_[4]{};
    std::uint32_t ccounter_ = 0;
    float ccoef_ = 0.0f;

    v4 fb_state_{};
    v4 loop_gain_{1, 1, 1, 1};
    int active_ = 1;
    float fraction_ = 0.0f;

    std::uint32_t counter_in_block_ = 0;
    std::uint32_t mask_ = 63;
    float period_ = 0.0f; // control period T, seconds
    float inv_fs_ = 0.0f;
    float fs_ = 48000.0f;
    float beats_per_second_ = 2.0f;
    float quarter_beat_ = 0.0f; // samples
    float longest_delay_ = 0.0f; // samples the stereo delay may read

    // Per-sample work of one sub-block.
    std::array<v2, sub_block> dly_{};
    std::array<v4, sub_block> y_{};
    std::array<v2, sub_block> dry_{};
    float const* in_l_ = nullptr;
    float const* in_r_ = nullptr;

    room_buffer<float> buffer_;
    float* shared_ = nullptr;
    std::uint32_t stage_len_ = 0, dry_len_ = 0, flanger_len_ = 0, voice_len_ = 0;
    stereo_line delay_line_;
    pair_line stage_line_;
    voice_line voice_line_;
    pair_line dry_line_;
    pair_line flanger_line_;
};

template <>
struct effect_class<52> {
    using type = oversampled<mod, std::false_type, float>;
};

template <>
struct effect_delivery<52> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        using convert::percent_to_fraction;
        using convert::percent_to_fraction_double;
        auto const oversampling = [&] {
            fx.set(oversampled_amount_tag{}, convert::to_index(read_parameter<p::mod_oversampling>(params, channel)));
        };
        oversampling();
        auto& t = fx.targets;
        float const rate = read_parameter<p::mod_lfo_rate>(params, channel);
        t[mod::lfo_rate] = rate;
        fx.rate_at_maximum = rate == 100.0f;
        t[mod::lfo_depth] = percent_to_fraction_double(read_parameter<p::mod_lfo_depth>(params, channel));
        t[mod::depth] = percent_to_fraction(read_parameter<p::mod_depth>(params, channel));
        t[mod::center] = percent_to_fraction_double(read_parameter<p::mod_center>(params, channel));
        t[mod::spread] = percent_to_fraction(read_parameter<p::mod_spread>(params, channel));
        t[mod::feedback] = mod::feedback_of(read_parameter<p::mod_feedback>(params, channel));
        t[mod::param_a] = percent_to_fraction_double(read_parameter<p::mod_param_a>(params, channel));
        t[mod::param_b] = percent_to_fraction(read_parameter<p::mod_param_b>(params, channel));
        t[mod::warp] = mod::warp_of(read_parameter<p::mod_mod_warp>(params, channel));
        t[mod::stereo_width] = percent_to_fraction(read_parameter<p::mod_stereo>(params, channel));
        t[mod::drive] = mod::drive_of(read_parameter<p::mod_drive>(params, channel));
        fx.delay_mode = convert::to_index(read_parameter<p::mod_delay_mode>(params, channel));
        t[mod::delay_gain] = percent_to_fraction(read_parameter<p::mod_delay_gain>(params, channel));
        t[mod::delay_time] = mod::delay_time_of(read_parameter<p::mod_delay_time>(params, channel));
        compared(fx.low_cut, read_parameter<p::mod_feedback_locut>(params, channel), [&] { fx.update_low_cut(); });
        compared(fx.high_cut, read_parameter<p::mod_feedback_hicut>(params, channel), [&] { fx.update_high_cut(); });
        fx.set_mode(convert::to_index(read_parameter<p::mod_mode>(params, channel)));
        t[mod::stages] = percent_to_fraction(read_parameter<p::mod_stages>(params, channel));
        fx.env_depth = percent_to_fraction_double(read_parameter<p::mod_env_depth>(params, channel));
        compared(fx.env_speed, read_parameter<p::mod_env_speed>(params, channel), [&] { fx.update_envelope(); });
        fx.wave = convert::to_index(read_parameter<p::mod_lfo_wave>(params, channel));
        fx.time_base = convert::to_index(read_parameter<p::mod_lfo_time_base>(params, channel));
        oversampling();
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }

private:
    // A fraction compared with the stored one; NaN never passes.
    template <class Apply>
    static void compared(float& kept, float percent, Apply&& apply) noexcept
    {
        float const v = convert::percent_to_fraction_double(percent);
        if (kept < v || kept > v) {
            kept = v;
            apply();
        }
    }
};

} // namespace qelm
