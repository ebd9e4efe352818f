#include "effects/modulation/stereo_tilt.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qelm::morvath {

namespace {

constexpr double octave_constant = 8.656170245333781; // 6 / ln 2: exp(t / this) = 2^(t / 6)
// Keeps the outputs off the subnormal range whatever the filter states decay to.
constexpr double output_offset = 1e-30;

} // namespace

double stereo_tilt::crossover_hz(float setting) noexcept
{
    // 20 Hz at 0 (20.46 before truncation), 639 Hz at 50, 20000 Hz at 100.
    return std::trunc(8.17742 * std::exp(static_cast<double>(setting) * 0.06884912476174107 + 0.9172010659083096));
}

void stereo_tilt::reset(plugin_context& context) noexcept
{
    rate_term_ = 3.0 * static_cast<double>(context.get_sample_rate());
    lowpass_[0] = lowpass_[1] = 0.0;
    update_coefficients();
}

void stereo_tilt::update_coefficients() noexcept
{
    double const t = tilt;
    double const down = std::exp(-t / octave_constant) - 1.0; // 2^(-t/6) - 1
    double const up = std::exp(t / octave_constant) - 1.0;    // 2^(t/6) - 1
    // A positive tilt cuts the highs on the left and the lows on the right.
    high_offset_[0] = down;
    low_offset_[0] = up;
    high_offset_[1] = up;
    low_offset_[1] = down;
    scale_ = std::exp(-std::abs(t) / octave_constant);

    double const b = static_cast<double>(balance) * 0.01;
    gain_[0] = std::min(1.0 - b, 1.0);
    gain_[1] = std::min(1.0 + b, 1.0);

    double const w = 2.0 * std::numbers::pi * crossover_hz(frequency);
    input_gain_ = 2.0 * w / (w + rate_term_);
    feedback_ = (rate_term_ - w) / (w + rate_term_);
}

void stereo_tilt::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    for (unsigned i = 0; i < samples; ++i) {
        for (int c = 0; c < 2; ++c) {
            double const x = ins[c][i];
            double& y = lowpass_[c];
            y = feedback_ * y + input_gain_ * x;
            outs[c][i] = static_cast<float>(gain_[c] * scale_ * (x + high_offset_[c] * (x - y) + low_offset_[c] * y)
                                            + output_offset);
        }
    }
}

} // namespace qelm::morvath
