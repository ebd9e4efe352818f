#pragma once

// What the pitch shifter tests measure: the frequency of the strongest component of a signal, found
// by scanning a Hann-windowed spectrum coarsely and then finely around the best bin.

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace pitch_kit {

// Magnitude of the Hann-windowed component at `hz` over `count` samples from `start`.
inline double windowed_magnitude(std::vector<float> const& s, std::size_t start, std::size_t count, double hz,
                                 double rate)
{
    double const w = 2.0 * std::numbers::pi * hz / rate;
    std::complex<double> const step = std::polar(1.0, -w);
    std::complex<double> turn = 1.0;
    std::complex<double> sum{};
    for (std::size_t i = 0; i < count; ++i) {
        double const hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count));
        sum += hann * static_cast<double>(s[start + i]) * turn;
        turn *= step;
    }
    return std::abs(sum);
}

// The frequency in [low, high] Hz where the windowed spectrum of [start, start + count) peaks.
inline double dominant_frequency(std::vector<float> const& s, std::size_t start, std::size_t count, double rate,
                                 double low, double high)
{
    double best = low;
    double best_magnitude = -1.0;
    double const coarse = rate / static_cast<double>(count) / 2.0;
    for (double hz = low; hz <= high; hz += coarse) {
        double const m = windowed_magnitude(s, start, count, hz, rate);
        if (m > best_magnitude) {
            best_magnitude = m;
            best = hz;
        }
    }
    double const fine = coarse / 50.0;
    double refined = best;
    for (double hz = best - coarse; hz <= best + coarse; hz += fine) {
        double const m = windowed_magnitude(s, start, count, hz, rate);
        if (m > best_magnitude) {
            best_magnitude = m;
            refined = hz;
        }
    }
    return refined;
}

} // namespace pitch_kit
