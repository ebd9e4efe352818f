#pragma once

// What the pitch shifter tests measure: the frequency of the strongest component of a signal, found
// by scanning a Hann-windowed spectrum coarsely and then finely around the best bin.

#include "support/distortion_rig.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace pitch_kit {

inline std::vector<float> noise(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x)
        v = unit(random);
    return x;
}

// Runs an effect (no delivery) in blocks of `block` frames with the mixer's eight outputs, every output
// frame set to NaN first so that one the effect leaves unwritten shows.
template <class Effect>
distortion_rig::stereo run_unwritten_shown(Effect& fx, std::vector<float> const& l, std::vector<float> const& r,
                                           unsigned block)
{
    distortion_rig::stereo out{std::vector<float>(l.size(), std::numeric_limits<float>::quiet_NaN()),
                               std::vector<float>(r.size(), std::numeric_limits<float>::quiet_NaN())};
    std::vector<float> spare(block);
    for (std::size_t at = 0; at < l.size(); at += block) {
        auto const n = static_cast<unsigned>(std::min<std::size_t>(block, l.size() - at));
        float* outs[8] = {out.left.data() + at, out.right.data() + at, spare.data(), spare.data(),
                          spare.data(), spare.data(), spare.data(), spare.data()};
        float const* ins[2] = {l.data() + at, r.data() + at};
        fx.process(qelm::xspan<float*>(outs, 8), qelm::xspan<float const*>(ins, 2), n);
    }
    return out;
}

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
