#include "dsp/fixed_rate_resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using qelm::fixed_rate_resampler;

struct rates {
    std::uint32_t effect, host;
    float cutoff = 0.0f; // 0: a third of the internal rate
};

std::ostream& operator<<(std::ostream& os, rates r) { return os << r.effect << " Hz inside " << r.host << " Hz"; }

// The users' settings: 32 and 16 taps per phase, 210 dB.
void reset(fixed_rate_resampler& r, rates x, unsigned block = 16)
{
    float const cutoff = x.cutoff > 0.0f ? x.cutoff : static_cast<float>(x.effect) / 3.0f;
    r.reset(x.effect, x.host, 32, 16, block, cutoff, cutoff, 210.0f);
}

struct stereo {
    std::vector<float> left, right;
    explicit stereo(std::size_t n, float fill = 0.0f) : left(n, fill), right(n, fill) {}
};

// A one-pole smoother per channel: an effect whose output depends on every frame it has seen.
struct smoother {
    float state[2] = {};
    void operator()(float* frames, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            for (int c = 0; c < 2; ++c)
                frames[2 * i + c] = state[c] += 0.3f * (frames[2 * i + c] - state[c]);
    }
};

// Runs the whole input through in blocks of the given sizes, cycling through them.
template <class Callback>
stereo run(fixed_rate_resampler& r, stereo const& in, std::vector<unsigned> const& blocks, Callback&& callback)
{
    stereo out(in.left.size(), std::numeric_limits<float>::quiet_NaN());
    std::size_t done = 0;
    for (std::size_t b = 0; done < in.left.size(); ++b) {
        auto const n = static_cast<unsigned>(std::min<std::size_t>(blocks[b % blocks.size()], in.left.size() - done));
        r.process(out.left.data() + done, out.right.data() + done, in.left.data() + done, in.right.data() + done, n,
                  callback);
        done += n;
    }
    return out;
}

std::vector<unsigned> random_blocks(unsigned seed, unsigned largest)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<unsigned> size(0, largest);
    std::vector<unsigned> blocks(97);
    for (auto& b : blocks)
        b = size(gen);
    blocks[0] = std::max(blocks[0], 1u);
    return blocks;
}

stereo noise(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    stereo x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x.left[i] = u(gen);
        x.right[i] = u(gen);
    }
    return x;
}

TEST(fixed_rate_resampler, kaiser_beta_follows_the_attenuation)
{
    struct case_t {
        float attenuation, beta;
    };
    case_t const cases[] = {
        {210.0f, 22.18326f}, {-210.0f, 22.18326f}, {100.0f, 10.06126f}, {40.0f, 3.395321f}, {21.0f, 0.0f}, {0.0f, 0.0f},
    };
    for (auto const& c : cases)
        EXPECT_NEAR(fixed_rate_resampler::kaiser_beta(c.attenuation), c.beta, 2e-5f) << c.attenuation << " dB";
}

TEST(fixed_rate_resampler, converters_take_the_stages_the_rates_call_for)
{
    struct stages {
        std::uint32_t down, up, l, m;
    };
    struct case_t {
        rates x;
        stages in, out;
        unsigned priming;
    };
    case_t const cases[] = {
        {{27000, 48000}, {1, 1, 9, 16}, {1, 1, 16, 9}, 16},
        {{27000, 192000}, {4, 1, 9, 16}, {1, 4, 16, 9}, 64},
        {{27000, 54000}, {2, 1, 1, 1}, {1, 2, 1, 1}, 2},
        {{27000, 27000}, {1, 1, 1, 1}, {1, 1, 1, 1}, 1},
        {{33600, 44100}, {1, 1, 16, 21}, {1, 1, 21, 16}, 21},
        {{63000, 48000}, {1, 1, 21, 16}, {1, 1, 16, 21}, 21},
        // Few common factors: far longer prototypes than the direct design allows.
        {{27000, 44056}, {1, 1, 3375, 5507}, {1, 1, 5507, 3375}, 5507},
        // 27000 / 16 is not whole: the rational stage takes the exact remaining ratio 1687.5 / 1234.
        {{27000, 1234}, {1, 16, 3375, 2468}, {16, 1, 2468, 3375}, 54000},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x);
        fixed_rate_resampler r;
        reset(r, c.x);
        auto check = [](fixed_rate_resampler::cycle_counter const& got, stages want) {
            EXPECT_EQ(got.down, want.down);
            EXPECT_EQ(got.up, want.up);
            EXPECT_EQ(got.l, want.l);
            EXPECT_EQ(got.m, want.m);
            EXPECT_EQ(got.rational, want.l != want.m);
        };
        check(r.converter_in().counts(), c.in);
        check(r.converter_out().counts(), c.out);
        EXPECT_EQ(r.priming_frames(), c.priming);
    }
}

