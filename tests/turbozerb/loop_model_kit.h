#pragma once

// Pieces of the frame-by-frame loop models the TurboZerb algorithm tests check their engines against:
// a ring of doubles read n frames back, the allpass-interpolated read, the allpass and the plain delay,
// and the first frame a channel sounds.

#include "turbozerb/algorithms/allpass_step.h"
#include "turbozerb/engine.h"
#include "turbozerb/number_formats.h"
#include "turbozerb/output_filter.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace loop_model {

struct ring {
    explicit ring(std::size_t n) : words(n, 0.0) {}
    std::vector<double> words;
    std::size_t w = 0;
    double read(std::size_t n) const { return words[(w + words.size() - n) % words.size()]; }
    void write(double v)
    {
        words[w] = v;
        w = (w + 1) % words.size();
    }
};

// The read at h frames back: the words at the whole part and one newer, joined by the first-order
// allpass (0.582 - f) / (1.418 + f) whose last output is `state`.
inline double interpolated(ring const& r, double& state, double h)
{
    auto const n = static_cast<std::size_t>(h);
    double const f = h - static_cast<double>(n);
    state = (r.read(n - 1) - state) * (0.582 - f) / (f + 1.418) + r.read(n);
    return state;
}

// v = x + g d into the line, d - g v out.
inline double allpass(ring& r, double d, double g, double x)
{
    double const v = x + g * d;
    r.write(v);
    return d - g * v;
}

// A line read at its whole length, so the read returns what the write replaces.
inline double delay(ring& r, double x)
{
    double const out = r.read(r.words.size());
    r.write(x);
    return out;
}

inline std::size_t first_nonzero(std::vector<qelm::turbozerb::float_frame> const& v,
    float qelm::turbozerb::float_frame::* channel)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i].*channel != 0.0f)
            return i;
    return v.size();
}

// The same pieces in q27 words, for the "16-bit fixed" engines: products floored, sums wrapping, lines
// of companded words with their residue.
using qelm::turbozerb::q27;

inline q27 mul(q27 x, q27 g) { return static_cast<q27>((std::int64_t{x} * g) >> 27); }
inline q27 add(q27 a, q27 b) { return static_cast<q27>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b)); }
inline q27 sub(q27 a, q27 b) { return static_cast<q27>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)); }

struct q27_ring {
    explicit q27_ring(std::size_t n) : words(n) {}
    std::vector<qelm::turbozerb::companded16> words;
    std::size_t w = 0;
    std::uint16_t residue = 0;
    q27 read(std::size_t n) const
    {
        return qelm::turbozerb::companded16::decode(words[(w + words.size() - n) % words.size()]);
    }
    void write(q27 v)
    {
        words[w] = qelm::turbozerb::companded16::encode(v, residue);
        w = (w + 1) % words.size();
    }
};

// y = a y + (1 - a) x, each product floored.
inline q27 lowpass(q27 x, q27 a, q27& y)
{
    y = mul(a, y) + mul(x, (1 << 27) - a);
    return y;
}

// Two lowpasses split the bands; the differences are formed in 64 bits before their products.
inline q27 eq(q27 x, q27 high_coef, q27 low_coef, q27 low_gain, q27 high_gain, std::array<q27, 2>& st)
{
    lowpass(x, high_coef, st[0]);
    lowpass(st[0], low_coef, st[1]);
    auto const band = [](std::int64_t d, q27 g) { return static_cast<q27>((d * g) >> 27); };
    return add(add(band(std::int64_t{x} - st[0], high_gain), band(std::int64_t{st[0]} - st[1], 1 << 27)),
        mul(low_gain, st[1]));
}

// The interpolated read at delay + depth x m (m in q27): a Q29 coefficient from a truncating division,
// and the feedback product on the shortened operands.
inline q27 interpolated(q27_ring const& r, q27& state, int delay, int depth, q27 m)
{
    std::int64_t const h = std::int64_t{delay} * (1 << 27) + std::int64_t{depth} * m;
    std::int64_t const n = h >> 27;
    std::int64_t const f = h - n * (1 << 27);
    std::int64_t const eta = ((78114718 - f) * (std::int64_t{1} << 29)) / (f + 190320738);
    q27 const s0 = r.read(static_cast<std::size_t>(n));
    q27 const s1 = r.read(static_cast<std::size_t>(n - 1));
    state = sub(add(s0, static_cast<q27>((s1 * eta) >> 29)), static_cast<q27>(((state >> 12) * (eta >> 14)) >> 3));
    return state;
}

inline q27 allpass(q27_ring& r, q27 d, q27 g, q27 x)
{
    auto const step = qelm::turbozerb::allpass_step_q27(x, d, g);
    r.write(step.node);
    return step.output;
}

// Runs a "16-bit fixed" engine and its integer model side by side and expects the same words: noise for
// the first 400 frames, then silence; decay, character and mod sweeping over their whole range at their
// own paces, frame by frame; the tone pair changing every `tone_span` frames; calls of every size. A
// model whose laws are set once per call is told each call's first frame (`begin_call`).
template <class Settings, class Engine, class Model>
void expect_word_for_word(Engine& engine, qelm::turbozerb::param_streams& streams, Model& model,
    std::vector<std::array<float, 2>> const& tones, std::size_t tone_span, std::size_t frames, std::uint32_t seed)
{
    using qelm::turbozerb::to_q27;
    auto const sweep = [](std::size_t frame, double period) {
        return static_cast<float>(std::clamp(0.5 - 0.6 * std::cos(frame * 6.283185307179586 / period), 0.0, 1.0));
    };
    turbozerb_test::noise source(seed);
    std::size_t frame = 0;
    for (std::size_t call = 0; frame < frames; ++call) {
        std::array<float, 2> const tone = tones[(frame / tone_span) % tones.size()];
        std::size_t const n = 1 + (call * 13) % 32;
        std::array<qelm::turbozerb::q27_frame, 32> block{};
        std::array<Settings, 32> per_frame{};
        for (std::size_t k = 0; k < n; ++k) {
            float const amplitude = frame + k < 400 ? 0.9f : 0.0f;
            block[k] = {to_q27(source.next(amplitude)), to_q27(source.next(amplitude))};
            per_frame[k] = {sweep(frame + k, 3001.0), sweep(frame + k, 1703.0), sweep(frame + k, 977.0), tone[0], tone[1]};
            streams.decay.q27s[k] = to_q27(per_frame[k].decay);
            streams.character.q27s[k] = to_q27(per_frame[k].character);
            streams.mod.q27s[k] = to_q27(per_frame[k].mod);
        }
        auto const in = block;
        engine.process(block.data(), n, streams, tone.data());
        if constexpr (requires { model.begin_call(per_frame[0]); })
            model.begin_call(per_frame[0]);
        for (std::size_t k = 0; k < n; ++k, ++frame) {
            auto const expected = model.step({in[k].left, in[k].right}, per_frame[k]);
            ASSERT_EQ(block[k].left, expected[0]) << "frame " << frame;
            ASSERT_EQ(block[k].right, expected[1]) << "frame " << frame;
        }
    }
}

} // namespace loop_model
