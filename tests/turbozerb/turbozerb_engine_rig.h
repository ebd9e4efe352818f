#pragma once

// One TurboZerb engine on memory of its own, set up as the shell sets it up (lines carved in table order,
// the algorithm's starting phases, its LFO rates and output filter at an internal rate), run on a whole
// signal cut into blocks, with per-frame streams. Plus the measures the engine tests share.

#include "turbozerb/engine.h"
#include "turbozerb/memory_sizing.h"
#include "turbozerb/output_filter.h"

#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace turbozerb_test {

namespace tz = qelm::turbozerb;

// The unsmoothed controls and the per-frame streams, 0 to 1.
struct settings {
    float decay = 0.5f;
    float character = 0.5f;
    float mod = 0.0f;
    float lf = 0.8f;
    float hf = 0.8f;
};

template <tz::algorithm A, class M>
struct engine_rig {
    using E = tz::engine<A, M>;
    using S = typename E::sample;
    using frame = typename E::frame;
    using word = typename M::word;

    std::vector<word> memory = std::vector<word>(tz::engine_words(tz::description_tables[static_cast<std::size_t>(A)]));
    std::unique_ptr<E> e = std::make_unique<E>();
    settings s;
    std::uint32_t rate;

    explicit engine_rig(settings given, std::uint32_t clock = tz::internal_clock(A, 5)) : s(given), rate(clock)
    {
        e->carve(reinterpret_cast<std::byte*>(memory.data()), memory.size() * sizeof(word));
        e->lfo.phases = tz::setup_of(A).initial_phases;
        tz::set_lfo_rates(e->lfo, A, s.mod, 1.0f / static_cast<float>(rate));
        e->filter.set_up(A, 1.0f / static_cast<float>(rate));
    }

    static S native(float v)
    {
        if constexpr (std::is_same_v<S, tz::q27>)
            return tz::to_q27(v);
        else
            return v;
    }
    static double value(S v)
    {
        if constexpr (std::is_same_v<S, tz::q27>)
            return v * 0x1p-27;
        else
            return v;
    }

    // The streams of frames `at` to `at + count - 1`; `vary(n, settings, stereo)` may change frame n's.
    template <class Vary>
    tz::param_streams streams_for(std::size_t at, std::uint32_t count, Vary& vary) const
    {
        tz::param_streams streams{};
        for (std::uint32_t k = 0; k < count; ++k) {
            settings f = s;
            vary(at + k, f, streams.stereo[k]);
            if constexpr (std::is_same_v<S, tz::q27>) {
                streams.decay.q27s[k] = tz::to_q27(f.decay);
                streams.character.q27s[k] = tz::to_q27(f.character);
                streams.mod.q27s[k] = tz::to_q27(f.mod);
            } else {
                streams.decay.floats[k] = f.decay;
                streams.character.floats[k] = f.character;
                streams.mod.floats[k] = f.mod;
            }
        }
        return streams;
    }

    // The engine alone on `input` (left, right per frame), in blocks of `block`; its output frames.
    template <class Vary>
    std::vector<frame> run(std::vector<tz::float_frame> const& input, std::uint32_t block, Vary vary)
    {
        std::vector<frame> out(input.size());
        float const tone[2] = {s.lf, s.hf};
        for (std::size_t at = 0; at < input.size(); at += block) {
            auto const count = static_cast<std::uint32_t>(std::min<std::size_t>(block, input.size() - at));
            tz::param_streams streams = streams_for(at, count, vary);
            for (std::uint32_t k = 0; k < count; ++k)
                out[at + k] = {native(input[at + k].left), native(input[at + k].right)};
            e->process(out.data() + at, count, streams, tone);
        }
        return out;
    }
    std::vector<frame> run(std::vector<tz::float_frame> const& input, std::uint32_t block = 32)
    {
        return run(input, block, [](std::size_t, settings&, float&) {});
    }

