#include "effects/dynamics/track_comp.h"

#include <algorithm>
#include <cmath>

namespace qelm::vindrel {

using namespace dynamics;

namespace {

// The range at its lowest setting means no limit: a floor far below any audible reduction.
constexpr double range_setting_min_db = -40.0;
constexpr double unlimited_range_db = -400.0;

constexpr double smoother_ms = 50.0;

// The saturator: z -> sign(z) (1 - 1 / t(z)) with t a polynomial in |z| that makes the curve start
// with slope 1 and bend smoothly to 1.
constexpr double shaper_c3 = 0.58576695;
constexpr double shaper_c4 = 0.55442112;
constexpr double shaper_c7 = 0.057481508;
// The DC blocker after it, a pole at 0.99988487 whatever the rate.
constexpr double dc_pole = 0.99988487;
// Below -400 dB the blocker's decaying output is 0, long before it could become subnormal.
constexpr double dc_floor = 1e-20;

double one_pole_ms(double sample_rate, double milliseconds) noexcept
{
    return std::exp(-1000.0 / (sample_rate * milliseconds));
}

double saturate(double z) noexcept
{
    double const a = std::abs(z);
    double const z2 = z * z;
    double const t = 1.0 + a + z2 + shaper_c3 * a * z2 + shaper_c4 * z2 * z2 + shaper_c7 * a * z2 * z2 * z2;
    double const sign = static_cast<double>((z > 0.0) - (z < 0.0));
    return sign * (1.0 - 1.0 / t);
}

} // namespace

// Quadratic inside the knee, joining the straight line of slope 1 - 1/ratio above it; never below
// the range.
double track_comp::curve::gain_db(double level_db) const noexcept
{
    double gr;
    if (knee_db > 0.0 && knee_low_db < level_db && level_db < knee_high_db)
        gr = slope * 0.5 * (level_db - knee_low_db) * (knee_low_db - level_db) / knee_db;
    else
        gr = std::min(0.0, (threshold_db - level_db) * slope);
    return std::max(gr, range_db);
}

void track_comp::reset(plugin_context& context) noexcept
{
    *this = track_comp{};
    sample_rate_ = static_cast<double>(context.get_sample_rate());
    smoother_coefficient_ = one_pole_ms(sample_rate_, smoother_ms);
    attack_coefficient_ = one_pole_ms(sample_rate_, attack_ms_);
    release_coefficient_ = one_pole_ms(sample_rate_, release_ms_);
    highpass_.tune(sidechain_hz_, sample_rate_);
    update_curve();
    update_makeup();
}

void track_comp::update_curve() noexcept
{
    curve_.threshold_db = threshold_db_;
    curve_.slope = 1.0 - 1.0 / ratio_;
    curve_.knee_db = knee_db_;
    curve_.knee_low_db = threshold_db_ - knee_db_ * 0.5;
    curve_.knee_high_db = threshold_db_ + knee_db_ * 0.5;
    bool const unlimited = std::abs(range_setting_db_ - range_setting_min_db) < 1e-5;
    curve_.range_db = unlimited ? unlimited_range_db : range_setting_db_;
}

// Automatic make-up: 0.4 of what the curve takes at 0 dBFS.
void track_comp::update_makeup() noexcept
{
    makeup_ = db_to_gain_exp2(std::abs(0.4 * (threshold_db_ + std::abs(threshold_db_) / ratio_)));
}

void track_comp::set_threshold(double db) noexcept
{
    if (store_if_changed(threshold_db_, db)) {
        update_curve();
        update_makeup();
    }
}

void track_comp::set_ratio(double ratio) noexcept
{
    if (store_if_changed(ratio_, ratio)) {
        update_curve();
        update_makeup();
    }
}

void track_comp::set_attack(double milliseconds) noexcept
{
    if (store_if_changed(attack_ms_, milliseconds))
        attack_coefficient_ = one_pole_ms(sample_rate_, attack_ms_);
}

void track_comp::set_release(double milliseconds) noexcept
{
    if (store_if_changed(release_ms_, milliseconds))
        release_coefficient_ = one_pole_ms(sample_rate_, release_ms_);
}

void track_comp::set_knee(double db) noexcept
{
    if (store_if_changed(knee_db_, db))
        update_curve();
}

void track_comp::set_range(double db) noexcept
{
    if (store_if_changed(range_setting_db_, db))
        update_curve();
}

void track_comp::set_sidechain_frequency(double hz) noexcept
{
    if (store_if_changed(sidechain_hz_, hz))
        highpass_.tune(sidechain_hz_, sample_rate_);
}

void track_comp::set_feedback(double percent) noexcept
{
    if (store_if_changed(feedback_percent_, percent))
        feedback_ = feedback_percent_ * 0.01;
}

void track_comp::set_window(double milliseconds) noexcept
{
    if (store_if_changed(window_ms_, milliseconds))
        window_coefficient_ = window_ms_ != 0.0 ? one_pole_ms(sample_rate_, window_ms_) : 0.0;
}

void track_comp::set_input_gain(double db) noexcept
{
    if (store_if_changed(input_gain_db_, db))
        input_gain_ = db_to_gain_exp2(input_gain_db_);
}

void track_comp::set_trim(double db) noexcept
{
    if (store_if_changed(trim_db_, db))
        trim_ = db_to_gain_exp2(trim_db_);
}

void track_comp::set_saturation(double percent) noexcept
{
    if (store_if_changed(saturation_percent_, percent))
        saturation_ = saturation_percent_ * 0.01;
}

void track_comp::set_link(double percent) noexcept
{
    if (store_if_changed(link_percent_, percent))
        link_ = link_percent_ * 0.01;
}

void track_comp::set_autogain(int index) noexcept
{
    store_if_changed(autogain_index_, index);
}

void track_comp::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    float const* in[2] = {ins[0], ins[1]};
    float* out[2] = {outs[0], outs[1]};
    // "On" is index 0; any other index, "Off" and past it, applies none.
    double const makeup = autogain_index_ == 0 ? makeup_ : 1.0;
    bool const windowed = window_coefficient_ > 0.0;
    bool const window_memory = std::abs(window_coefficient_) >= 1e-5;
    bool const smoothing = std::abs(smoother_coefficient_) >= 1e-5;
    bool const saturating = saturation_percent_ > 0.0;

