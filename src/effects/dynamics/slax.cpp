#include "effects/dynamics/slax.h"

#include "effects/float_rounding.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qelm::daltrevo {

using namespace dynamics;

namespace {

// f(x) = x / (x - 0.6666 x^3 + 0.16666 x^6) below 1, rising from 1 to about 2; x / 0.501 from there,
// linear. Entry 0 (0/0) is never read and holds the limit 1.
constexpr std::array<float, slax::curve_size> curve_table = [] {
    std::array<float, slax::curve_size> t{};
    t[0] = 1.0f;
    for (int i = 1; i < slax::curve_size; ++i) {
        double const x = 0.01 * i;
        double const x3 = x * x * x;
        double const f = x < 1.0 ? x / (x - 0.6666 * x3 + 0.16666 * (x3 * x3)) : x / 0.501;
        t[static_cast<std::size_t>(i)] = static_cast<float>(f);
    }
    return t;
}();

constexpr double anti_denormal = 1e-9; // keeps the side-chain and colouring filters off zero
constexpr double activity_level = 1e-8;
constexpr double idle_window_samples = 2.0;
constexpr double idle_gain_factor = 0.999;
constexpr double limiter_knee = 0.989;
constexpr double limiter_margin = 0.011;
// The limiter's resting level, knee plus margin: exactly 1.
constexpr double limiter_rest = limiter_knee + limiter_margin;

double rise(double radians_per_second, double sample_rate) noexcept
{
    return 1.0 - std::exp(-radians_per_second / sample_rate);
}

} // namespace

float slax::curve(int index) noexcept
{
    return curve_table[static_cast<std::size_t>(std::clamp(index, 0, curve_size - 1))];
}

void slax::reset(plugin_context& context) noexcept
{
    sample_rate_ = static_cast<double>(context.get_sample_rate());
    gain_ = 0.0;
    peak_ = 0.0;
    ratio_ = 5.0;
    emphasis_ = 10.0;
    mode_index_ = 1;

    double const fs = sample_rate_;
    c16k_ = rise(100530.96491487337, fs); // 2 pi 16 kHz
    c60_ = rise(376.99111843077515, fs);  // 2 pi 60 Hz
    c200_ = rise(1256.6370614359173, fs); // 2 pi 200 Hz
    c400_ = rise(2513.2741228718346, fs); // 2 pi 400 Hz
    k20_ = std::exp(-50.0 / fs);          // 20 ms
    c20_ = 1.0 - std::exp(-50.0 / fs);
    c1s_ = rise(1.0, fs);
    ccurve_ = rise(44.12225394122033, fs); // 22.66 ms
    k2s_ = std::exp(-0.5 / fs);
    hold_ = 0.25 * fs;

    window_ = 2000.0;
    active_ = true;
    emphasis_lp_ = highpass_lp_ = fat_200_ = fat_400_ = 0.0;
    carried_ = {};

    sidechain_gain_ = std::exp2(8.304820237218406 * std::pow(peak_ * 0.1, 0.66));
    output_gain_ = std::exp2(gain_ * gain_ * 0.06643856189774726);
    exponent_ = ratio_ * 0.9 + 1.0;
    fast_ = 1.0 - std::exp(-1.0 / ((0.015 - 0.001 * ratio_) * fs));
    colour_ = colour::fat1;
}

void slax::change_rate(plugin_context& context) noexcept
{
    carried_state const kept = carried_;
    reset(context);
    if (kept.usable())
        carried_ = kept;
}

void slax::set_gain(double amount) noexcept
{
    // 0.4 amount^2 dB.
    if (store_if_changed(gain_, amount))
        output_gain_ = std::exp2(gain_ * gain_ * 0.06643856189774726);
}

void slax::set_peak(double amount) noexcept
{
    // 2.5 (amount / 10)^0.66 decades: 0 dB at 0, 50 dB at 10.
    if (store_if_changed(peak_, amount))
        sidechain_gain_ = std::exp2(8.304820237218406 * std::pow(peak_ * 0.1, 0.66));
}

void slax::set_ratio(double amount) noexcept
{
    // The exponent of the slow level runs from 1 to 10; the fast detector from 15 ms to 5 ms.
    if (store_if_changed(ratio_, amount)) {
        exponent_ = ratio_ * 0.9 + 1.0;
        fast_ = 1.0 - std::exp(-1.0 / ((0.015 - 0.001 * ratio_) * sample_rate_));
    }
}

void slax::set_mode(int index) noexcept
{
    // Three named modes; an index past them counts as the last.
    if (store_if_changed(mode_index_, index))
        colour_ = static_cast<colour>(std::clamp(mode_index_, 0, 2));
}

void slax::set_emphasis(double amount) noexcept
{
    store_if_changed(emphasis_, amount);
}