    // The engine through its mode's runner entry, conversions and output filter included.
    std::vector<tz::float_frame> run_through_runner(std::vector<tz::float_frame> input, std::uint32_t block = 32)
    {
        float const tone[2] = {s.lf, s.hf};
        auto keep = [](std::size_t, settings&, float&) {};
        for (std::size_t at = 0; at < input.size(); at += block) {
            auto const count = static_cast<std::uint32_t>(std::min<std::size_t>(block, input.size() - at));
            tz::param_streams streams = streams_for(at, count, keep);
            tz::runner_context const context{input.data() + at, count, &streams, tone, rate};
            if constexpr (std::is_same_v<M, tz::fixed16>)
                tz::run_engine_fixed<A>(context, *e);
            else
                tz::run_engine_float<A>(context, *e);
        }
        return input;
    }
};

// How many records of each kind a table holds, and the lengths of the lines it carves, in table order.
struct table_census {
    std::array<int, 12> kinds{};
    std::vector<std::uint32_t> lines;

    [[nodiscard]] int count(tz::block_kind k) const { return kinds[static_cast<std::size_t>(k)]; }
};

inline table_census census_of(std::span<tz::block_spec const> table)
{
    table_census c;
    for (tz::block_spec const& r : table) {
        ++c.kinds[static_cast<std::size_t>(r.kind)];
        if (tz::line_size(r) != 0)
            c.lines.push_back(tz::line_size(r));
    }
    return c;
}

inline std::vector<tz::float_frame> impulse(std::size_t frames, float left = 0.5f, float right = 0.5f)
{
    std::vector<tz::float_frame> x(frames, tz::float_frame{0.0f, 0.0f});
    x[0] = {left, right};
    return x;
}

template <class Frame>
std::size_t first_non_zero(std::vector<Frame> const& y, bool left)
{
    for (std::size_t n = 0; n < y.size(); ++n)
        if ((left ? y[n].left : y[n].right) != 0)
            return n;
    return y.size();
}

// The error energy of `got` against `reference` over the reference's energy, in dB.
inline double relative_rms_db(std::vector<double> const& got, std::vector<double> const& reference)
{
    double error = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        error += (got[i] - reference[i]) * (got[i] - reference[i]);
        energy += reference[i] * reference[i];
    }
    return 10.0 * std::log10(error / energy);
}

// A model's output frame appended as two doubles. Through memory: packed into one vector, the frame's
// two roundings to float would be lost (GCC 12 folds them away).
inline void append_frame(std::vector<double>& to, tz::float_frame frame)
{
    float volatile const parts[2] = {frame.left, frame.right};
    to.insert(to.end(), {parts[0], parts[1]});
}

// The fractional read a float engine makes of a history (sample n written at index n): at the position
// delay + depth x s formed in single precision as the engine forms it, through the allpass interpolator
// y = older + (newer - y) (0.582 - f) / (f + 1.418) in double. A position that lands within a rounding
// of a whole number would take the other whole delay in double precision, and the interpolator's jump
// there would dwarf every other difference.
inline double interpolated_read(std::vector<double> const& history, std::size_t n, double delay, double depth,
    float s, double& y)
{
    float const position = static_cast<float>(depth) * s + static_cast<float>(delay);
    auto const whole = static_cast<std::size_t>(position);
    double const f = position - static_cast<float>(whole);
    auto at = [&](std::size_t d) { return n >= d ? history[n - d] : 0.0; };
    y = ((at(whole - 1) - y) * (0.582 - f)) / (f + 1.418) + at(whole);
    return y;
}

} // namespace turbozerb_test

