/*
 * Checks the 32-bit Mersenne Twister against fixed numbers and the standard library's engine, then
 * the doubles made from its words. The later tests lean on the earlier ones: with genrand_int32()
 * and uniform_double() pinned down, a second generator of the same seed, read word by word,
 * supplies the expected values for next_double() and uniform_doubles(). Apart from the test of
 * mean and variance, values are compared for exact equality, since one word too many or too few
 * would shift everything drawn after it.
 */
#include "dsp/random_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

TEST(mt19937, single_seed_matches_the_reference_sequence)
{
    qelm::mt19937 g;
    g.init_genrand(5489u);
    std::uint32_t v = 0;
    for (int i = 0; i < 10000; ++i)
        v = g.genrand_int32();
    // The C++ standard prescribes this value as the 10000th output of a default-constructed
    // std::mt19937, whose seed is 5489.
    EXPECT_EQ(v, 4123659995u);

    // The standard library's engine is the same reference generator: compare across regenerations.
    for (std::uint32_t seed : {0u, 1u, 19650218u, 0xffffffffu}) {
        qelm::mt19937 ours;
        ours.init_genrand(seed);
        std::mt19937 theirs(seed);
        // 2000 draws exhaust the 624 words of state three times, after words 624, 1248 and 1872.
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(ours.genrand_int32(), theirs()) << seed << ' ' << i;
    }
}

TEST(mt19937, an_unseeded_generator_draws_as_seed_5489)
{
    qelm::mt19937 g;
    // Construction leaves the generator unseeded; the first draw seeds it, so seeded() turns true
    // only after that.
    EXPECT_FALSE(g.seeded());
    EXPECT_EQ(g.genrand_int32(), 3499211612u);
    EXPECT_TRUE(g.seeded());
}

TEST(mt19937, array_seed_matches_the_reference_sequence)
{
    std::uint32_t const key[] = {0x123, 0x234, 0x345, 0x456};
    qelm::mt19937 g;
    g.init_by_array(key, 4);
    for (std::uint32_t want : {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u})
        EXPECT_EQ(g.genrand_int32(), want);
}

TEST(random_source, uniform_double_takes_27_high_bits_from_the_first_word_and_26_from_the_second)
{
    struct c {
        std::uint32_t a, b;
        double want;
    };
    // The value is ((a >> 5) * 2^26 + (b >> 6)) / 2^53. So a = 32 gives 1 * 2^26 / 2^53 = 2^-27, b
    // = 64 gives 2^-53, and two full words give (2^53 - 1) / 2^53, the largest result, still below
    // 1. Each of these is exact in a double, which allows EXPECT_EQ.
    for (auto const& [a, b, want] : {
             c{0, 0, 0.0},
             c{31, 63, 0.0}, // the dropped low bits
             c{32, 0, 0x1p-27},
             c{0, 64, 0x1p-53},
             c{0x80000000u, 0, 0.5},
             c{0, 0xffffffffu, 0x1p-27 - 0x1p-53},
             c{0xffffffffu, 0xffffffffu, 1.0 - 0x1p-53},
         })
        EXPECT_EQ(qelm::uniform_double(a, b), want) << a << ' ' << b;
}

TEST(random_source, draws_are_uniform_in_the_unit_interval)
{
    int const draws = 200000;
    qelm::mt19937 g;
    g.init_genrand(20261218u);
    double sum = 0, sum_sq = 0;
    int low_half = 0;
    for (int i = 0; i < draws; ++i) {
        double const x = g.next_double();
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        sum += x;
        sum_sq += x * x;
        low_half += x < 0.5;
    }
    // Mean 1/2 and variance 1/12, each to within about five standard errors.
    EXPECT_NEAR(sum / draws, 0.5, 0.0035);
    EXPECT_NEAR(sum_sq / draws - (sum / draws) * (sum / draws), 1.0 / 12.0, 0.0015);
    // The count of low draws has a standard deviation of sqrt(200000 / 4), about 224, so 1200
    // allows a little over five of them. The seed is fixed, so the outcome is the same on every
    // run.
    EXPECT_NEAR(low_half, draws / 2, 1200);
}

TEST(random_source, a_draw_is_the_uniform_double_of_the_next_two_words)
{
    qelm::mt19937 drawn, words;
    drawn.init_genrand(11u);
    words.init_genrand(11u);
    for (int i = 0; i < 700; ++i) { // across a regeneration
        std::uint32_t const a = words.genrand_int32();
        std::uint32_t const b = words.genrand_int32();
        ASSERT_EQ(drawn.next_double(), qelm::uniform_double(a, b)) << i;
    }
}

TEST(random_source, mixed_seeds_start_streams_apart)
{
    // The streams of neighbouring seeds and of one seed's neighbouring indices, as a channel's effect
    // and its generators take them: no two seeds alike, no two streams sharing a draw.
    constexpr int draws = 5000;
    std::vector<std::uint32_t> seeds;
    for (std::uint64_t seed : {0ull, 1ull, 2ull, 0xffffffffull})
        for (std::uint64_t index : {0ull, 1ull, 2ull, 7ull})
            seeds.push_back(qelm::mixed_seed(seed, index));
    std::vector<std::vector<double>> values;
    for (std::uint32_t seed : seeds) {
        qelm::mt19937 g;
        g.init_genrand(seed);
        // The reference holds only until the next emplace_back(), which may move the inner
        // vectors; it is not used beyond this iteration.
        auto& v = values.emplace_back(draws);
        g.uniform_doubles(v.data(), draws);
    }
    for (std::size_t t = 0; t < seeds.size(); ++t) {
        for (std::size_t u = t + 1; u < seeds.size(); ++u) {
            EXPECT_NE(seeds[t], seeds[u]) << t << ' ' << u;
            // Counts equal values at the same position only; a stream that repeats another one
            // shifted by some draws would not show here.
            int same = 0;
            for (int i = 0; i < draws; ++i)
                same += values[t][static_cast<std::size_t>(i)] == values[u][static_cast<std::size_t>(i)];
            EXPECT_EQ(same, 0) << t << ' ' << u;
        }
    }
    // A seed is a fixed function of its two numbers.
    EXPECT_EQ(qelm::mixed_seed(3, 5), qelm::mixed_seed(3, 5));
    EXPECT_NE(qelm::mixed_seed(3, 5), qelm::mixed_seed(5, 3));
}

} // namespace

namespace {

TEST(random_source, a_filled_run_equals_pairs_drawn_one_word_at_a_time_across_regenerations)
{
    // From an even and an odd word position: an odd one leaves a pair straddling the regeneration.
    for (unsigned const offset : {0u, 1u, 623u}) {
        SCOPED_TRACE(offset);
        qelm::mt19937 filled, drawn;
        filled.init_genrand(7u);
        drawn.init_genrand(7u);
        for (unsigned i = 0; i < offset; ++i) {
            filled.genrand_int32();
            drawn.genrand_int32();
        }
        // 1500 doubles take 3000 words, so the state is regenerated at least four times within one
        // fill. With offset 623 the very first pair is split: its first word is the last of the
        // old state, its second the first of the new one.
        std::vector<double> run(1500);
        filled.uniform_doubles(run.data(), static_cast<unsigned>(run.size()));
        for (std::size_t i = 0; i < run.size(); ++i) {
            std::uint32_t const a = drawn.genrand_int32();
            std::uint32_t const b = drawn.genrand_int32();
            ASSERT_EQ(run[i], qelm::uniform_double(a, b)) << i;
        }
    }
}

} // namespace
