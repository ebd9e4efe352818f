#pragma once

// What the equaliser and filter tests share: seeded noise, and the steady-state complex gain of an
// effect in a channel slot at one frequency.

#include "support/distortion_rig.h"

#include <array>
#include <complex>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace filter_test_kit {

inline std::vector<float> noise(std::size_t n, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-amplitude, amplitude);
    std::vector<float> x(n);
    for (auto& v : x)
        v = unit(random);
    return x;
}

// Each channel's complex gain at `hz`: a sine of `amplitude` settles for `settle_seconds`, then the
// output over a tenth of a second (a whole number of periods for multiples of 10 Hz) is taken against
// the input as it was handed over (in float).
template <int Type>
std::array<std::complex<double>, 2> steady_response(distortion_rig::slot_rig<Type>& rig, double hz, double amplitude,
                                                    double rate, double settle_seconds)
{
    using cplx = std::complex<double>;
    std::size_t const settle = static_cast<std::size_t>(rate * settle_seconds);
    std::size_t const window = static_cast<std::size_t>(rate / 10.0);
    auto const in = distortion_rig::sine(hz, rate, settle + window, amplitude);
    auto const out = rig.render(in);
    cplx x{}, y[2]{};
    for (std::size_t i = settle; i < settle + window; ++i) {
        cplx const w = std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate);
        x += static_cast<double>(in[i]) * w;
        y[0] += static_cast<double>(out.left[i]) * w;
        y[1] += static_cast<double>(out.right[i]) * w;
    }
    return {y[0] / x, y[1] / x};
}

} // namespace filter_test_kit