TEST(fixed_rate_resampler, returns_every_frame_and_hands_the_effect_at_most_b_frames)
{
    struct case_t {
        rates x;
        unsigned block, warmup;
    };
    case_t const cases[] = {
        {{27000, 48000}, 16, 200},   {{27000, 44100}, 16, 200},       {{33600, 96000}, 16, 200},
        {{23400, 192000}, 32, 400},  {{63000, 44100}, 32, 200},       {{27000, 44056}, 16, 200},
        {{8400, 768000}, 32, 4000},  {{27000, 27000}, 16, 0},         {{0, 48000}, 16, 0},
        // One host frame makes more internal frames than B: they come in several callbacks.
        {{27000, 1234}, 16, 40},     {{27000, 1}, 16, 40},            {{27000, 4000000000u}, 16, 70000},
        // A cutoff above the host's Nyquist frequency must not upset the gain.
        {{33600, 8000, 15000.0f}, 16, 200},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", B " << c.block);
        fixed_rate_resampler r;
        reset(r, c.x, c.block);
        std::size_t const n = c.warmup + 3000;
        stereo in(n);
        std::fill(in.left.begin(), in.left.end(), 0.5f);
        std::fill(in.right.begin(), in.right.end(), -0.25f);
        unsigned smallest = ~0u, largest = 0;
        stereo const out = run(r, in, random_blocks(7, 300), [&](float*, unsigned count) {
            smallest = std::min(smallest, count);
            largest = std::max(largest, count);
        });
        EXPECT_GE(smallest, 1u);
        EXPECT_LE(largest, c.block);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << "frame " << i;
            // Once the filters are full a dropped or repeated frame would show as a dip in the constant.
            if (i >= c.warmup) {
                ASSERT_NEAR(out.left[i], 0.5f, 1e-3f) << "frame " << i;
                ASSERT_NEAR(out.right[i], -0.25f, 1e-3f) << "frame " << i;
            }
        }
    }
}

TEST(fixed_rate_resampler, block_partition_does_not_change_the_output)
{
    rates const cases[] = {{27000, 48000}, {27000, 44100}, {33600, 192000},
                           {63000, 44100}, {27000, 44056}, {8400, 22050}};
    std::vector<std::vector<unsigned>> const partitions = {{1}, {128}, {4096}, random_blocks(3, 200), {7, 1, 0, 33}};
    stereo const in = noise(6000, 11);
    for (auto const& x : cases) {
        SCOPED_TRACE(testing::Message() << x);
        fixed_rate_resampler r;
        reset(r, x);
        stereo const reference = run(r, in, partitions[0], smoother{});
        for (std::size_t p = 1; p < partitions.size(); ++p) {
            reset(r, x);
            stereo const out = run(r, in, partitions[p], smoother{});
            ASSERT_EQ(out.left, reference.left) << "partition " << p;
            ASSERT_EQ(out.right, reference.right) << "partition " << p;
        }
    }
}

