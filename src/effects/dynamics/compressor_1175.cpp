/*
 * Compresses a stereo signal with one gain for both sides, worked out for each sample from the
 * louder side. The overshoot above the threshold feeds a smoothed envelope in dB, envelope and
 * ratio give a target gain, and the applied gain follows that target before makeup is multiplied
 * in. The setters turn settings into linear gains and coefficients ahead of the sample loop; reset
 * has to come first, since the time coefficients depend on the rate it stores.
 */
#include "effects/dynamics/compressor_1175.h"

#include <algorithm>
#include <cmath>

namespace qelm::brandoke {

using namespace dynamics;

namespace {

// Per ratio choice: the fixed ratio; "All" runs at 12 plus the running ratio instead.
constexpr double fixed_ratios[_1175::ratio_choices] = {4.0, 8.0, 12.0, 20.0, 20.0};
constexpr int all_choice = 4;

// The running ratio of "All" moves towards 4 whenever the overshoot jumps more than this above the
// envelope.
constexpr double jump_db = 5.0;
constexpr double running_ratio_target = 4.0;
constexpr double all_base_ratio = 12.0;

// Share of the old distance left after one sample: 250 ms at 48 kHz gives exp(-1/12000), about
// 0.99992.
double one_pole(double sample_rate, double seconds) noexcept
{
    return std::exp(-1.0 / (sample_rate * seconds));
}

} // namespace

void _1175::reset(plugin_context& context) noexcept
{
    *this = _1175{};
    // The rate comes first because the coefficients below divide by it. They are computed here
    // because a setter handed a value equal to the reset value skips its own computation.
    sample_rate_ = static_cast<double>(context.get_sample_rate());
    ratio_follow_coefficient_ = std::exp(-99999.99999999999 / sample_rate_);
    recovery_step_ = std::exp(1.0 / sample_rate_);
    threshold_ = std::exp(threshold_db_ * neper_per_db);
    makeup_ = std::exp(gain_db_ * neper_per_db);
    attack_coefficient_ = one_pole(sample_rate_, attack_us_ * 1e-6);
    release_coefficient_ = one_pole(sample_rate_, release_ms_ * 0.001);
    update_ratio();
}

void _1175::set_threshold(double db) noexcept
{
    if (store_if_changed(threshold_db_, db))
        threshold_ = std::exp(threshold_db_ * neper_per_db);
}

void _1175::set_ratio(int index) noexcept
{
    if (store_if_changed(ratio_index_, index))
        update_ratio();
}

void _1175::update_ratio() noexcept
{
    int const named = std::clamp(ratio_index_, 0, ratio_choices - 1);
    fixed_ratio_ = fixed_ratios[named];
    follow_ratio_ = named == all_choice;
}

void _1175::set_attack(double microseconds) noexcept
{
    if (store_if_changed(attack_us_, microseconds))
        attack_coefficient_ = one_pole(sample_rate_, attack_us_ * 1e-6);
}

void _1175::set_release(double milliseconds) noexcept
{
    if (store_if_changed(release_ms_, milliseconds))
        release_coefficient_ = one_pole(sample_rate_, release_ms_ * 0.001);
}

void _1175::set_gain(double db) noexcept
{
    if (store_if_changed(gain_db_, db))
        makeup_ = std::exp(gain_db_ * neper_per_db);
}

void _1175::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    float const* in_l = ins[0];
    float const* in_r = ins[1];
    float* out_l = outs[0];
    float* out_r = outs[1];
    for (unsigned k = 0; k < samples; ++k) {
        double const xl = in_l[k];
        double const xr = in_r[k];
        double const peak = std::max(std::abs(xl), std::abs(xr));
        // Overshoot above the threshold in dB, 0 below it (and for silence).
        double const over = peak > threshold_ ? db_per_neper * std::log(peak / threshold_) : 0.0;

        // Uses the envelope from before this sample's update. The running ratio moves only on such
        // jumps, whatever the ratio choice, and holds in between: at 48 kHz one jump takes it from
        // 0 to about 3.5, so "All" climbs from 12 towards 16.
        if (over - envelope_db_ > jump_db)
            running_ratio_ = running_ratio_target + ratio_follow_coefficient_ * (running_ratio_ - running_ratio_target);

        double const a = envelope_db_ < over ? attack_coefficient_ : release_coefficient_;
        envelope_db_ = over + a * (envelope_db_ - over);

        // The overshoot is reduced to envelope / ratio.
        double const ratio = follow_ratio_ ? all_base_ratio + running_ratio_ : fixed_ratio_;
        // A 12 dB envelope at ratio 4 gives -9 dB, a gain of about 0.355.
        double const target = std::exp(-neper_per_db * envelope_db_ * (ratio - 1.0) / ratio);

        // Down at once, up by at most e per second.
        applied_ = target < applied_ ? target : std::min(applied_ * recovery_step_, 1.0);

        out_l[k] = static_cast<float>(xl * applied_ * makeup_);
        out_r[k] = static_cast<float>(xr * applied_ * makeup_);
    }
}

} // namespace qelm::brandoke
