#include "effects/dynamics/transience.h"

#include "effects/carried_state.h"

#include <algorithm>
#include <cmath>

namespace qelm::yulvo {

namespace {

constexpr double ln_60 = 4.094344562222101;           // attack 0..1 spans 2 .. 120 time units
constexpr double ln_2 = 0.6931471805599453;
constexpr double ln_1000_over_130 = 2.0402208285265546; // decay 0..1 spans 130 .. 1000 time units
constexpr double ln_130 = 4.867534450455583;
constexpr double smoothing_unit_seconds = 0.0075;
// One time unit is half a millisecond: exp(-T / n) has a time constant of n * 0.5 ms.
constexpr float half_ms_rate = 1999.9999f;
constexpr double floor_level = 0.001; // -60 dB
constexpr double db_to_exponent = 0.1151292546497023; // ln 10 / 20

// At neutral amounts and compensation the exponent is ±0, whose exponential is exactly 1: the
// library call is skipped for it.
float exponential(float exponent) noexcept
{
    return exponent == 0.0f ? 1.0f : std::exp(exponent);
}

} // namespace

void transience::reset_coefficients() noexcept
{
    set_attack(default_attack);
    set_attack_amount(0.0f);
    set_decay(default_decay);
    set_decay_amount(0.0f);
    set_squared(false);
    set_gain_smoothing(0.0f);
    set_gain_compensation(0.0f);
}

void transience::set_attack(float x) noexcept { store_and_recompute(attack_, x); }
void transience::set_attack_amount(float x) noexcept { store_and_recompute(attack_amount_, x); }
void transience::set_decay(float x) noexcept { store_and_recompute(decay_, x); }
void transience::set_decay_amount(float x) noexcept { store_and_recompute(decay_amount_, x); }
void transience::set_gain_smoothing(float x) noexcept { store_and_recompute(gain_smoothing_, x); }
void transience::set_gain_compensation(float db) noexcept { store_and_recompute(gain_compensation_, db); }

void transience::recompute() noexcept
{
    double const fs = sample_rate_;
    double const k_attack = std::exp(attack_ * ln_60 + ln_2);       // 2 * 60^attack
    double const k_decay = std::exp(decay_ * ln_1000_over_130 + ln_130); // 130 * (1000/130)^decay

    smoothing_ = gain_smoothing_ == 0.0f
        ? 0.0f
        : static_cast<float>(std::exp(-1.0 / (gain_smoothing_ * smoothing_unit_seconds * fs)));

    double const t = static_cast<double>(half_ms_rate / sample_rate_);
    fast_.attack = std::exp(-t);
    fast_.release = std::exp(-t / 120.0);
    slow_attack_.attack = std::exp(-t / (k_attack - 1.0));
    slow_attack_.release = std::exp(-t / 150.0);
    slow_release_.attack = std::exp(-t);
    slow_release_.release = std::exp(-t / (k_decay - 1.0));
}

double transience::detect(float left, float right) const noexcept
{
    float const sum = squared_ ? left * left + right * right : std::abs(left) + std::abs(right);
    double const detected = 0.5 * static_cast<double>(sum);
    return 20.0 * std::log10(std::max(detected, floor_level));
}

// Inline in the per-sample loops: the followers are a few operations, and a call per sample would
// lengthen their recursion.
inline __attribute__((always_inline)) float transience::step(double v) noexcept
{
    fast_.run(v);
    slow_attack_.run(v);
    slow_release_.run(v);

    // An onset lifts the fast follower above the slow-attack one; a decay leaves the slow-release one
    // above the fast one.
    double const x = static_cast<double>(gain_compensation_)
        - static_cast<double>(attack_amount_) * (slow_attack_.level_db - fast_.level_db)
        + static_cast<double>(decay_amount_) * (slow_release_.level_db - fast_.level_db);
    double const g = (1.0 - static_cast<double>(smoothing_)) * x + static_cast<double>(smoothing_ * smoothed_db_);
    smoothed_db_ = static_cast<float>(g);
    return static_cast<float>(g * db_to_exponent);
}

float transience::gain(float left, float right) noexcept
{
    return exponential(step(detect(left, right)));
}

void transience::gains(float const* interleaved, unsigned frames, float* gains) noexcept
{
    constexpr unsigned run = 16;
    double levels[run];
    for (unsigned from = 0; from < frames; from += run) {
        unsigned const count = std::min(run, frames - from);
        float const* x = interleaved + 2 * from;
        for (unsigned i = 0; i < count; ++i)
            levels[i] = detect(x[2 * i], x[2 * i + 1]);
        for (unsigned i = 0; i < count; ++i)
            gains[from + i] = step(levels[i]);
        for (unsigned i = 0; i < count; ++i)
            gains[from + i] = exponential(gains[from + i]);
    }
}

void transience::reset(plugin_context& context) noexcept
{
    sample_rate_ = static_cast<float>(context.get_sample_rate());
    smoothed_db_ = 0.0f;
    clear_levels();
    reset_coefficients();
}

void transience::change_rate(plugin_context& context) noexcept
{
    sample_rate_ = static_cast<float>(context.get_sample_rate());
    smoothed_db_ = 0.0f;
    restart_unusable_levels();
    reset_coefficients();
}

void transience::clear_levels() noexcept
{
    fast_.level_db = slow_attack_.level_db = slow_release_.level_db = 0.0;
}

void transience::restart_unusable_levels() noexcept
{
    if (!usable_state(fast_.level_db, slow_attack_.level_db, slow_release_.level_db))
        clear_levels();
}

void transience::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    // The logarithms of a run of samples are taken ahead of the followers and the exponentials after
    // them, so that the library calls of neighbouring samples overlap.
    constexpr unsigned run = 32;
    double levels[run];
    float g[run];
    for (unsigned from = 0; from < samples; from += run) {
        unsigned const count = std::min(run, samples - from);
        float const* in_left = ins[0] + from;
        float const* in_right = ins[1] + from;
        float* out_left = outs[0] + from;
        float* out_right = outs[1] + from;
        for (unsigned i = 0; i < count; ++i)
            levels[i] = detect(in_left[i], in_right[i]);
        for (unsigned i = 0; i < count; ++i)
            g[i] = exponential(step(levels[i]));
        for (unsigned i = 0; i < count; ++i) {
            out_left[i] = in_left[i] * g[i];
            out_right[i] = in_right[i] * g[i];
        }
    }
}

} // namespace qelm::yulvo