void slax::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    float const* in_l = ins[0];
    float const* in_r = ins[1];
    float* out_l = outs[0];
    float* out_r = outs[1];

    // A loud first block starts fully detected, so that the very start is reduced at once.
    if (!carried_.primed && samples > 0) {
        if (std::max(in_l[0], in_r[0]) > 0.001f)
            carried_.fast_square = carried_.slow_square = 1.0;
        carried_.primed = true;
    }

    // The previous output is held in locals over the block: as members it would go through memory
    // (the power below is a library call that may write memory) on the path from each sample's
    // output to the next sample's side chain.
    double previous_left = carried_.previous_left;
    double previous_right = carried_.previous_right;
    bool const unity_sidechain = sidechain_gain_ == 1.0;

    for (unsigned k = 0; k < samples; ++k) {
        double const xl = in_l[k];
        double const xr = in_r[k];

        // Activity over a window: 0.25 s while there is signal, 2 samples while silent, so that the
        // effect wakes within two samples.
        carried_.activity_peak = std::max(carried_.activity_peak, std::abs(xl) + std::abs(xr));
        carried_.activity_count += 1.0;
        if (carried_.activity_count > window_) {
            bool const heard = carried_.activity_peak > activity_level;
            window_ = heard ? hold_ : idle_window_samples;
            active_ = heard;
            carried_.activity_count = 0.0;
            carried_.activity_peak = 0.0;
        }

        // Idle bypass: no signal over the last window and no reduction left. It is left for this
        // sample when the limiter would change the output (a loud onset before the window has seen
        // it, or the limiter still releasing), so that no onset escapes the limiter.
        if (!active_ && carried_.gain_factor >= idle_gain_factor) {
            auto const yl = static_cast<float>(xl * output_gain_);
            auto const yr = static_cast<float>(xr * output_gain_);
            if (std::max(std::abs(yl), std::abs(yr)) <= limiter_knee && carried_.limiter * k2s_ <= limiter_rest) {
                out_l[k] = yl;
                out_r[k] = yr;
                continue;
            }
        }

        // Side chain: the previous output of larger magnitude, emphasised above 16 kHz's shelf and
        // high-passed at 60 Hz.
        double const n = std::abs(previous_left) < std::abs(previous_right) ? previous_right : previous_left;
        emphasis_lp_ += c16k_ * (anti_denormal - emphasis_lp_ + n);
        double const emphasised = n + emphasis_ * (n - emphasis_lp_);
        highpass_lp_ += c60_ * (anti_denormal - highpass_lp_ + emphasised);
        // At no peak gain (exactly 1) the multiplication is skipped: it would not change the level.
        double const detected = std::abs(emphasised - highpass_lp_);
        double const s = unity_sidechain ? detected : sidechain_gain_ * detected;

        // Peak hold and average, whose level sets the fast detector's speed: 20 ms when quiet, the
        // ratio's speed when loud.
        carried_.peak_hold = std::max(s + k20_ * (carried_.peak_hold - s), s);
        carried_.average = carried_.average < carried_.peak_hold ? carried_.peak_hold : carried_.peak_hold * c20_ + carried_.average * k20_;
        double const speed = fast_ + (c20_ - fast_) / (1.0 + 0.2 * carried_.average * carried_.average);

        double const s2 = s * s;
        carried_.fast_square += speed * (s2 - carried_.fast_square);
        carried_.slow_square += c1s_ * (s2 - carried_.slow_square);

        // Written so that a NaN level lands on the first entry rather than in an undefined conversion.
        double const level = 100.0 * std::sqrt(carried_.fast_square);
        double const q = level >= 1.0 ? std::min(level, static_cast<double>(curve_points)) : 1.0;
        auto const i = static_cast<std::size_t>(q);
        double const lower = curve_table[i];
        double const value = lower + (curve_table[i + 1] - lower) * (q - static_cast<double>(i));
        carried_.curve_value += ccurve_ * (value - carried_.curve_value);

        double const h = std::pow(std::sqrt(carried_.slow_square), exponent_) + 1.0;
        carried_.gain_factor = 1.0 / std::max(carried_.curve_value * h, h);

        // Colouring on mid and side: low mid added and side widened in proportion to the reduction.
        double y = 0.5 * static_cast<double>(in_l[k] + in_r[k]);
        double z = 0.5 * static_cast<double>(in_l[k] - in_r[k]);
        double const reduction = 1.0 - carried_.gain_factor;
        switch (colour_) {
        case colour::flat:
            break;
        case colour::fat1:
            fat_200_ += c200_ * (anti_denormal - fat_200_ + y);
            y = y + 0.5 * reduction * fat_200_;
            z = z * (1.0 + 0.5 * reduction);
            break;
        case colour::fat2: {
            double const lifted = y + anti_denormal;
            fat_200_ += c200_ * (lifted - fat_200_);
            fat_400_ += c400_ * (lifted - fat_400_);
            y = y + reduction * (fat_200_ - 0.708 * fat_400_);
            z = z * (1.0 + 0.5 * reduction);
            break;
        }
        }
        // Both rounded to single precision; written as two round trips, the compiler would pack them
        // and lose the rounding.
        __m128d const sums = rounded_to_float(_mm_set_pd(y - z, y + z));
        double const l1 = sums[0];
        double const r1 = sums[1];

        // At most 20 dB of reduction.
        double const g = 0.9 * carried_.gain_factor + 0.1;
        previous_left = l1 * g;
        previous_right = r1 * g;
        auto const l2 = static_cast<float>(previous_left * output_gain_);
        auto const r2 = static_cast<float>(previous_right * output_gain_);

        // Safety limiter: instant attack above 0.989, 2 s release, resting at exactly 1.
        double const loudest =
            std::max({std::abs(static_cast<double>(l2)), std::abs(static_cast<double>(r2)), limiter_knee});
        carried_.limiter = std::max(carried_.limiter * k2s_, loudest + limiter_margin);
        auto yl = static_cast<float>(l2 / carried_.limiter);
        auto yr = static_cast<float>(r2 / carried_.limiter);
        // Rounding to float can reach 1 for outputs far beyond full scale; full scale is never reached.
        if (std::abs(yl) >= 1.0f)
            yl = std::copysign(ceiling, yl);
        if (std::abs(yr) >= 1.0f)
            yr = std::copysign(ceiling, yr);
        out_l[k] = yl;
        out_r[k] = yr;
    }
    carried_.previous_left = previous_left;
    carried_.previous_right = previous_right;
}

} // namespace qelm::daltrevo
