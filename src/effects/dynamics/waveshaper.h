#pragma once

// ":Distortion Qelm Shaper": one memoryless curve, plain or anti-aliased, with band filters, drive and
// feedback, emphasis bells around the curve, an envelope follower and level modes that wrap the chain.

#include "effects/dynamics/waveshaper_curves.h"
#include "effects/effect_class.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "effects/effect_tail.h"
#include "effects/oversampling.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <type_traits>

namespace qelm {

class waveshaper {
public:
    // The twelve smoothed controls, each a target and a current value.
    enum control : int {
        left_drive,
        right_drive,
        feedback,
        band_gain,
        trim,
        emphasis_freq,       // Hz
        emphasis_amount,     // dB
        emphasis_q,
        drive_mod,
        emphasis_freq_mod,   // octaves
        emphasis_amount_mod, // dB
        dc_mod,
        control_count
    };

    enum level_modes : std::uint8_t { normal_no_aa, normal, low_levels, high_levels, very_low_levels, very_high_levels };
    enum band_index : int { low_band, high_band };

    // The largest frames processed per inner pass; bounds the stack buffers.
    static constexpr unsigned sub_block = 32;

    // Follower times in seconds, compared by the effect host.
    float follower_attack = 0.02f;
    float follower_release = 0.056f;
    // Band frequencies in Hz, compared by the effect host.
    float band_frequency[2] = {440.0f, 440.0f};

    void reset(plugin_context& context) { reset_state(context); }
    void reset_state(plugin_context& context);
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;
    // The curve is memoryless and silence keeps it at rest; what rings on is the pair of 1 Hz DC blockers
    // around it, one behind the other. Two equal poles fall as (1 + t/tau) e^(-t/tau), 120 dB after
    // 16.7 time constants where one alone takes ln(10^6) = 13.8.
    static double tail_seconds() noexcept { return 16.7 / (2.0 * std::numbers::pi); }

    void set_target(control c, float value) noexcept { target_[c] = value; }
    void set_curve_type(std::int32_t index) noexcept { curve_type_ = to_byte(index); }
    void set_drive(float gain) noexcept;
    void set_balance(float balance) noexcept;
    void set_follower_sensitivity(float gain) noexcept { sensitivity_ = gain; }
    void set_follower_law(std::int32_t index) noexcept { follower_law_ = to_byte(index); }
    void update_follower() noexcept;
    // The band-mode choice: on, order and kind; a new order or kind designs the band's filter afresh.
    void set_band_mode(band_index band, std::int32_t choice) noexcept;
    bool band_on(band_index band) const noexcept { return bands_[band].on; }
    void update_band_filter(band_index band, bool clear) noexcept;
    // Stores the level mode and, when it differs from the one last processed, reports its latency.
    void set_level_mode(std::int32_t index) noexcept;

    // Latency, in samples of the effect's own rate, that a level mode reports.
    static std::uint32_t latency_of(std::uint8_t level_mode) noexcept;

    float target(control c) const noexcept { return target_[c]; }
    float current(control c) const noexcept { return current_[c]; }

private:
    struct svf {
        double a1 = 0.0, a2 = 0.0, a3 = 0.0, k = 0.0;
    };
    struct svf_state {
        double ic1 = 0.0, ic2 = 0.0;
    };
    // A band-limiting filter of order 1 to 8: one first-order stage for odd orders and up to four
    // state-variable sections, per channel; the right channel's corner sits 0.9 % higher.
    struct band_filter {
        std::uint8_t order = 1;
        std::uint8_t kind = not_designed; // 1: low-pass sections, 0: high-pass sections
        bool on = false;
        double first_order[2] = {};
        svf sections[4][2] = {};
        double first_state[2] = {};
        svf_state section_state[4][2] = {};
        double bypass_delay[2] = {};

        void clear_state() noexcept;
        double lowpass(int c, double x) noexcept;
        double highpass(int c, double x) noexcept;
    };
    // An emphasis bell as a state-variable section with a mix: m0 · in + m1 · band + m2 · low.
    struct bell {
        double a1[2] = {}, a2[2] = {}, a3[2] = {}, m0[2] = {1.0, 1.0}, m1[2] = {}, m2[2] = {};
        svf_state state[2] = {};

        double run(int c, double x) noexcept;
    };

    static constexpr std::uint8_t not_designed = 2;
    static std::uint8_t to_byte(std::int32_t v) noexcept
    {
        return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }

    void clear_for_change() noexcept;
    void refresh_bells(double const e[2]) noexcept;
    void run(float* out_l, float* out_r, float const* in_l, float const* in_r, unsigned n) noexcept;
    template <class Shape>
    void main_loop(double const (&x)[2][sub_block], double const (&low)[2][sub_block],
                   double const (&high)[2][sub_block], double (&y)[2][sub_block], unsigned n) noexcept;
    template <class Curve>
    static void level_pass(waveshaper_curves::adaa_stage& stage, double (&x)[2][sub_block], unsigned n) noexcept;
    double prewarp(double hz) const noexcept;

    plugin_context* context_ = nullptr;
    float period_ = 1.0f / 44100.0f; // T, single precision
    std::uint32_t refresh_mask_ = 15;
    std::uint32_t counter_ = 0;

    std::array<float, control_count> target_{};
    std::array<float, control_count> current_{};
    float smoothing_ = 0.0f; // 10 Hz one-pole, single precision
    double dc_coefficient_ = 0.0;

    float drive_ = 1.0f;
    float balance_ = 1.0f;
    float sensitivity_ = 1.0f;
    double attack_coefficient_ = 0.0;
    double release_coefficient_ = 0.0;