namespace turbozerb_test {

// Noise with gliding decay, character and mod, so that every per-frame law moves within a block, lf and
// hf held: blocks of 1, 7 and 32 frames and any stereo stream give the same output, bit for bit.
template <tz::algorithm A, class M>
void expect_block_sizes_change_nothing(std::size_t frames)
{
    noise n(7);
    std::vector<tz::float_frame> x(frames);
    for (auto& f : x)
        f = {n.next(0.5f), n.next(0.5f)};
    auto glide = [](std::size_t i, settings& f, float& stereo) {
        f.decay = 0.3f + 0.6f * static_cast<float>(i % 997) / 997.0f;
        f.character = static_cast<float>(i % 613) / 613.0f;
        f.mod = static_cast<float>(i % 389) / 389.0f;
        stereo = 0.0f;
    };
    auto const reference = engine_rig<A, M>(settings{}).run(x, 32, glide);
    for (std::uint32_t block : {1u, 7u, 32u}) {
        auto const y = engine_rig<A, M>(settings{}).run(x, block, [&](std::size_t i, settings& f, float& stereo) {
            glide(i, f, stereo);
            stereo = block == 32 ? -1.0f + static_cast<float>(i % 5) * 0.5f : 0.3f;
        });
        ASSERT_EQ(y.size(), reference.size());
        EXPECT_EQ(std::memcmp(y.data(), reference.data(), y.size() * sizeof(y[0])), 0) << "blocks of " << block;
    }
    EXPECT_NE(first_non_zero(reference, true), reference.size());
}

// What the frame-by-frame models of the networks share: every line of the table a whole history in
// double (sample n written at index n, so a read `delay` back is exact), the engine's LFO bank started and
// timed as the shell does it at the base clock, the plain and the swept allpass. A model's step reads
// and writes frame n, then calls `next_frame`.
template <tz::algorithm A>
class network_model {
protected:
    network_model(std::size_t frames, settings const& s) : s_(s)
    {
        std::size_t const records = tz::description_tables[static_cast<std::size_t>(A)].size();
        history_.assign(records, std::vector<double>(frames, 0.0));
        interpolators_.assign(records, 0.0);
        phases_ = tz::setup_of(A).initial_phases;
        tz::lfo_bank bank;
        tz::set_lfo_rates(bank, A, s.mod, 1.0f / static_cast<float>(tz::internal_clock(A, 5)));
        increments_ = bank.increments;
    }

    std::array<float, 4> next_lfo_values()
    {
        std::array<float, 4> w;
        for (std::size_t i = 0; i < 4; ++i) {
            phases_[i] += increments_[i];
            w[i] = tz::parabolic_sine(phases_[i]);
        }
        return w;
    }

    double at(std::size_t line, std::size_t delay) const { return n_ >= delay ? history_[line][n_ - delay] : 0.0; }
    void write(std::size_t line, double v) { history_[line][n_] = v; }

    double allpass(std::size_t line, std::size_t delay, double g, double x)
    {
        double const d = at(line, delay);
        double const v = x + g * d;
        write(line, v);
        return d - g * v;
    }

    // The allpass of a swept line: read at delay + depth x s through the line's interpolator.
    double swept_allpass(std::size_t line, double delay, double depth, float s, double g, double x)
    {
        double const d = interpolated_read(history_[line], n_, delay, depth, s, interpolators_[line]);
        double const v = x + g * d;
        write(line, v);
        return d - g * v;
    }

    void next_frame() { ++n_; }

