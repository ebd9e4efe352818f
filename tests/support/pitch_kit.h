#pragma once

// What the pitch shifter tests measure: the frequency of the strongest component of a signal, found
// by scanning a Hann-windowed spectrum coarsely and then finely around the best bin, where a click
// comes out, and which input frame each output frame carries.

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

// Where a click fed to both channels at frame `click` comes out of a slot rig's left output, rendered
// in blocks of `block`: the strongest frame's distance from the click, and its value.
struct click_response {
    std::ptrdiff_t delay = 0;
    float value = 0.0f;
};

template <class Rig>
click_response click_through(Rig& rig, std::size_t click, std::size_t length, unsigned block)
{
    std::vector<float> in(length, 0.0f);
    in.at(click) = 1.0f;
    auto const out = rig.render(in, in, block);
    std::size_t at = 0;
    for (std::size_t k = 0; k < out.left.size(); ++k)
        if (std::abs(out.left[k]) > std::abs(out.left[at]))
            at = k;
    return {static_cast<std::ptrdiff_t>(at) - static_cast<std::ptrdiff_t>(click), out.left[at]};
}

// A slow circle: left the sine and right the cosine of a phase that turns once every `period` frames, for
// frames `from` to `from + n`. Whatever a shifter makes of the speed, the phase of an output frame tells
// which input frame it carries (up to whole turns), and a mix of two nearby frames tells a frame between.
inline distortion_rig::stereo circle(std::size_t from, std::size_t n, double period)
{
    distortion_rig::stereo s{std::vector<float>(n), std::vector<float>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        double const phase = 2.0 * std::numbers::pi * static_cast<double>(from + i) / period;
        s.left[i] = static_cast<float>(std::sin(phase));
        s.right[i] = static_cast<float>(std::cos(phase));
    }
    return s;
}

// How late the frames of `out` (output frames `from` onwards of a circle of `period`) carry the input on
// average, from 0 to a period, over the frames on the circle (silence has no phase).
inline double delay_on_circle(distortion_rig::stereo const& out, std::size_t from, double period)
{
    double sum = 0.0;
    std::size_t frames = 0;
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        double const l = out.left[i], r = out.right[i];
        if (std::hypot(l, r) < 0.5)
            continue;
        double const carried = std::atan2(l, r) / (2.0 * std::numbers::pi) * period;
        double late = std::fmod(static_cast<double>(from + i) - carried, period);
        if (late < 0.0)
            late += period;
        sum += late;
        ++frames;
    }
    return frames > 0 ? sum / static_cast<double>(frames) : 0.0;
}

// What a library shifter on a fake engine does when the engine's `call` throws, in the reset or (after
// it) in a pitch change or a block: whether the effect went silent, whether the block after was written
// whole with silence, and whether after the next reset it played again, the input `delay` frames late.
// `Rig` holds the effect as `fx` and its context as `context`; its engine throws from the call named by
// its `failing`, none when that is `none`.
struct failure_outcome {
    bool silenced = false;
    bool block_silent = false;
    bool recovered = false;
    bool plays_again = false;
};

template <class Rig, class Call>
failure_outcome fail_then_reset(Call call, Call none, bool in_reset, std::size_t delay)
{
    auto const l = noise(1000, 1);
    auto const r = noise(1000, 2);
    Rig rig;
    auto& fx = rig.fx;
    if (in_reset) {
        fx.engine().failing = call;
        fx.reset(rig.context);
    }
    fx.engine().failing = call;
    fx.semitones = 7.0f;
    fx.apply_pitch();
    auto const failed = run_unwritten_shown(fx, l, r, 128);
    failure_outcome outcome;
    outcome.silenced = fx.silenced();
    outcome.block_silent = true;
    for (std::size_t k = 0; k < l.size(); ++k)
        outcome.block_silent = outcome.block_silent && failed.left[k] == 0.0f && failed.right[k] == 0.0f;

    fx.engine().failing = none;
    fx.reset(rig.context);
    outcome.recovered = !fx.silenced();
    auto const played = run_unwritten_shown(fx, l, r, 128);
    outcome.plays_again = true;
    for (std::size_t k = 0; k < l.size(); ++k)
        outcome.plays_again = outcome.plays_again && played.left[k] == (k < delay ? 0.0f : l[k - delay]) &&
                              played.right[k] == (k < delay ? 0.0f : r[k - delay]);
    return outcome;
}

} // namespace pitch_kit
