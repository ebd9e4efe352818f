#include "effects/dynamics/major_tom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace qelm::brandoke {

using namespace dynamics;

namespace {

// t(i) = 0.08924 / i - 6e-5 + 0.60755 / i^2 seconds, in double and stored as float; below 1 dB of
// overshoot (i = 0) the time is infinite and the envelope holds.
constexpr std::array<float, major_tom::attack_table_size> attack_times = [] {
    std::array<float, major_tom::attack_table_size> t{};
    t[0] = std::numeric_limits<float>::infinity();
    for (int i = 1; i < major_tom::attack_table_size; ++i) {
        double const x = i;
        t[static_cast<std::size_t>(i)] = static_cast<float>(0.08924 / x - 6e-05 + 0.60755 / (x * x));
    }
    return t;
}();

// The soft knee starts 3 dB below the threshold and reaches the full ratio 6 dB above that.
constexpr double soft_knee_offset_db = 3.0;
constexpr double soft_knee_width_db = 6.0;

// Release time in seconds per decibel of overshoot.
constexpr double release_seconds_per_db = 0.008;

double one_pole(double sample_rate, double seconds) noexcept
{
    return std::exp(-1.0 / (sample_rate * seconds));
}

} // namespace

float major_tom::attack_time(int whole_db) noexcept
{
    return attack_times[static_cast<std::size_t>(std::clamp(whole_db, 0, attack_table_size - 1))];
}

void major_tom::reset(plugin_context& context) noexcept
{
    *this = major_tom{};
    sample_rate_ = static_cast<double>(context.get_sample_rate());
    attack_coefficient_ = one_pole(sample_rate_, attack_time_);
    release_coefficient_ = one_pole(sample_rate_, release_time_);
    update_threshold();
    update_output_gain();
    update_detector();
}

void major_tom::set_threshold(double db) noexcept
{
    if (store_if_changed(threshold_db_, db)) {
        update_threshold();
        update_output_gain();
    }
}

void major_tom::set_ratio(double ratio) noexcept
{
    if (store_if_changed(ratio_, ratio))
        update_output_gain();
}

void major_tom::set_gain(double db) noexcept
{
    if (store_if_changed(gain_db_, db))
        update_output_gain();
}

void major_tom::set_soft_knee(int index) noexcept
{
    if (store_if_changed(knee_index_, index))
        update_threshold();
}

void major_tom::set_auto_gain(int index) noexcept
{
    if (store_if_changed(auto_gain_index_, index))
        update_output_gain();
}

void major_tom::set_rms_detection(int index) noexcept
{
    if (store_if_changed(detection_index_, index))
        update_detector();
}

void major_tom::set_feedback_detection(int index) noexcept
{
    if (store_if_changed(source_index_, index))
        feedback_ = source_index_ >= 1;
}

// Every choice here has two named entries; an index past them counts as the second.
void major_tom::update_threshold() noexcept
{
    soft_knee_ = knee_index_ >= 1;
    double const t = soft_knee_ ? threshold_db_ - soft_knee_offset_db : threshold_db_;
    threshold_ = std::exp(t * neper_per_db);
}

void major_tom::update_output_gain() noexcept
{
    // Automatic make-up restores half of what the static curve takes at 0 dBFS.
    double const t = std::abs(threshold_db_);
    double const makeup = auto_gain_index_ >= 1 ? 0.5 * (t - t / std::max(ratio_ - 1.0, 1.0)) : 0.0;
    output_gain_ = std::exp((gain_db_ + makeup) * neper_per_db);
}

void major_tom::update_detector() noexcept
{
    rms_ = detection_index_ >= 1;
    // Peak: a 2.5 us smoother; RMS: 10 ms.
    detector_coefficient_ = std::exp((rms_ ? -100.0 : -400000.0) / sample_rate_);
}

void major_tom::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    float const* in_l = ins[0];
    float const* in_r = ins[1];
    float* out_l = outs[0];
    float* out_r = outs[1];
    for (unsigned k = 0; k < samples; ++k) {
        double const xl = in_l[k];
        double const xr = in_r[k];

        double al;
        double ar;
        if (feedback_) {
            double const p = previous_l_ * previous_l_ + previous_r_ * previous_r_;
            double const c = p > feedback_detector_ ? attack_coefficient_ : release_coefficient_;
            feedback_detector_ = p + c * (feedback_detector_ - p);
            al = ar = 0.5 * std::sqrt(std::max(feedback_detector_, 0.0));
        } else {
            al = std::abs(xl);
            ar = std::abs(xr);
        }
        double const larger = std::max(al, ar);
        double const f = rms_ ? al * al + ar * ar : larger * larger;
        detector_ = f + detector_coefficient_ * (detector_ - f);

        // Level relative to the threshold in dB; -inf for an empty detector.
        double const over = db_per_neper * std::log(std::sqrt(std::max(detector_, 0.0)) / threshold_);

        // A new largest overshoot sets the times: attack from the table by whole decibels, release in
        // proportion to the overshoot. The tracked peak then moves one release step towards it.
        double const peak_before = tracked_peak_db_;
        if (over > tracked_peak_db_) {
            tracked_peak_db_ = over;
            attack_time_ = attack_time(static_cast<int>(std::min(std::floor(std::abs(over)), 1000.0)));
            attack_coefficient_ = one_pole(sample_rate_, attack_time_);
            release_time_ = release_seconds_per_db * over;
            release_coefficient_ = one_pole(sample_rate_, release_time_);
        }

        double const target = std::max(over, 0.0);
        double const c = envelope_db_ < target ? attack_coefficient_ : release_coefficient_;
        envelope_db_ = target + c * (envelope_db_ - target);

        double const knee_slope = ratio_ / soft_knee_width_db - 1.0 / soft_knee_width_db;
        double const ratio = soft_knee_ ? knee_slope * std::min(envelope_db_, soft_knee_width_db) + 1.0 : ratio_;
        // The overshoot is reduced to envelope / ratio.
        double const g = std::exp((1.0 - ratio) * envelope_db_ * neper_per_db / ratio);

        tracked_peak_db_ = tracked_peak_db_ + release_coefficient_ * (peak_before - tracked_peak_db_);

        double const yl = xl * g * output_gain_;
        double const yr = xr * g * output_gain_;
        previous_l_ = yl;
        previous_r_ = yr;
        out_l[k] = static_cast<float>(yl);
        out_r[k] = static_cast<float>(yr);
    }
}

} // namespace qelm::brandoke