    settings s_;

private:
    std::size_t n_ = 0;
    std::vector<std::vector<double>> history_;
    std::vector<double> interpolators_;
    std::array<std::uint32_t, 4> phases_{};
    std::array<std::uint32_t, 4> increments_{};
};

// The "32-bit float" engine of A against `model`, the network written out one frame at a time in double
// (`step(float_frame)` gives the output frame), on the input `x`: the error relative to the model, in
// dB. Wrong wiring (a line, a stream, a sign, a tap) shows as a large error, rounding alone as a tiny one.
template <tz::algorithm A, class Model>
double error_against_model_db(settings const& s, std::vector<tz::float_frame> const& x, Model& model)
{
    auto const y = engine_rig<A, tz::float32>(s).run(x);
    std::vector<double> got;
    std::vector<double> expected;
    for (std::size_t i = 0; i < x.size(); ++i) {
        append_frame(expected, model.step(x[i]));
        got.insert(got.end(), {y[i].left, y[i].right});
    }
    return relative_rms_db(got, expected);
}

// The float engine follows `Model` (built from the frame count and the settings) within -100 dB at
// three settings, mod 0 and character 0 among them, on 3000 frames of noise from `seed` and then
// silence up to `total` frames.
template <tz::algorithm A, class Model>
void expect_follows_the_model_after_a_burst(std::size_t total, std::uint32_t seed)
{
    for (settings const s : {settings{0.5f, 0.0f, 0.0f, 0.8f, 0.8f}, settings{0.9f, 0.7f, 1.0f, 0.2f, 0.5f},
             settings{0.1f, 1.0f, 0.4f, 1.0f, 0.0f}}) {
        noise n(seed);
        std::vector<tz::float_frame> x(total);
        for (std::size_t i = 0; i < total; ++i)
            x[i] = i < 3000 ? tz::float_frame{n.next(0.5f), n.next(0.5f)} : tz::float_frame{0.0f, 0.0f};
        Model model(total, s);
        EXPECT_LT((error_against_model_db<A>(s, x, model)), -100.0)
            << s.decay << " " << s.character << " " << s.mod;
    }
}

// A call through the mode's runner entry with no frames, or with a null block, changes nothing: not the
// engine (lines, states, phases, filter), not the streams, not the frames.
template <tz::algorithm A, class M>
void expect_empty_calls_touch_nothing()
{
    engine_rig<A, M> rig(settings{});
    rig.run(impulse(100));
    std::vector<unsigned char> engine_before(sizeof(*rig.e));
    std::memcpy(engine_before.data(), rig.e.get(), engine_before.size());
    tz::param_streams streams{};
    streams.character.floats.fill(0.5f);
    streams.decay.floats.fill(0.5f);
    tz::param_streams const streams_before = streams;
    float const tone[2] = {0.8f, 0.8f};
    std::array<tz::float_frame, 32> frames{};
    frames.fill({0.25f, 0.25f});
    for (tz::float_frame* f : {static_cast<tz::float_frame*>(nullptr), frames.data()}) {
        tz::runner_context const context{f, f == nullptr ? 5u : 0u, &streams, tone, rig.rate};
        if constexpr (std::is_same_v<M, tz::fixed16>)
            tz::run_engine_fixed<A>(context, *rig.e);
        else
            tz::run_engine_float<A>(context, *rig.e);
    }
    EXPECT_EQ(std::memcmp(rig.e.get(), engine_before.data(), engine_before.size()), 0);
    EXPECT_EQ(std::memcmp(&streams, &streams_before, sizeof streams), 0);
    EXPECT_EQ(frames[0].left, 0.25f);
}

// Silence into a fresh engine at the loudest settings and the fastest LFOs stays exactly silent.
template <tz::algorithm A, class M>
void expect_silence_gives_exact_zeros(std::size_t frames)
{
    engine_rig<A, M> rig({1.0f, 1.0f, 1.0f, 0.3f, 0.9f});
    auto const y = rig.run(std::vector<tz::float_frame>(frames, tz::float_frame{0.0f, 0.0f}));
    EXPECT_EQ(first_non_zero(y, true), y.size());
    EXPECT_EQ(first_non_zero(y, false), y.size());
}

// A call of 20 frames over a decay ramp leaves `law` of each of its frames' decay values in the decay
// stream, and the frames past the call as they were.
template <tz::algorithm A, class M, class Law>
void expect_decay_stream_leaves_through(Law law)
{
    using rig_t = engine_rig<A, M>;
    rig_t rig(settings{});
    tz::param_streams streams{};
    std::array<float, 2> const tone{0.8f, 0.8f};
    std::array<typename rig_t::frame, 32> frames{};
    for (std::uint32_t k = 0; k < 32; ++k) {
        float const decay = static_cast<float>(k) / 31.0f;
        if constexpr (std::is_same_v<M, tz::fixed16>)
            streams.decay.q27s[k] = tz::to_q27(decay);
        else
            streams.decay.floats[k] = decay;
    }
    tz::param_streams const before = streams;
    rig.e->process(frames.data(), 20, streams, tone.data());
    for (std::uint32_t k = 0; k < 32; ++k) {
        if constexpr (std::is_same_v<M, tz::fixed16>) {
            tz::q27 const d = before.decay.q27s[k];
            EXPECT_EQ(streams.decay.q27s[k], k < 20 ? law(d) : d) << k;
        } else {
            float const d = before.decay.floats[k];
            EXPECT_EQ(streams.decay.floats[k], k < 20 ? law(d) : d) << k;
        }
    }
}

} // namespace turbozerb_test
