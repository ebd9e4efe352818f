#include "dsp/rand_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

std::vector<std::int32_t> draws(qelm::rand_stream& s, int n)
{
    std::vector<std::int32_t> v(static_cast<std::size_t>(n));
    for (auto& x : v)
        x = s.next();
    return v;
}

TEST(rand_stream, a_seeded_stream_draws_what_srand_and_rand_draw)
{
    // Seed 0 counts as 1 in the C library; the large seed wraps its seeding arithmetic.
    for (unsigned seed : {0u, 1u, 2u, 12345u, 0xffffffffu}) {
        std::srand(seed);
        qelm::rand_stream stream(seed);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(stream.next(), std::rand()) << "seed " << seed << ", draw " << i;
    }
    qelm::rand_stream reseeded(7);
    draws(reseeded, 100);
    reseeded.seed(99);
    std::srand(99);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(reseeded.next(), std::rand()) << "after reseeding, draw " << i;
}

TEST(rand_stream, streams_and_their_copies_do_not_touch_each_other)
{
    qelm::rand_stream alone(5);
    auto const sequence = draws(alone, 600);

    // Interleaved with another stream of the same seed, one of another seed and the C library's own.
    qelm::rand_stream a(5);
    qelm::rand_stream b(5);
    qelm::rand_stream other(6);
    std::srand(5);
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        ASSERT_EQ(a.next(), sequence[i]) << i;
        other.next();
        std::rand();
        ASSERT_EQ(b.next(), sequence[i]) << i;
    }

    // A copy taken halfway goes on from there on its own state, also once the original is gone.
    auto original = std::make_unique<qelm::rand_stream>(5);
    draws(*original, 300);
    qelm::rand_stream copy(*original);
    qelm::rand_stream assigned(1);
    assigned = *original;
    draws(*original, 50);
    original.reset();
    for (std::size_t i = 300; i < sequence.size(); ++i) {
        ASSERT_EQ(copy.next(), sequence[i]) << i;
        ASSERT_EQ(assigned.next(), sequence[i]) << i;
    }

    // A stream made without a seed draws what a process that never called srand() draws: seed 1.
    qelm::rand_stream unseeded;
    qelm::rand_stream one(1);
    EXPECT_EQ(draws(unseeded, 8), draws(one, 8));
}

TEST(rand_stream, a_fill_draws_what_as_many_calls_of_next_draw_and_the_two_interleave)
{
    // Runs of every length from 0 to 70 (more than twice the 31 words of state, so both pointers wrap
    // from every position), each checked against rand() after srand(), then single draws after them.
    for (unsigned seed : {0u, 3u, 0xffffffffu}) {
        std::srand(seed);
        qelm::rand_stream stream(seed);
        std::vector<std::int32_t> run(70);
        for (unsigned length = 0; length <= 70; ++length) {
            stream.fill(run.data(), length);
            for (unsigned i = 0; i < length; ++i)
                ASSERT_EQ(run[i], std::rand()) << "seed " << seed << ", run of " << length << ", draw " << i;
            ASSERT_EQ(stream.next(), std::rand()) << "seed " << seed << ", after a run of " << length;
        }
    }
}

} // namespace