    for (unsigned k = 0; k < samples; ++k) {
        double v[2];
        double h[2];
        for (int c = 0; c < 2; ++c) {
            v[c] = static_cast<float>(in[c][k] * input_gain_);
            h[c] = state_[c].key.run(highpass_, v[c]);
        }
        double e[2] = {std::abs(h[0]), std::abs(h[1])};
        if (link_ > 0.0) {
            double const joint = std::sqrt(h[0] * h[0] + h[1] * h[1]);
            e[0] = (1.0 - link_) * e[0] + link_ * joint;
            e[1] = (1.0 - link_) * e[1] + link_ * joint;
        }

        double y[2];
        double gain[2];
        for (int c = 0; c < 2; ++c) {
            auto& s = state_[c];
            // 0 % detects the high-passed input, 100 % the input times the previous sample's gain.
            double u = e[c] * (1.0 + feedback_ * (s.last_gain - 1.0));
            if (windowed) {
                double const u2 = u * u;
                s.mean_square = window_memory ? u2 + window_coefficient_ * (s.mean_square - u2) : u2;
                u = std::sqrt(s.mean_square);
            }
            double const level = db_per_neper * std::log(std::max(std::abs(u), level_floor));
            double const a = level > s.envelope_db ? attack_coefficient_ : release_coefficient_;
            s.envelope_db = level + a * (s.envelope_db - level);
            double const g_db = curve_.gain_db(s.envelope_db);
            gain[c] = g_db != 0.0 ? db_to_gain_exp2(g_db) : 1.0;
            s.last_gain = gain[c];
            y[c] = static_cast<float>(v[c] * makeup * gain[c]);
        }

        for (int c = 0; c < 2; ++c) {
            auto& s = state_[c];
            s.smoothed_gain = smoothing ? gain[c] + smoother_coefficient_ * (s.smoothed_gain - gain[c]) : gain[c];
        }

        if (saturating) {
            for (int c = 0; c < 2; ++c) {
                auto& s = state_[c];
                // The drive rises from 1 towards 2 as the smoothed gain falls.
                double const z = (2.0 - s.smoothed_gain) * y[c];
                double const w = saturation_ * saturate(z) + (1.0 - saturation_) * y[c];
                double o = dc_pole * s.dc_out - s.dc_in + w;
                if (std::abs(o) < dc_floor)
                    o = 0.0;
                s.dc_in = w;
                s.dc_out = o;
                y[c] = static_cast<float>(o);
            }
        }

        for (int c = 0; c < 2; ++c)
            out[c][k] = static_cast<float>(y[c] * trim_);
    }
}

} // namespace qelm::vindrel
