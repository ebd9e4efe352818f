#pragma once

// What the tests of the ring and chamber algorithms ("Room", "Hall", "Comb Arena") share: an engine set
// up on its own lines and run in calls of a chosen size on float frames, impulses, first arrivals and the
// relative error of one output against another.

#include "turbozerb/effect.h"
#include "turbozerb/engine.h"

#include "support/dynamics_test_kit.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>
#include "turbozerb/lfo_bank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <type_traits>
#include <vector>

namespace ring_test {

using namespace qelm::turbozerb;

inline constexpr float internal_period = 1.0f / 23400.0f;

struct settings {
    float decay = 0.5f;
    float character = 0.5f;
    float mod = 0.0f;
    float lf = 0.8f;
    float hf = 0.8f;
};

// Streams that hold the rig's settings at every frame.
struct keep_settings {
    void operator()(std::size_t, settings&) const {}
};

// Engine A in mode M set up as the shell sets it up (its starting phases, its LFO rates at the clock),
// with its lines in a span of its own of `Words` words.
template <algorithm A, class M, std::size_t Words>
struct ring_rig {
    using E = engine<A, M>;
    static constexpr bool fixed = std::is_same_v<M, fixed16>;
    std::vector<std::byte> memory = std::vector<std::byte>(Words * 4);
    std::unique_ptr<E> e = std::make_unique<E>();
    settings set;
    std::uint32_t rate;

    // `clock` is the internal rate the LFOs run at and the engines that take it are handed; without
    // one the LFOs run at 23400 Hz and those engines get their algorithm's base clock.
    explicit ring_rig(settings s, std::uint32_t clock = 0) : set(s), rate(clock != 0 ? clock : internal_clock(A, 5))
    {
        e->carve(memory.data());
        e->lfo.phases = setup_of(A).initial_phases;
        set_lfo_rates(e->lfo, A, set.mod, clock != 0 ? 1.0f / static_cast<float>(clock) : internal_period);
    }

    // One call; an engine whose laws follow the clock is told `rate`.
    template <class Frame>
    void process(Frame* frames, std::size_t n, param_streams const& streams, float const* tone)
    {
        if constexpr (setup_of(A).takes_rate)
            e->process(frames, n, streams, tone, rate);
        else
            e->process(frames, n, streams, tone);
    }

    // Runs `input` through the engine in calls of `block` frames; the engine's own output, unscaled.
    // `vary(n, settings)` may change the streams' values at frame n.
    template <class Vary = keep_settings>
    std::vector<float_frame> run(std::vector<float_frame> const& input, std::size_t block = 32, Vary vary = {})
    {
        std::vector<float_frame> out(input.size());
        std::array<float, 2> const tone{set.lf, set.hf};
        for (std::size_t at = 0; at < input.size(); at += block) {
            std::size_t const n = std::min(block, input.size() - at);
            param_streams streams{};
            for (std::size_t i = 0; i < n; ++i) {
                settings f = set;
                vary(at + i, f);
                if constexpr (fixed) {
                    streams.decay.q27s[i] = to_q27(f.decay);
                    streams.character.q27s[i] = to_q27(f.character);
                    streams.mod.q27s[i] = to_q27(f.mod);
                } else {
                    streams.decay.floats[i] = f.decay;
                    streams.character.floats[i] = f.character;
                    streams.mod.floats[i] = f.mod;
                }
            }
            if constexpr (fixed) {
                std::array<q27_frame, 32> frames{};
                for (std::size_t i = 0; i < n; ++i)
                    frames[i] = {to_q27(input[at + i].left), to_q27(input[at + i].right)};
                process(frames.data(), n, streams, tone.data());
                for (std::size_t i = 0; i < n; ++i)
                    out[at + i] = {to_float(frames[i].left), to_float(frames[i].right)};
            } else {
                std::array<float_frame, 32> frames{};
                std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), n, frames.begin());
                process(frames.data(), n, streams, tone.data());
                std::copy_n(frames.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        return out;
    }
};

// Noise from `seed` run in calls of 1 and of 7 frames gives, bit for bit, what calls of 32 give; the
// output at frame `sounding` is not silent, so the comparison covers the tail.
template <class Rig>
void expect_block_size_does_not_matter(std::uint32_t seed, std::size_t frames, std::size_t sounding)
{
    turbozerb_test::noise source(seed);
    std::vector<float_frame> input(frames);
    for (float_frame& f : input)
        f = {source.next(0.9f), source.next(0.9f)};
    settings const s{0.8f, 0.3f, 0.7f, 0.4f, 0.6f};
    Rig by_32(s);
    auto const reference = by_32.run(input, 32);
    for (std::size_t block : {1u, 7u}) {
        Rig rig(s);
        auto const out = rig.run(input, block);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < out.size(); ++i)
            differing += out[i].left != reference[i].left || out[i].right != reference[i].right;
        EXPECT_EQ(differing, 0u) << block;
    }
    EXPECT_GT(std::fabs(reference[sounding].left), 0.0f);
}

// Silence in, at settings `s` and in calls of 13 frames, gives exact zeros.
template <class Rig>
void expect_silence_stays_exactly_silent(settings const& s, std::size_t frames)
{
    Rig rig(s);
    auto const out = rig.run(std::vector<float_frame>(frames, float_frame{0.0f, 0.0f}), 13);
    for (float_frame const& f : out) {
        ASSERT_EQ(f.left, 0.0f);
        ASSERT_EQ(f.right, 0.0f);
    }
}

// Whether any word of a line holds something other than zero: a float, or a 16-bit word with any of
// its magnitude bits set.
template <class W>
bool holds_anything(delay_line<W> const& line)
{
    for (std::uint32_t i = 0; i < line.length; ++i) {
        if constexpr (std::is_same_v<W, float>) {
            if (line.memory[i] != 0.0f)
                return true;
        } else if ((line.memory[i].bits & 0x7FFF) != 0) {
            return true;
        }
    }
    return false;
}

inline std::vector<float_frame> impulse(std::size_t frames, float left, float right)
{
    std::vector<float_frame> v(frames, float_frame{0.0f, 0.0f});
    v[0] = {left, right};
    return v;
}

// The first frame whose magnitude exceeds `floor` (by default the first that is not zero).
template <class F>
std::size_t first_nonzero(std::vector<float_frame> const& v, F channel, float floor = 0.0f)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (std::fabs(channel(v[i])) > floor)
            return i;
    return v.size();
}