TEST(fixed_rate_resampler, equal_rates_hand_the_effect_the_host_frames_unchanged)
{
    fixed_rate_resampler r;
    reset(r, {44100, 44100});
    stereo const in = noise(1000, 5);
    auto swap_and_halve = [](float* frames, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            float const left = frames[2 * i];
            frames[2 * i] = 0.5f * frames[2 * i + 1];
            frames[2 * i + 1] = 0.5f * left;
        }
    };
    stereo const out = run(r, in, random_blocks(9, 70), swap_and_halve);
    for (std::size_t i = 0; i < in.left.size(); ++i) {
        ASSERT_EQ(out.left[i], 0.5f * in.right[i]) << "frame " << i;
        ASSERT_EQ(out.right[i], 0.5f * in.left[i]) << "frame " << i;
    }
}

TEST(fixed_rate_resampler, a_sine_comes_back_at_its_frequency_and_level)
{
    struct case_t {
        rates x;
        double hz;
    };
    case_t const cases[] = {
        {{27000, 48000}, 100},  {{27000, 48000}, 1000}, {{27000, 44100}, 1000}, {{33600, 48000}, 1000},
        {{27000, 192000}, 1000}, {{27000, 44056}, 1000}, {{23400, 96000}, 2000}, {{63000, 44100}, 1000},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.hz << " Hz");
        fixed_rate_resampler r;
        reset(r, c.x);
        std::size_t const n = c.x.host / 2;
        stereo in(n);
        for (std::size_t i = 0; i < n; ++i)
            in.left[i] = in.right[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * c.hz * i / c.x.host));
        stereo const out = run(r, in, {128}, [](float*, unsigned) {});
        // Project the settled second half onto the input's frequency: the level there is the gain, and
        // whatever the projection leaves over is energy at any other frequency.
        double s = 0, co = 0, total = 0;
        std::size_t const first = n / 2;
        for (std::size_t i = first; i < n; ++i) {
            double const w = 2 * std::numbers::pi * c.hz * i / c.x.host;
            s += out.left[i] * std::sin(w);
            co += out.left[i] * std::cos(w);
            total += double{out.left[i]} * out.left[i];
        }
        double const count = static_cast<double>(n - first);
        double const amplitude = 2 * std::sqrt(s * s + co * co) / count;
        double const fitted = amplitude * amplitude / 2 * count;
        EXPECT_LT(std::fabs(20 * std::log10(amplitude / 0.5)), 0.1);
        EXPECT_LT(10 * std::log10(std::max(total - fitted, 1e-30) / fitted), -60.0);
        EXPECT_EQ(out.left, out.right);
    }
}

TEST(fixed_rate_resampler, tones_above_the_internal_nyquist_come_back_far_below_their_level)
{
    // 17000 Hz at 48000 Hz folds to 10000 Hz at 27000 Hz. Short windows of 16 taps per phase at 210 dB
    // make gentle slopes: the round trip leaves it at about -38 dB; a missing or misplaced filter would
    // leave it near 0 dB.
    fixed_rate_resampler r;
    reset(r, {27000, 48000});
    std::size_t const n = 24000;
    stereo in(n);
    for (std::size_t i = 0; i < n; ++i)
        in.left[i] = in.right[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 17000.0 * i / 48000));
    stereo const out = run(r, in, {128}, [](float*, unsigned) {});
    double power = 0;
    for (std::size_t i = n / 2; i < n; ++i)
        power += double{out.left[i]} * out.left[i];
    EXPECT_LT(10 * std::log10(power / (n / 2) / 0.125), -30.0);
}

