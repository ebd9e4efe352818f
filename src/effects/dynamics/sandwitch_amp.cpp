#include "effects/dynamics/sandwitch_amp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <numbers>

namespace qelm::quennick {

namespace {

// 20 / ln(10) folded into exp2: 10^(x/20) = 2^(x × log2(10) / 20), and 10^(x/40) likewise.
constexpr double db_to_exp2 = 0.16609640474436813;
constexpr double half_db_to_exp2 = 0.08304820237218406;
// ln 2 / 2: the bandwidth-in-octaves term of the peaking filter's α.
constexpr double half_ln2 = 0.34657359027997264;
// A setting closer than this to its target does not move.
constexpr double still = 0.00001;
// Offset on every input sample, so that the filters and the clipper never run on exact zeros.
constexpr float input_offset = 1e-15f;
// The peaking filter's centre stays below 0.45 of the rate: at ω = π the bandwidth term divides by
// sin ω = 0, which only a host rate under 9 kHz could reach.
constexpr double highest_centre = 0.45;

// tanh as (e^2u − 1) / (e^2u + 1), held at ±1 beyond ±20.
double clipped_tanh(double u) noexcept
{
    if (u >= 20.0)
        return 1.0;
    if (u <= -20.0)
        return -1.0;
    double const e = std::exp(2.0 * u);
    return (e - 1.0) / (e + 1.0);
}

double sinh_of(double x) noexcept
{
    return (std::exp(x) - std::exp(-x)) * 0.5;
}

} // namespace

void sandwitch_amp::reset(plugin_context& context)
{
    sample_rate_ = static_cast<double>(context.get_sample_rate());
    pre_[0] = pre_[1] = post_[0] = post_[1] = {};
    auto settle = [](glide& g, double value) { g = {value, 0.0, value}; };
    settle(limit, -12.0);
    settle(asymmetry, 0.0);
    settle(output, 0.0);
    settle(width, 0.5);
    settle(filter_freq, 900.0);
    settle(filter_gain, 20.0);
    settle(bandwidth, 2.0);
    settle(secondary, 0.0);
    limit_gain_ = output_gain_ = width_ = secondary_gain_ = 1.0;
    asymmetry_ = tanh_asymmetry_ = 0.0;
    b0_ = a0_ = 1.0;
    b1_ = b2_ = a1_ = a2_ = 0.0;
    update_coefficients();
}

void sandwitch_amp::update_coefficients() noexcept
{
    limit_gain_ = std::exp2(limit.current * db_to_exp2);
    asymmetry_ = asymmetry.current;
    tanh_asymmetry_ = clipped_tanh(asymmetry_);
    output_gain_ = std::exp2(output.current * db_to_exp2);
    secondary_gain_ = std::exp2(secondary.current * db_to_exp2);
    width_ = width.current;

    // Peaking boost (RBJ form with the bandwidth in octaves); the post filter uses the same six
    // coefficients with numerator and denominator exchanged.
    double const fs = sample_rate_ > 0.0 ? sample_rate_ : 44100.0;
    double const centre = std::min(filter_freq.current, highest_centre * fs);
    double const w = 2.0 * std::numbers::pi * centre / fs;
    double const sin_w = std::sin(w);
    double const alpha = sin_w * sinh_of(half_ln2 * bandwidth.current * w / sin_w);
    double const a = std::exp2(filter_gain.current * half_db_to_exp2);
    double const cos_term = -2.0 * std::cos(w);
    b0_ = 1.0 + alpha * a;
    b1_ = cos_term;
    b2_ = 1.0 - alpha * a;
    a0_ = 1.0 + alpha / a;
    a1_ = cos_term;
    a2_ = 1.0 - alpha / a;
}

double sandwitch_amp::tail_seconds() const noexcept
{
    double const fs = sample_rate_ > 0.0 ? sample_rate_ : 44100.0;
    return biquad_tail_seconds(a1_ / a0_, a2_ / a0_, fs) + biquad_tail_seconds(b1_ / b0_, b2_ / b0_, fs);
}

void sandwitch_amp::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    juce::ScopedNoDenormals no_denormals;

    glide* const all[] = {&limit, &asymmetry, &output, &width, &filter_freq, &filter_gain, &bandwidth, &secondary};
    bool moving = false;
    double const n = static_cast<double>(samples);
    for (glide* g : all) {
        double const difference = g->target - g->current;
        if (std::abs(difference) >= still) {
            g->step = difference / n;
            moving = true;
        } else {
            g->step = 0.0;
        }
    }

    float const* in[2] = {ins[0], ins[1]};
    float* out[2] = {outs[0], outs[1]};
    for (unsigned i = 0; i < samples; ++i) {
        double x[2];
        for (int c = 0; c < 2; ++c)
            x[c] = static_cast<double>(in[c][i] + input_offset);

        if (moving) {
            for (glide* g : all)
                g->current += g->step;
            update_coefficients();
        }

        double y[2];
        for (int c = 0; c < 2; ++c) {
            auto& s = pre_[c];
            y[c] = (b0_ * x[c] + b1_ * s.x1 + b2_ * s.x2 - a1_ * s.y1 - a2_ * s.y2) / a0_;
            s.x2 = s.x1;
            s.x1 = x[c];
            s.y2 = s.y1;
            s.y1 = y[c];
        }

        double const mid = (y[1] + y[0]) / 2.0;
        double const side = (y[1] - y[0]) / 2.0 / width_;
        auto clip = [this](double v) {
            return limit_gain_ * (clipped_tanh(v / limit_gain_ - asymmetry_) + tanh_asymmetry_);
        };
        double const lower = clip(mid - side);
        double const upper = clip(mid + side);
        double const mid2 = (upper + lower) / 2.0;
        double const side2 = width_ * (upper - lower) / 2.0;
        double const z[2] = {mid2 - side2, mid2 + side2};

        for (int c = 0; c < 2; ++c) {
            auto& s = post_[c];
            double const v = (a0_ * z[c] + a1_ * s.x1 + a2_ * s.x2 - b1_ * s.y1 - b2_ * s.y2) / b0_;
            s.x2 = s.x1;
            s.x1 = z[c];
            s.y2 = s.y1;
            s.y1 = v;
            out[c][i] = static_cast<float>(output_gain_ * v);
        }
    }
}

} // namespace qelm::quennick