inline float left_of(float_frame const& f) { return f.left; }
inline float right_of(float_frame const& f) { return f.right; }

// The error's energy over the reference's, in dB, both channels together.
inline double relative_db(std::vector<float_frame> const& got, std::vector<float_frame> const& reference)
{
    double error = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        double const dl = double{got[i].left} - reference[i].left;
        double const dr = double{got[i].right} - reference[i].right;
        error += dl * dl + dr * dr;
        energy += double{reference[i].left} * reference[i].left + double{reference[i].right} * reference[i].right;
    }
    return 10.0 * std::log10(error / energy);
}

// At two other settings (the LFOs sweeping, a long and a short decay, other tones) an impulse of
// `left`, `right` through the 16-bit fixed engine stays 25 dB and through the 16-bit float engine 40 dB
// below the 32-bit float engine's output.
template <template <class> class Rig>
void expect_other_settings_follow_the_float_engine(float left, float right)
{
    auto const render = [&](auto mode, settings const& s) {
        Rig<decltype(mode)> rig(s);
        return rig.run(impulse(2048, left, right));
    };
    for (settings const s : {settings{0.9f, 0.2f, 0.7f, 0.2f, 0.9f}, settings{0.1f, 0.9f, 1.0f, 1.0f, 0.0f}}) {
        auto const reference = render(float32{}, s);
        double const fixed_db = relative_db(render(fixed16{}, s), reference);
        double const packed_db = relative_db(render(float16{}, s), reference);
        std::printf("relative error, decay %.1f mod %.1f: 16-bit fixed %.1f dB, 16-bit float %.1f dB\n", s.decay,
            s.mod, fixed_db, packed_db);
        EXPECT_LT(fixed_db, -25.0) << s.decay;
        EXPECT_LT(packed_db, -40.0) << s.decay;
    }
}

// Through the shell: choosing algorithm `choice` (its engines from index `first_engine` on) sets the
// engine up with its lines from the arena, so the chunk path reverberates in every mode, and choosing
// it again after a tail starts from silence. The impulse is `left`, `right` at the first frame.
inline void check_the_shell_carves_the_lines(std::int32_t choice, std::uint32_t first_engine, float left, float right)
{
    dynamics_kit::test_context context;
    auto fx = std::make_unique<effect>();
    fx->reset(context);
    fx->set_algorithm(choice);
    for (std::int32_t mode : {0, 1, 2}) {
        fx->set_mode(mode);
        EXPECT_EQ(fx->engine_index, first_engine + static_cast<std::uint32_t>(mode));
        std::vector<float> frames(2 * 32 * 200, 0.0f);
        frames[0] = left;
        frames[1] = right;
        for (std::size_t at = 0; at < frames.size(); at += 64)
            fx->run_chunk(frames.data() + at, 32);
        double late = 0.0;
        bool finite = true;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            finite = finite && std::isfinite(frames[k]);
            if (k >= 2 * 2000)
                late += double{frames[k]} * frames[k];
        }
        EXPECT_TRUE(finite) << mode;
        EXPECT_GT(late, 0.0) << mode;

        fx->set_mode((mode + 1) % 3);
        fx->set_mode(mode);
        std::vector<float> quiet(2 * 32 * 40, 0.0f);
        for (std::size_t at = 0; at < quiet.size(); at += 64)
            fx->run_chunk(quiet.data() + at, 32);
        for (float v : quiet)
            ASSERT_EQ(v, 0.0f) << mode;
    }
}

} // namespace ring_test
