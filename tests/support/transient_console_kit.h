#pragma once

// What the transient, clipper, console and colour effect tests share: a context at a chosen rate that
// records latency reports, stereo signals, rendering through an effect in blocks of a chosen size,
// and measurements (gain at a frequency, peak, RMS, the first sample that breaks a rule).

#include "effects/plugin_context.h"
#include "platform/xspan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace fx_kit {

class test_context final : public qelm::plugin_context {
public:
    explicit test_context(std::uint32_t rate = 48000, std::uint32_t max_block = 128) : rate_(rate), max_block_(max_block) {}
    std::uint32_t get_sample_rate() override { return rate_; }
    std::uint32_t get_max_block_samples() override { return max_block_; }
    qelm::play_state get_play_state() override { return {}; }
    void set_delay_compensation(std::uint32_t samples) override { latency = samples; }

    std::uint32_t latency = 0;

private:
    std::uint32_t rate_;
    std::uint32_t max_block_;
};

struct stereo {
    std::vector<float> left;
    std::vector<float> right;

    explicit stereo(std::size_t n = 0) : left(n), right(n) {}
    std::size_t size() const { return left.size(); }
};

inline stereo sine(std::size_t n, double hz, double rate, double amplitude, double right_phase = 0.0)
{
    stereo s(n);
    for (std::size_t i = 0; i < n; ++i) {
        double const w = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        s.left[i] = static_cast<float>(amplitude * std::sin(w));
        s.right[i] = static_cast<float>(amplitude * std::sin(w + right_phase));
    }
    return s;
}

inline stereo constant(std::size_t n, float left, float right)
{
    stereo s(n);
    std::fill(s.left.begin(), s.left.end(), left);
    std::fill(s.right.begin(), s.right.end(), right);
    return s;
}

// Uniform noise in [-amplitude, amplitude], the same for a given seed.
inline stereo noise(std::size_t n, float amplitude, unsigned seed = 7)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    stereo s(n);
    for (std::size_t i = 0; i < n; ++i) {
        s.left[i] = uniform(generator);
        s.right[i] = uniform(generator);
    }
    return s;
}

inline stereo join(stereo a, stereo const& b)
{
    a.left.insert(a.left.end(), b.left.begin(), b.left.end());
    a.right.insert(a.right.end(), b.right.begin(), b.right.end());
    return a;
}

// Runs `input` through the effect in calls of `block` frames (the last one shorter), with two inputs
// and eight outputs as the mixer hands them over.
template <class Effect>
stereo render(Effect& fx, stereo const& input, unsigned block = 128)
{
    stereo out(input.size());
    std::vector<float> spare(static_cast<std::size_t>(block) * 6);
    for (std::size_t at = 0; at < input.size();) {
        auto const n = static_cast<unsigned>(std::min<std::size_t>(block, input.size() - at));
        float* outs[8] = {out.left.data() + at, out.right.data() + at};
        for (int e = 0; e < 6; ++e)
            outs[2 + e] = spare.data() + static_cast<std::size_t>(e) * block;
        float const* ins[2] = {input.left.data() + at, input.right.data() + at};
        fx.process(qelm::xspan<float*>(outs, 8), qelm::xspan<float const*>(ins, 2), n);
        at += n;
    }
    return out;
}

// Runs a channel slot rig (support/distortion_rig.h), which delivers the effect's settings from its
// parameter table before every block of `block` frames.
template <class SlotRig>
stereo render_slot(SlotRig& rig, stereo const& input, unsigned block = 128)
{
    auto out = rig.render(input.left, input.right, block);
    stereo s;
    s.left = std::move(out.left);
    s.right = std::move(out.right);
    return s;
}

// Magnitude of the component at `hz` over [begin, end), by correlation with a sine and a cosine; a
// whole number of periods in the range makes it exact for a pure tone.
inline double amplitude_at(std::vector<float> const& x, double hz, double rate, std::size_t begin, std::size_t end)
{
    double s = 0.0;
    double c = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
        double const w = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        s += x[i] * std::sin(w);
        c += x[i] * std::cos(w);
    }
    return 2.0 * std::hypot(s, c) / static_cast<double>(end - begin);
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

inline double rms(std::vector<float> const& x, std::size_t begin, std::size_t end)
{
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

inline float peak(std::vector<float> const& x, std::size_t begin = 0, std::size_t end = SIZE_MAX)
{
    float p = 0.0f;
    for (std::size_t i = begin; i < std::min(end, x.size()); ++i)
        p = std::max(p, std::abs(x[i]));
    return p;
}

// Index of the first NaN, infinity or subnormal sample, or -1.
inline long first_unclean(stereo const& s)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        for (float x : {s.left[i], s.right[i]})
            if (!std::isfinite(x) || std::fpclassify(x) == FP_SUBNORMAL)
                return static_cast<long>(i);
    return -1;
}

// Index of the first non-zero sample at or after `from`, or -1.
inline long first_nonzero(stereo const& s, std::size_t from = 0)
{
    for (std::size_t i = from; i < s.size(); ++i)
        if (s.left[i] != 0.0f || s.right[i] != 0.0f)
            return static_cast<long>(i);
    return -1;
}

// The first sample where `out` leaves, by more than `tolerance`, what a sample-by-sample model of the
// law gives for `input` (`law.run(left, right, want_left, want_right)`); -1 when it never does.
template <class Output, class Law>
long first_departure(Output const& out, stereo const& input, Law& law, float tolerance)
{
    for (std::size_t i = 0; i < input.size(); ++i) {
        float want_left = 0.0f;
        float want_right = 0.0f;
        law.run(input.left[i], input.right[i], want_left, want_right);
        if (!(std::abs(out.left[i] - want_left) <= tolerance && std::abs(out.right[i] - want_right) <= tolerance))
            return static_cast<long>(i);
    }
    return -1;
}

} // namespace fx_kit