TEST(fixed_rate_resampler, zero_frames_and_a_resampler_never_reset_are_harmless)
{
    float left[4] = {1, 2, 3, 4}, right[4] = {5, 6, 7, 8};
    int calls = 0;
    auto count = [&](float*, unsigned) { ++calls; };

    fixed_rate_resampler unset;
    unset.process(left, right, left, right, 4, count);
    EXPECT_EQ(calls, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(left[i] == 0.0f && right[i] == 0.0f);

    fixed_rate_resampler r;
    reset(r, {27000, 48000});
    left[0] = right[0] = 9.0f;
    unsigned const queued = r.queued_frames();
    r.process(left, right, left, right, 0, count);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(left[0], 9.0f);
    EXPECT_EQ(r.queued_frames(), queued);
}

TEST(fixed_rate_resampler, a_second_reset_at_the_same_rates_designs_nothing)
{
    // A cutoff no other test uses, so the first reset must design.
    fixed_rate_resampler r;
    auto const before = fixed_rate_resampler::designs_computed();
    r.reset(27000, 96000, 32, 16, 16, 8999.0f, 8999.0f, 210.0f);
    auto const designed = fixed_rate_resampler::designs_computed();
    // The decimator and the interpolator share one prototype; 9/16 and 16/9 are a design each.
    EXPECT_EQ(designed - before, 3u);
    fixed_rate_resampler other;
    other.reset(27000, 96000, 32, 16, 32, 8999.0f, 8999.0f, 210.0f);
    r.reset(27000, 96000, 32, 16, 16, 8999.0f, 8999.0f, 210.0f);
    EXPECT_EQ(fixed_rate_resampler::designs_computed(), designed);
}

TEST(fixed_rate_resampler, rational_rows_each_sum_to_one)
{
    struct case_t {
        std::uint32_t l, m;
    };
    case_t const cases[] = {{9, 16}, {16, 9}, {49, 30}, {21, 16}, {5507, 3375}};
    float const beta = fixed_rate_resampler::kaiser_beta(210.0f);
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << "/" << c.m);
        std::uint32_t const common = std::max(c.l, c.m);
        std::vector<float> const rows = fixed_rate_resampler::design_rows(c.l, c.m, 16, 1.0f / (3.0f * common), beta);
        ASSERT_EQ(rows.size(), std::size_t{c.l} * 16);
        for (std::size_t row = 0; row < c.l; ++row) {
            double sum = 0;
            for (std::size_t t = 0; t < 16; ++t)
                sum += rows[row * 16 + t];
            ASSERT_NEAR(sum, 1.0, 1e-5) << "row " << row;
        }
    }
}

double magnitude(std::vector<float> const& h, double w)
{
    double re = 0, im = 0;
    for (std::size_t i = 0; i < h.size(); ++i) {
        re += h[i] * std::cos(w * static_cast<double>(i));
        im -= h[i] * std::sin(w * static_cast<double>(i));
    }
    return std::hypot(re, im);
}

TEST(fixed_rate_resampler, a_capped_design_keeps_the_direct_design_response)
{
    struct case_t {
        unsigned phases, taps, limit;
        float cutoff;
    };
    // 44100 against 27000 (49 phases of 16) and the 64-fold stage of 768000 against 8400 (64 of 32),
    // each designed directly and from a shorter prototype.
    case_t const cases[] = {{49, 16, 512, 9000.0f / (27000.0f * 30)}, {64, 32, 1024, 4200.0f / 768000.0f}};
    float const beta = fixed_rate_resampler::kaiser_beta(210.0f);
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phases << " x " << c.taps);
        auto const direct = fixed_rate_resampler::design_prototype(c.phases, c.taps, c.cutoff, beta, 0.0f, 1u << 20);
        auto const capped = fixed_rate_resampler::design_prototype(c.phases, c.taps, c.cutoff, beta, 0.0f, c.limit);
        double const edge = 2 * std::numbers::pi * c.cutoff;
        for (int k = 0; k <= 50; ++k) {
            double const w = edge * k / 50;
            EXPECT_NEAR(20 * std::log10(magnitude(capped, w) / magnitude(direct, w)), 0.0, 1e-3) << "w " << w;
        }
        for (int k = 0; k <= 300; ++k) {
            double const w = 3 * edge + (std::numbers::pi - 3 * edge) * k / 300;
            EXPECT_LT(20 * std::log10(magnitude(capped, w)), -120.0) << "w " << w;
        }
    }
}

