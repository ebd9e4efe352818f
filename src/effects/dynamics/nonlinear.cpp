#include "effects/dynamics/nonlinear.h"

#include "dsp/random_source.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qelm::morvath {

namespace {

// 2π × 30, 2π × 300 and 2π × 2000: the corners of the high-pass, the shelf and the noise filter.
constexpr double omega_30 = 188.4955592153876;
constexpr double omega_300 = 1884.9555921538758;
constexpr double omega_2000 = 12566.370614359173;

// The three-tap filter: 0.121 now, -0.56 on each of the two previous samples (gain -0.999 at DC, which
// the final gain of -1 turns back).
constexpr double tap_now = 0.121;
constexpr double tap_past = -0.56;

// The wobble moves a slow pole by a fixed amount while its distance from 1 shrinks with the rate: from
// about 113 kHz a loud signal at full fluctuation can push it onto or past the unit circle, where the
// filter would grow without bound. Only there does the pole keep its resting value; wherever the moved
// pole is stable it acts unchanged.
inline double stable_pole(double moved, double resting) noexcept
{
    return std::abs(moved) < 1.0 ? moved : resting;
}

} // namespace

void nonlinear::reset(plugin_context& context)
{
    saturation = 30.0;
    fluctuation = 50.0;
    noise_floor = 16.0;
    sample_rate_ = static_cast<double>(context.get_sample_rate());
    w1_ = w2_ = highpass_ = shelf_ = noise_ = last_input_ = {};
    m1_ = m2_ = 0.0;
    recompute_poles();
    context.set_delay_compensation(latency_samples);
    recompute();
}

void nonlinear::recompute_poles() noexcept
{
    double const fs = sample_rate_ > 0.0 ? sample_rate_ : 44100.0;
    b30_ = std::exp(-omega_30 / fs);
    one_minus_b30_ = 1.0 - b30_;
    b300_ = std::exp(-omega_300 / fs);
    one_minus_b300_ = 1.0 - b300_;
    b2000_ = std::exp(-omega_2000 / fs);
    one_minus_b2000_ = 1.0 - b2000_;
}

void nonlinear::recompute() noexcept
{
    // 0 % puts the sine's working range at 0.001π (all but linear); 100 % at 0.501π, where ±1 maps to ±1.
    theta_ = (saturation * 0.005 + 0.001) * std::numbers::pi;
    inverse_sin_theta_ = 1.0 / std::sin(theta_);
    depth_ = fluctuation * 0.0033333333333333335;
    noise_amplitude_ = std::exp2(-noise_floor);
}

void nonlinear::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    if (samples == 0)
        return;
    juce::ScopedNoDenormals no_denormals;

    // The wobble of this block: two random targets scaled by the level where the last block ended,
    // reached by a straight line from the last block's targets.
    double const level = 0.5 * (last_input_.l + last_input_.r);
    double const r1 = global_rng::next_double();
    double const r2 = global_rng::next_double();
    double const m1_old = m1_;
    double const m2_old = m2_;
    double const m1_new = depth_ * level * (2.0 * r1 - 1.0);
    double const m2_new = depth_ * level * (2.0 * r2 - 1.0);
    m1_ = m1_new;
    m2_ = m2_new;
    double const n = static_cast<double>(samples);

    float const* in_l = ins[0];
    float const* in_r = ins[1];
    float* out_l = outs[0];
    float* out_r = outs[1];

    for (unsigned i = 0; i < samples; ++i) {
        double const step = static_cast<double>(i + 1);
        double const m1 = m1_old + step * (m1_new - m1_old) / n;
        double const m2 = m2_old + step * (m2_new - m2_old) / n;

        double const xl = in_l[i];
        double const xr = in_r[i];
        last_input_ = {xl, xr};

        // Two draws every sample, used or not, so the shared source advances the same way for any signal.
        double const u = global_rng::next_double();
        double const v = global_rng::next_double();

        double wl = xl;
        double wr = xr;
        if (xl != 0.0 && xr != 0.0) {
            noise_.l = b2000_ * noise_.l + one_minus_b2000_ * noise_amplitude_ * (2.0 * u - 1.0);
            noise_.r = b2000_ * noise_.r + one_minus_b2000_ * noise_amplitude_ * (2.0 * v - 1.0);
            wl = (inverse_sin_theta_ + 5.0 * m1) * std::sin(theta_ * (xl + noise_.l));
            wr = (inverse_sin_theta_ + 5.0 * m2) * std::sin(theta_ * (xr + noise_.r));
        }

        double const dl = (tap_now - m1) * wl + (tap_past + m2) * (w1_.l + w2_.l);
        double const dr = (tap_now - m2) * wr + (tap_past + m1) * (w1_.r + w2_.r);
        w2_ = w1_;
        w1_ = {wl, wr};

        shelf_.l = stable_pole(b300_ + 0.05 * m2, b300_) * shelf_.l + (one_minus_b300_ - 0.05 * m1) * dl;
        shelf_.r = stable_pole(b300_ + 0.05 * m1, b300_) * shelf_.r + (one_minus_b300_ - 0.05 * m2) * dr;
        double const bl = dl + 0.25 * shelf_.l;
        double const br = dr + 0.25 * shelf_.r;

        highpass_.l = stable_pole(b30_ - 0.005 * m2, b30_) * highpass_.l + (one_minus_b30_ + 0.005 * m1) * bl;
        highpass_.r = stable_pole(b30_ - 0.005 * m1, b30_) * highpass_.r + (one_minus_b30_ + 0.005 * m2) * br;

        // The final gain of -1, written as H - B: the same value, and +0 rather than -0 for silence.
        out_l[i] = static_cast<float>(highpass_.l - bl);
        out_r[i] = static_cast<float>(highpass_.r - br);
    }
}

} // namespace qelm::morvath
