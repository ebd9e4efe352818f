#pragma once

// Rendering the four bands of a crossover and measuring them: the eight outputs over a whole signal,
// the complex gain of a response at a frequency, and the magnitudes of the Butterworth and
// Linkwitz-Riley laws the splits follow (bilinear images, so the frequency is pre-warped).

#include "platform/xspan.h"
#include "support/dynamics_test_kit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace crossover_kit {

using wave = std::vector<float>;
using dynamics_kit::test_context;

constexpr double pi = std::numbers::pi;

// Band b's left output is channel 2b, its right 2b + 1.
struct bands {
    std::array<wave, 8> channels;

    wave const& left(int band) const { return channels[static_cast<std::size_t>(2 * band)]; }
    wave const& right(int band) const { return channels[static_cast<std::size_t>(2 * band + 1)]; }
    // The four bands added up, per sample, in double.
    std::vector<double> sum(int side) const
    {
        std::vector<double> s(channels[0].size(), 0.0);
        for (int b = 0; b < 4; ++b)
            for (std::size_t i = 0; i < s.size(); ++i)
                s[i] += channels[static_cast<std::size_t>(2 * b + side)][i];
        return s;
    }
};

// Runs the effect over the whole signal in calls of `block` frames; every output is written.
template <class Effect>
bands render(Effect& fx, wave const& l, wave const& r, std::size_t block = 128)
{
    bands out;
    for (auto& c : out.channels)
        c.assign(l.size(), std::nanf(""));
    for (std::size_t at = 0; at < l.size(); at += block) {
        auto const n = static_cast<unsigned>(std::min(block, l.size() - at));
        float* outs[8];
        for (std::size_t c = 0; c < 8; ++c)
            outs[c] = out.channels[c].data() + at;
        float const* ins[2] = {l.data() + at, r.data() + at};
        fx.process(qelm::xspan<float*>(outs, 8), qelm::xspan<float const*>(ins, 2), n);
    }
    return out;
}

// One split's settings as a test gives them: frequency, slope index, spread in percent.
struct split_setting {
    float hz;
    int mode;
    float diff_percent = 0.0f;
};

// A crossover reset at `fs` with the three splits set as the effect host sets them.
template <class Crossover>
std::unique_ptr<Crossover> make(std::array<split_setting, 3> const& s, std::uint32_t fs = 48000)
{
    auto fx = std::make_unique<Crossover>();
    test_context context(fs);
    fx->reset(context);
    for (int k = 0; k < 3; ++k) {
        auto const& v = s[static_cast<std::size_t>(k)];
        fx->set_frequency(k, v.hz);
        fx->set_diff(k, static_cast<float>(static_cast<double>(v.diff_percent) * 0.002));
        fx->set_mode(k, v.mode);
    }
    return fx;
}

inline wave impulse(std::size_t n, std::size_t at = 0)
{
    wave x(n, 0.0f);
    x[at] = 1.0f;
    return x;
}

inline wave sine(double hz, double rate, std::size_t n, double amplitude = 0.5)
{
    wave x(n);
    for (std::size_t k = 0; k < n; ++k)
        x[k] = static_cast<float>(amplitude * std::sin(2.0 * pi * hz * static_cast<double>(k) / rate));
    return x;
}

inline wave noise(std::size_t n, unsigned seed, double amplitude = 0.5)
{
    wave x(n);
    unsigned s = seed * 2654435761u + 1u;
    for (auto& v : x) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<float>(amplitude * (static_cast<double>(s >> 8) / 8388608.0 - 1.0));
    }
    return x;
}

// The frequency response of an impulse response at `hz` (a plain DFT term).
template <class Samples>
std::complex<double> response_at(Samples const& h, double hz, double rate)
{
    std::complex<double> sum{};
    double const w = -2.0 * pi * hz / rate;
    for (std::size_t n = 0; n < h.size(); ++n)
        sum += static_cast<double>(h[n]) * std::polar(1.0, w * static_cast<double>(n));
    return sum;
}

// The steady level of a sine of `hz` in y over [from, from + length), relative to amplitude `a`, in dB:
// the DFT term over a whole number of periods when `length` holds them, else over the window.
template <class Samples>
double level_db(Samples const& y, double hz, double rate, std::size_t from, std::size_t length, double a)
{
    std::complex<double> sum{};
    double const w = -2.0 * pi * hz / rate;
    for (std::size_t n = from; n < from + length; ++n)
        sum += static_cast<double>(y[n]) * std::polar(1.0, w * static_cast<double>(n));
    return 20.0 * std::log10(2.0 * std::abs(sum) / static_cast<double>(length) / a);
}

// A corner's frequency relative to the corner after the bilinear pre-warp: tan(pi f / fs) / tan(pi fc / fs).
inline double warped_ratio(double hz, double corner, double rate)
{
    return std::tan(pi * hz / rate) / std::tan(pi * corner / rate);
}

// |Butterworth low-pass of order n|^2 and its complement's at ratio w: 1 / (1 + w^2n) and w^2n / (1 + w^2n).
inline double butterworth_power(double w, int n)
{
    return 1.0 / (1.0 + std::pow(w, 2 * n));
}
inline double butterworth_high_power(double w, int n)
{
    double const p = std::pow(w, 2 * n);
    return p / (1.0 + p);
}

inline double db(double gain)
{
    return 20.0 * std::log10(gain);
}

} // namespace crossover_kit
