#include "effects/dragonfly/plate.h"

#include "effects/dragonfly/fv3/nrevb.h"
#include "effects/dragonfly/prime_lines.h"
#include "effects/dragonfly/tail_filters.h"
#include "effects/effect_tail.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qelm::dragonfly {

namespace {

using simple_core = fv3::nrev_f;
using nested_core = fv3::nrevb_f;
namespace gain = circle_gain;

} // namespace

double plate_pole_radius(bool nested, float damp_low, float damp_high, double rate) noexcept
{
    if (!(rate > 0.0) || !(damp_high >= damp_low))
        return 1.0;
    double const k = rate * static_cast<double>(simple_core::reference_scale);
    // The right chain's lines are the left's stretched by 13 reference samples.
    auto const line = [&](long reference) { return prime_line_samples(static_cast<double>(reference + 13) * k); };

    // The DC cuts, the input's one-pole, the middle of each chain (a one-pole around the damping
    // low-pass) and the comb's damping all ring at their poles. The damping gains the most off the
    // circle with the most of its input (its highest corner) and its pole nearest the circle (its
    // lowest).
    double const cut = dc_cut_pole(simple_core::default_dccutfreq, rate);
    double const damp_b = damping_lowpass(damp_high, rate).b;
    double const damp_pole = damping_lowpass(damp_low, rate).pole;
    double const keep = simple_core::default_damp2;
    double const take = 1.0 - keep;
    double const input_pole = (nested ? 1.0 : 0.05) * static_cast<double>(simple_core::default_damp3);
    double const comb_damp = nested ? nested_core::default_damp : simple_core::default_damp;
    auto const middle = [&](double r) { return keep * gain::section(damp_b, 0.0, -damp_pole, 0.0, 1.0, r) / r; };
    double slowest = std::max({std::abs(cut), std::abs(damp_pole), input_pole, comb_damp,
                               gain::slowest_radius(middle)});

    double const g = nested ? nested_core::default_feedback : simple_core::default_feedback;
    if (!nested) {
        // "Simple": its chains' all-passes in series, the longest the slowest.
        return std::max(slowest, std::pow(g, 1.0 / line(simple_core::allpassCo[0])));
    }
    // "Nested": each output goes back into its chain a sample later, round all its all-passes, the
    // middle's one-pole and the DC cut.
    long const chain[] = {simple_core::allpassCo[0], simple_core::allpassCo[1], simple_core::allpassCo[2],
                          nested_core::allpassCo2[0], nested_core::allpassCo2[1], nested_core::allpassCo2[2],
                          simple_core::allpassCo[3], std::max(simple_core::allpassCo[5], simple_core::allpassCo[6])};
    double chain_samples[std::size(chain)];
    for (std::size_t i = 0; i < std::size(chain); ++i)
        chain_samples[i] = line(chain[i]);
    auto const loop = [&](double r) {
        double const log_r = std::log(r);
        double through = nested_core::default_output_feedback / r;
        for (double n : chain_samples)
            through *= gain::lossy_allpass(1.0, g, std::exp(-n * log_r));
        double const mid = middle(r);
        double const damped = mid < 1.0 ? take * gain::section(damp_b, 0.0, -damp_pole, 0.0, 1.0, r) / (1.0 - mid)
                                        : endless_tail;
        return through * damped * gain::section(-1.0, 0.0, -cut, 0.0, 2.0 / (1.0 + std::abs(cut)), r);
    };
    return std::max(slowest, gain::slowest_radius(loop));
}

double plate::tail_seconds() const noexcept
{
    double const onset = predelay_ms_ * 0.001 + input_diffusion_seconds;
    if (algorithm_ == tank)
        return capped_tail(decay_tail_seconds(decay_seconds_ * tank_decay_stretch, onset)
                           + loop_tail_seconds(tank_allpass_seconds, tank_diffusion));
    bool const nested = algorithm_ != 0.0f;
    // Found for corners a few percent either way, so that a corner that moves every block finds it
    // anew only every few dozen blocks.
    if (nested != cached_nested_ || !(cached_damp_low_ <= damp_hz_ && damp_hz_ <= cached_damp_high_) ||
        rate_ != cached_rate_) {
        constexpr float damp_margin = 1.05f;
        cached_nested_ = nested;
        cached_damp_low_ = std::min(damp_hz_ / damp_margin, damp_hz_ * damp_margin);
        cached_damp_high_ = std::max(damp_hz_ / damp_margin, damp_hz_ * damp_margin);
        cached_rate_ = rate_;
        cached_radius_ = plate_pole_radius(nested, cached_damp_low_, cached_damp_high_, rate_);
    }
    // The combs fall in the set time, all alike; the chains behind them at their own poles.
    return capped_tail(onset + std::max(decay_tail_seconds(decay_seconds_), radius_tail_seconds(cached_radius_, rate_)));
}

} // namespace qelm::dragonfly
