#pragma once

// What the exciter, equaliser and stereo-tool tests share, on top of the channel slot rig
// (support/distortion_rig.h): the steady-state gain of an effect at a frequency, noise, impulses, and the
// responses a filter law gives (a digital section from its coefficients, the analog prototypes of the
// cookbook sections) to compare them with.

#include "support/distortion_rig.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace eq_kit {

using distortion_rig::db;
using distortion_rig::peak;
using distortion_rig::slot_rig;
using distortion_rig::stereo;

// Uniform white noise in ±amplitude, the same for the same seed.
inline std::vector<float> noise(std::size_t n, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-amplitude, amplitude);
    std::vector<float> x(n);
    for (auto& v : x)
        v = unit(random);
    return x;
}

inline std::vector<float> impulse(std::size_t n, float height = 1.0f, std::size_t at = 0)
{
    std::vector<float> x(n, 0.0f);
    x[at] = height;
    return x;
}

// How many samples hold close to a whole number of periods of `hz`, at least `least` of them.
inline std::size_t whole_periods(double hz, double rate, std::size_t least)
{
    double const period = rate / hz;
    double periods = std::ceil(static_cast<double>(least) / period);
    // A few more periods until their length lands within a hundredth of a sample of a whole number.
    for (int more = 0; more < 200; ++more, periods += 1.0)
        if (std::abs(periods * period - std::round(periods * period)) < 0.01)
            break;
    return static_cast<std::size_t>(std::round(periods * period));
}

// Output over input amplitude of a sine at `hz`, measured over about `measure` seconds after `settle`
// seconds; `render` maps an input signal (the same on both inputs) to the output of one channel.
template <class Render>
double gain_at(Render&& render, double hz, double rate, double amplitude = 0.25, double settle = 0.5,
               double measure = 0.5)
{
    auto const skip = static_cast<std::size_t>(settle * rate);
    std::size_t const count = whole_periods(hz, rate, static_cast<std::size_t>(measure * rate));
    std::vector<float> const in = distortion_rig::sine(hz, rate, skip + count, amplitude);
    std::vector<float> const out = render(in);
    return distortion_rig::amplitude_at(out, skip, count, hz, rate)
        / distortion_rig::amplitude_at(in, skip, count, hz, rate);
}

template <class Render>
double gain_db_at(Render&& render, double hz, double rate, double amplitude = 0.25, double settle = 0.5,
                  double measure = 0.5)
{
    return db(gain_at(render, hz, rate, amplitude, settle, measure));
}

// The response of a section (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) at `hz`.
template <class Coefficients>
std::complex<double> section_response(Coefficients const& c, double hz, double rate)
{
    std::complex<double> const z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
    return (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
}

// The analog prototypes behind the cookbook sections, at the analog frequency the bilinear transform
// maps `hz` to for a section designed at `f0`: s = j tan(π f / fs) / tan(π f0 / fs). A = 10^(dB/40).
inline std::complex<double> prototype_s(double hz, double f0, double rate)
{
    return {0.0, std::tan(std::numbers::pi * hz / rate) / std::tan(std::numbers::pi * f0 / rate)};
}

inline std::complex<double> peak_prototype(double hz, double f0, double rate, double q, double db_gain)
{
    double const a = std::pow(10.0, db_gain / 40.0);
    auto const s = prototype_s(hz, f0, rate);
    return (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0);
}

inline std::complex<double> highpass_prototype(double hz, double f0, double rate, double q)
{
    auto const s = prototype_s(hz, f0, rate);
    return s * s / (s * s + s / q + 1.0);
}

inline std::complex<double> low_shelf_prototype(double hz, double f0, double rate, double q, double db_gain)
{
    double const a = std::pow(10.0, db_gain / 40.0);
    auto const s = prototype_s(hz, f0, rate);
    return a * (s * s + s * (std::sqrt(a) / q) + a) / (a * s * s + s * (std::sqrt(a) / q) + 1.0);
}

inline std::complex<double> high_shelf_prototype(double hz, double f0, double rate, double q, double db_gain)
{
    double const a = std::pow(10.0, db_gain / 40.0);
    auto const s = prototype_s(hz, f0, rate);
    return a * (a * s * s + s * (std::sqrt(a) / q) + 1.0) / (s * s + s * (std::sqrt(a) / q) + a);
}

// The largest pole radius of a second-order section: below 1 when it is stable.
template <class Coefficients>
double pole_radius(Coefficients const& c)
{
    std::complex<double> const root = std::sqrt(std::complex<double>(c.a1 * c.a1 - 4.0 * c.a2));
    return std::max(std::abs((-c.a1 + root) / 2.0), std::abs((-c.a1 - root) / 2.0));
}

} // namespace eq_kit
