#pragma once

// What the phaser and chorus tests share on top of the slot rig: note numbers for frequencies, the
// complex amplitude of one component (for gains and phase shifts) and a stereo constant.

#include "support/distortion_rig.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace modulation_kit {

using namespace distortion_rig;

inline float note_of(double hz)
{
    return static_cast<float>(69.0 + 12.0 * std::log2(hz / 440.0));
}

// The component at `hz` over `count` samples from `start`, as amplitude and phase (cosine reference).
inline std::complex<double> component(std::vector<float> const& s, std::size_t start, std::size_t count, double hz,
                                      double rate)
{
    std::complex<double> sum{};
    double const w = 2.0 * std::numbers::pi * hz / rate;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<double>(s[start + i]) * std::polar(1.0, -w * static_cast<double>(start + i));
    return 2.0 * sum / static_cast<double>(count);
}

// A sine whose period is a whole number of samples near `hz`, so that windows of whole periods hold no
// leakage; returns the exact frequency used.
inline double whole_period_hz(double hz, double rate)
{
    return rate / std::round(rate / hz);
}

// The wrapped difference of two phases, in (-pi, pi].
inline double phase_difference(std::complex<double> a, std::complex<double> b)
{
    return std::arg(a / b);
}

} // namespace modulation_kit