// Converters of every kind: rational both ways, a power of two alone, both stages, the effect above the
// host rate, a cycle of thousands of frames, equal rates.
rates const restart_cases[] = {{27000, 48000}, {24000, 48000}, {33600, 192000},
                               {63000, 44100}, {27000, 44056}, {44100, 44100}};

stereo concatenated(stereo const& a, stereo const& b)
{
    stereo out(0);
    out.left = a.left;
    out.left.insert(out.left.end(), b.left.begin(), b.left.end());
    out.right = a.right;
    out.right.insert(out.right.end(), b.right.begin(), b.right.end());
    return out;
}

TEST(fixed_rate_resampler, a_restart_starts_from_silence_as_a_fresh_reset_does)
{
    stereo const before = noise(3001, 21);
    stereo const after = noise(2000, 22);
    for (auto const& x : restart_cases) {
        SCOPED_TRACE(testing::Message() << x);
        fixed_rate_resampler fresh;
        reset(fresh, x);
        unsigned const primed = fresh.queued_frames();
        stereo const expected = run(fresh, after, {128}, smoother{});

        // Stopped in the middle of a cycle with every history and the queue full of noise.
        fixed_rate_resampler r;
        reset(r, x);
        (void)run(r, before, random_blocks(5, 150), smoother{});
        auto const designed = fixed_rate_resampler::designs_computed();
        r.restart();
        EXPECT_EQ(fixed_rate_resampler::designs_computed(), designed);
        EXPECT_EQ(r.queued_frames(), primed);
        stereo const out = run(r, after, {128}, smoother{});
        ASSERT_EQ(out.left, expected.left);
        ASSERT_EQ(out.right, expected.right);
    }
}

TEST(fixed_rate_resampler, a_reserve_keeps_the_running_resampler_and_serves_every_reserved_reset)
{
    stereo const first = noise(2000, 31);
    stereo const second = noise(2000, 32);
    std::vector<unsigned> const blocks = {53, 7, 128};
    // Running with its scratch in the storage (over 512 frames at the host rate); the first two reserved
    // needs are larger in queue and scratch, so that the storage moves under the running resampler.
    rates const small{8400, 192000};
    rates const larger[] = {{4000, 192000}, {8400, 384000}, {63000, 48000}, {46800, 48000}, {8400, 48000}};
    auto small_reset = [&](fixed_rate_resampler& r) { r.reset(small.effect, small.host, 32, 16, 32, 3000.0f, 3000.0f, 210.0f); };

    fixed_rate_resampler plain;
    small_reset(plain);
    stereo const expected = run(plain, concatenated(first, second), blocks, smoother{});

    // Half the input, a reserve for much larger needs, the other half: the buffers move, the run goes on.
    fixed_rate_resampler r;
    small_reset(r);
    smoother effect;
    stereo const a = run(r, first, blocks, effect);
    for (auto const& x : larger)
        r.reserve(x.effect, x.host, 32, 16, 32);
    stereo const b = run(r, second, blocks, effect);
    stereo const joined = concatenated(a, b);
    ASSERT_EQ(joined.left, expected.left);
    ASSERT_EQ(joined.right, expected.right);

    // Resets into the reserved needs, from the largest down, each as a fresh resampler's.
    for (auto const& x : larger) {
        SCOPED_TRACE(testing::Message() << x);
        for (unsigned taps : {32u, 4u}) {
            r.reset(x.effect, x.host, taps, taps / 2, 32, 9000.0f, 9000.0f, 65.0f);
            fixed_rate_resampler fresh;
            fresh.reset(x.effect, x.host, taps, taps / 2, 32, 9000.0f, 9000.0f, 65.0f);
            stereo const mine = run(r, first, blocks, smoother{});
            stereo const theirs = run(fresh, first, blocks, smoother{});
            ASSERT_EQ(mine.left, theirs.left) << taps << " taps";
            ASSERT_EQ(mine.right, theirs.right) << taps << " taps";
        }
    }
}

} // namespace