    std::uint8_t curve_type_ = 1;
    std::uint8_t level_mode_ = normal_no_aa;
    std::uint8_t follower_law_ = 0;
    std::uint8_t last_curve_type_ = 4;
    std::uint8_t last_level_mode_ = normal_no_aa;

    band_filter bands_[2];
    bell pre_;
    bell de_;
    // The bit patterns the bells of each channel were last designed from, once designed.
    bool bells_designed_ = false;
    std::array<std::uint64_t, 4> bell_inputs_[2] = {};
    waveshaper_curves::adaa_stage input_stage_;
    waveshaper_curves::adaa_stage curve_stage_;
    waveshaper_curves::adaa_stage output_stage_;

    double envelope_[2] = {};
    double fed_back_[2] = {}; // p of the previous sample
    double dc_offset_[2] = {};
    double input_dc_[2] = {};
    double output_dc_[2] = {}; // cleared by a reset only, not by a change of curve or mode
};

template <>
struct effect_class<41> {
    using type = oversampled<waveshaper, std::integral_constant<bool, true>, float>;
};

template <>
struct effect_delivery<41> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        using ws = waveshaper;
        auto signed_root = [](float v, float magnitude) { return v < 0.0f ? -magnitude : magnitude; };

        fx.set(oversampled_amount_tag{}, convert::to_index(read_parameter<p::waveshaper_oversampling>(params, channel)));
        fx.set_curve_type(convert::to_index(read_parameter<p::waveshaper_type>(params, channel)));
        fx.set_target(ws::trim, convert::db_to_gain(read_parameter<p::waveshaper_trim>(params, channel)));
        fx.set_drive(convert::db_to_gain(read_parameter<p::waveshaper_drive>(params, channel)));
        float const balance = read_parameter<p::waveshaper_drive_balance>(params, channel);
        fx.set_balance(static_cast<float>(1.0 + 0.007 * static_cast<double>(balance)));

        float const feedback = read_parameter<p::waveshaper_feedback>(params, channel);
        float const feedback_fraction = static_cast<float>(static_cast<double>(feedback) * 0.01);
        fx.set_target(ws::feedback, signed_root(feedback, 0.9f * std::sqrt(std::abs(feedback_fraction))));

        fx.set_target(ws::emphasis_amount, read_parameter<p::waveshaper_emphasis_amount>(params, channel));
        fx.set_target(ws::emphasis_freq, convert::note_to_hz(read_parameter<p::waveshaper_emphasis_freq>(params, channel)));
        fx.set_target(ws::emphasis_q, read_parameter<p::waveshaper_emphasis_q>(params, channel));

        auto follower = [&fx] { fx.update_follower(); };
        deliver_compared(fx.follower_attack,
                         convert::ms_to_seconds(read_parameter<p::waveshaper_envfollow_attack>(params, channel)), follower);
        deliver_compared(fx.follower_release,
                         convert::ms_to_seconds(read_parameter<p::waveshaper_envfollow_release>(params, channel)), follower);
        fx.set_follower_sensitivity(convert::db_to_gain(read_parameter<p::waveshaper_envfollow_sensitivity>(params, channel)));
        fx.set_follower_law(convert::to_index(read_parameter<p::waveshaper_envfollow_mode>(params, channel)));

        float const to_drive = read_parameter<p::waveshaper_envfollow_to_drive>(params, channel);
        fx.set_target(ws::drive_mod,
                      signed_root(to_drive, static_cast<float>(30.622776 * std::sqrt(static_cast<double>(std::abs(to_drive)) * 0.01))));
        float const to_dc = read_parameter<p::waveshaper_envfollow_to_dc>(params, channel);
        fx.set_target(ws::dc_mod, signed_root(to_dc, static_cast<float>(std::sqrt(std::abs(static_cast<double>(to_dc) * 0.01)))));
        float const to_freq = read_parameter<p::waveshaper_envfollow_to_emphasis_freq>(params, channel);
        fx.set_target(ws::emphasis_freq_mod, static_cast<float>(static_cast<double>(to_freq) * 0.02));
        float const to_amount = read_parameter<p::waveshaper_envfollow_to_emphasis_amount>(params, channel);
        fx.set_target(ws::emphasis_amount_mod, signed_root(to_amount, 30.0f * std::sqrt(std::abs(to_amount * 0.01f))));

        fx.set_band_mode(ws::low_band, convert::to_index(read_parameter<p::waveshaper_lo_mode>(params, channel)));
        deliver_compared(fx.band_frequency[ws::low_band],
                         convert::note_to_hz(read_parameter<p::waveshaper_band_lo>(params, channel)), [&fx] {
                             if (fx.band_on(ws::low_band))
                                 fx.update_band_filter(ws::low_band, false);
                         });
        fx.set_band_mode(ws::high_band, convert::to_index(read_parameter<p::waveshaper_hi_mode>(params, channel)));
        deliver_compared(fx.band_frequency[ws::high_band],
                         convert::note_to_hz(read_parameter<p::waveshaper_band_hi>(params, channel)), [&fx] {
                             if (fx.band_on(ws::high_band))
                                 fx.update_band_filter(ws::high_band, false);
                         });
        fx.set_target(ws::band_gain, convert::db_to_gain(read_parameter<p::waveshaper_band_gain>(params, channel)));
        fx.set_level_mode(convert::to_index(read_parameter<p::waveshaper_mode>(params, channel)));
        fx.set(oversampled_amount_tag{}, convert::to_index(read_parameter<p::waveshaper_oversampling>(params, channel)));
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
