#include "effects/dynamics/nonlinear.h"

#include "effects/eq/filter_sections.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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
using pair_lanes = lanes<double, 2>; // lane 0 left, lane 1 right
typedef std::int64_t pair_bits __attribute__((vector_size(16)));

pair_lanes stable_poles(pair_lanes moved, pair_lanes resting) noexcept
{
    pair_lanes const magnitude = std::bit_cast<pair_lanes>(std::bit_cast<pair_bits>(moved) & 0x7fffffffffffffff);
    return magnitude < 1.0 ? moved : resting;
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
    random_.init_genrand(context.random_seed());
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

double nonlinear::tail_seconds() const noexcept
{
    constexpr double two_pi = 2.0 * std::numbers::pi;
    return one_pole_tail_seconds(omega_30 / two_pi) + one_pole_tail_seconds(omega_300 / two_pi);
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
    double targets[2];
    random_.uniform_doubles(targets, 2);
    pair_lanes const m_old{m1_, m2_};
    pair_lanes const m_new{depth_ * level * (2.0 * targets[0] - 1.0), depth_ * level * (2.0 * targets[1] - 1.0)};
    m1_ = m_new[0];
    m2_ = m_new[1];
    double const n = static_cast<double>(samples);

    // Both sides as lanes; each takes the two modulation values the other way round from the other.
    pair_lanes noise{noise_.l, noise_.r};
    pair_lanes w1{w1_.l, w1_.r};
    pair_lanes w2{w2_.l, w2_.r};
    pair_lanes shelf{shelf_.l, shelf_.r};
    pair_lanes highpass{highpass_.l, highpass_.r};
    pair_lanes const b300 = broadcast<pair_lanes>(b300_);
    pair_lanes const b30 = broadcast<pair_lanes>(b30_);

    constexpr unsigned chunk = 64;
    for (unsigned start = 0; start < samples; start += chunk) {
        unsigned const count = std::min(chunk, samples - start);
        // Two draws every sample, used or not, so the stream advances the same way for any signal.
        double draws[2 * chunk];
        random_.uniform_doubles(draws, 2 * count);
        for (unsigned k = 0; k < count; ++k) {
            unsigned const i = start + k;
            double const step = static_cast<double>(i + 1);
            pair_lanes const m = m_old + step * (m_new - m_old) / n;
            pair_lanes const crossed{m[1], m[0]};

            float const xl = ins[0][i];
            float const xr = ins[1][i];
            pair_lanes w{xl, xr};
            if (xl != 0.0f && xr != 0.0f) {
                pair_lanes const uv{draws[2 * k], draws[2 * k + 1]};
                noise = b2000_ * noise + one_minus_b2000_ * noise_amplitude_ * (2.0 * uv - 1.0);
                pair_lanes const phase = theta_ * (w + noise);
                w = (inverse_sin_theta_ + 5.0 * m) * pair_lanes{std::sin(phase[0]), std::sin(phase[1])};
            }

            pair_lanes const d = (tap_now - m) * w + (tap_past + crossed) * (w1 + w2);
            w2 = w1;
            w1 = w;

            shelf = stable_poles(b300 + 0.05 * crossed, b300) * shelf + (one_minus_b300_ - 0.05 * m) * d;
            pair_lanes const b = d + 0.25 * shelf;
            highpass = stable_poles(b30 - 0.005 * crossed, b30) * highpass + (one_minus_b30_ + 0.005 * m) * b;

            // The final gain of -1, written as H - B: the same value, and +0 rather than -0 for silence.
            pair_lanes const y = highpass - b;
            outs[0][i] = static_cast<float>(y[0]);
            outs[1][i] = static_cast<float>(y[1]);
        }
    }

    last_input_ = {ins[0][samples - 1], ins[1][samples - 1]};
    noise_ = {noise[0], noise[1]};
    w1_ = {w1[0], w1[1]};
    w2_ = {w2[0], w2[1]};
    shelf_ = {shelf[0], shelf[1]};
    highpass_ = {highpass[0], highpass[1]};
}

} // namespace qelm::morvath
