/*
 * Compresses two channels with one shared gain, worked out sample by sample from the input.
 * process() smooths the squared larger magnitude, turns its root into decibels over the threshold,
 * smooths that again with attack and release, and derives the gain from the result. Setters
 * refresh just the values that depend on their setting. reset() comes before them, as it takes the
 * sample rate and restores the defaults.
 */
#include "effects/dynamics/fairly_childish.h"

#include <algorithm>
#include <cmath>

namespace qelm::brandoke {

using namespace dynamics;

namespace {

struct time_pair {
    double attack_seconds;
    double release_seconds;
};

// The six time constants, 1 to 6.
constexpr time_pair time_pairs[] = {
    {0.0002, 0.3}, {0.0002, 0.8}, {0.0004, 2.0}, {0.0008, 5.0}, {0.0002, 10.0}, {0.0004, 25.0},
};

// The ratio is 1 + 19 sqrt(overshoot / bias term): 20 where the overshoot equals the bias term.
constexpr double ratio_span = 19.0;
constexpr double bias_to_db = 0.8;

// Weight of the old value per sample, so that 1/e of a difference is left after the given time. At
// 48000 Hz, 0.0002 s spans 9.6 samples and gives about 0.901.
double one_pole(double sample_rate, double seconds) noexcept
{
    return std::exp(-1.0 / (sample_rate * seconds));
}

} // namespace

// Assigning a fresh object discards the settings along with the detector state, so values set
// earlier have to be set again.
void fairly_childish::reset(plugin_context& context) noexcept
{
    *this = fairly_childish{};
    sample_rate_ = static_cast<double>(context.get_sample_rate());
    threshold_ = std::exp(threshold_db_ * neper_per_db);
    makeup_ = std::exp(makeup_db_ * neper_per_db);
    bias_db_ = bias_to_db * bias_;
    rms_coefficient_ = one_pole(sample_rate_, rms_window_us_ * 1e-6);
    update_times();
}

void fairly_childish::set_threshold(double db) noexcept
{
    if (store_if_changed(threshold_db_, db))
        threshold_ = std::exp(threshold_db_ * neper_per_db);
}

void fairly_childish::set_bias(double bias) noexcept
{
    if (store_if_changed(bias_, bias))
        bias_db_ = bias_to_db * bias_;
}

void fairly_childish::set_time_constant(double number) noexcept
{
    if (store_if_changed(time_constant_, number))
        update_times();
}

// The tolerance absorbs rounding in the number. 3 picks 0.0004 s and 2 s; 2.5 matches no entry,
// and the coefficients are recomputed from the times already held.
void fairly_childish::update_times() noexcept
{
    for (int n = 1; n <= 6; ++n) {
        if (std::abs(time_constant_ - n) < 1e-5) {
            attack_seconds_ = time_pairs[n - 1].attack_seconds;
            release_seconds_ = time_pairs[n - 1].release_seconds;
        }
    }
    attack_coefficient_ = one_pole(sample_rate_, attack_seconds_);
    release_coefficient_ = one_pole(sample_rate_, release_seconds_);
}

void fairly_childish::set_rms_window(double microseconds) noexcept
{
    if (store_if_changed(rms_window_us_, microseconds))
        rms_coefficient_ = one_pole(sample_rate_, rms_window_us_ * 1e-6);
}

void fairly_childish::set_makeup(double db) noexcept
{
    if (store_if_changed(makeup_db_, db))
        makeup_ = std::exp(makeup_db_ * neper_per_db);
}

void fairly_childish::set_mid_side(int index) noexcept
{
    // Two named choices; an index past them counts as the second.
    if (store_if_changed(detection_index_, index))
        mid_side_ = detection_index_ >= 1;
}

void fairly_childish::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    float const* in_l = ins[0];
    float const* in_r = ins[1];
    float* out_l = outs[0];
    float* out_r = outs[1];
    for (unsigned k = 0; k < samples; ++k) {
        float const fl = in_l[k];
        float const fr = in_r[k];
        // Mid and side as the float sum and difference; the detector takes half of each.
        float const mid = fl + fr;
        float const side = fl - fr;
        // Halving brings mid and side to the scale of one channel: 0.5 on both inputs gives mid
        // 1.0 and a detector value of 0.5, as left/right would.
        double const pa = mid_side_ ? std::abs(static_cast<double>(mid)) * 0.5 : std::abs(static_cast<double>(fl));
        double const pb = mid_side_ ? std::abs(static_cast<double>(side)) * 0.5 : std::abs(static_cast<double>(fr));
        double const larger = std::max(pa, pb);
        double const m = larger * larger;
        mean_square_ = m + rms_coefficient_ * (mean_square_ - m);

        double const level = std::sqrt(std::max(mean_square_, 0.0));
        // The comparison keeps the logarithm positive; a silent detector yields 0 here instead of
        // -inf.
        double const over = level > threshold_ ? db_per_neper * std::log(level / threshold_) : 0.0;

        double const r = envelope_db_ < over ? attack_coefficient_ : release_coefficient_;
        envelope_db_ = over + r * (envelope_db_ - over);
        double const d = std::max(envelope_db_, 0.0);

        // With a bias term of 56 dB, an overshoot of 14 dB gives shape 19 * 0.5 = 9.5 and ratio
        // 10.5, leaving 1.33 dB. A bias near zero takes the fixed ratio 20, which avoids dividing
        // by it.
        double const shape = std::abs(bias_db_) < 1e-5 ? ratio_span : ratio_span * std::sqrt(d / bias_db_);
        double const ratio = 1.0 + shape;
        // The overshoot is reduced to d / ratio.
        double const g = std::exp(-neper_per_db * d * shape / ratio);

        if (mid_side_) {
            // Both parts get the same gain, so decoding returns left and right scaled alike: the
            // mode changes the detection, not the stereo balance.
            double const m_g = mid * g;
            double const s_g = side * g;
            out_l[k] = static_cast<float>((m_g + s_g) * 0.5 * makeup_);
            out_r[k] = static_cast<float>((m_g - s_g) * 0.5 * makeup_);
        } else {
            out_l[k] = static_cast<float>(fl * g * makeup_);
            out_r[k] = static_cast<float>(fr * g * makeup_);
        }
    }
}

} // namespace qelm::brandoke
