/*
 * Turns the settings into split coefficients and shaper values once per change, then uses only
 * those for each sample. reset() has to come first, since it stores the context whose sample rate
 * update() reads. A setting written directly has no effect on the sound until update() runs.
 * process() carries nothing between samples but one filter state per channel.
 */
#include "effects/eq/exciter_4x4.h"

#include <algorithm>
#include <cmath>

namespace qelm::brandoke {

void _4x4::reset(plugin_context& context) noexcept
{
    context_ = &context;
    low_mid_hz = 240.0;
    mid_high_hz = 2400.0;
    std::fill(std::begin(drive), std::end(drive), 0.0);
    std::fill(std::begin(gain_db), std::end(gain_db), 0.0);
    state_[0] = state_[1] = {};
    update();
}

void _4x4::update() noexcept
{
    auto const rate = static_cast<double>(context_->get_sample_rate());
    // Capping at the rate keeps t at or below 1; 240 Hz at 48 kHz gives 0.005.
    t_low_mid_ = std::min(rate, low_mid_hz) / rate;
    // With the upper split held at or above the lower, crossed settings leave an empty mid band.
    t_mid_high_ = std::max(std::min(rate, mid_high_hz) / rate, t_low_mid_);
    for (int b = 0; b < 3; ++b) {
        double const d = drive[b];
        double const k = convert::db_to_gain_unfloored(gain_db[b]);
        auto& s = shapers_[b];
        s.scale = 0.005 * d;
        // Dividing by 1 - scale keeps unit input at K: at 50 % drive, 0.75 * 0.667 K + 0.5 K = K.
        s.driven = 0.01 * d * k / (1.0 - s.scale);
        s.clean = (1.0 - 0.01 * d) * k;
    }
}

double _4x4::tail_seconds() const noexcept
{
    bool const flat = std::all_of(std::begin(drive), std::end(drive), [](double d) { return d == 0.0; })
        && gain_db[0] == gain_db[1] && gain_db[1] == gain_db[2];
    if (flat || context_ == nullptr)
        return 0.0;
    double const rate = static_cast<double>(context_->get_sample_rate());
    // s <- x + s (1 - t): the lower split's pole is the slower one.
    return loop_tail_seconds(1.0 / rate, 1.0 - t_low_mid_);
}

// Full drive gives K (2b - b|b|); every drive passes ±1 to ±K.
double _4x4::shape(band_index band, double b) const noexcept
{
    auto const& s = shapers_[band];
    return ((1.0 - std::abs(b * s.scale)) * s.driven + s.clean) * b;
}

float _4x4::run(split_state& s, float in) const noexcept
{
    // Each split state follows s <- x + s (1 - t); its low-pass output is t s.
    double const x = in;
    // The state is an unscaled sum: steady input 1 with t = 0.005 settles at 200, and t s gives 1
    // again.
    s.mid_high = x + s.mid_high * (1.0 - t_mid_high_);
    s.low_mid = x + s.low_mid * (1.0 - t_low_mid_);
    double const below_high = t_mid_high_ * s.mid_high;
    double const below_mid = t_low_mid_ * s.low_mid;
    double const lo = shape(low, below_mid);
    double const md = shape(mid, below_high - below_mid);
    double const hi = shape(high, x - below_high);
    return static_cast<float>(lo + hi + md);
}

void _4x4::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    for (unsigned i = 0; i < samples; ++i) {
        // Both inputs are read before either output is written, so the buffers may be shared.
        float const l = ins[0][i];
        float const r = ins[1][i];
        outs[0][i] = run(state_[0], l);
        outs[1][i] = run(state_[1], r);
    }
}

} // namespace qelm::brandoke
