// The VST3 client's change flags: the two-level cache reports what the framework's one-level cache
// reports, in the same order, and loses no flag set while a walk runs.

#include "platform/word_flag_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

using cache = juce::FlagCache<1>;

std::vector<std::size_t> walk(cache& c)
{
    std::vector<std::size_t> seen;
    c.ifSet([&](std::size_t index, juce::uint32 bits) {
        EXPECT_EQ(bits, 1u);
        seen.push_back(index);
    });
    return seen;
}

TEST(word_flag_cache, reports_each_set_item_once_in_ascending_order_then_nothing)
{
    // The plug-in's parameter count (a word and a summary word left partly unused), one word exactly,
    // and one item.
    struct size_case {
        std::size_t items;
        std::vector<std::size_t> set; // in any order, with repeats
    };
    std::vector<size_case> const cases{
        {4948, {4947, 0, 31, 32, 1023, 1024, 1025, 4947, 2000, 33, 0}},
        {32, {31, 5, 0, 5}},
        {1, {0}},
    };
    for (auto const& c : cases) {
        cache flags(c.items);
        EXPECT_TRUE(walk(flags).empty()) << c.items << " items, fresh";
        for (auto index : c.set)
            flags.set(index, 1);
        std::set<std::size_t> const distinct(c.set.begin(), c.set.end());
        std::vector<std::size_t> const expected(distinct.begin(), distinct.end());
        EXPECT_EQ(walk(flags), expected) << c.items << " items";
        EXPECT_TRUE(walk(flags).empty()) << c.items << " items, walked twice";
    }
}

TEST(word_flag_cache, only_the_lowest_bit_is_a_flag_and_clear_drops_everything)
{
    cache flags(100);
    flags.set(7, 2);
    EXPECT_TRUE(walk(flags).empty());
    flags.set(7, 3);
    flags.set(99, 1);
    flags.clear();
    EXPECT_TRUE(walk(flags).empty());
    flags.set(64, 1);
    EXPECT_EQ(walk(flags), std::vector<std::size_t>{64});
}

TEST(word_flag_cache, a_flag_set_during_walks_is_reported_by_a_later_walk)
{
    // A writer thread sets every item once, in a shuffled order, while the reader walks; after the
    // writer is done one more walk must complete the set, each item reported exactly once.
    constexpr std::size_t items = 4948;
    std::vector<std::size_t> order(items);
    for (std::size_t i = 0; i < items; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(3u));

    cache flags(items);
    std::vector<int> reported(items, 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (auto index : order)
            flags.set(index, 1);
        done = true;
    });
    while (!done)
        for (auto index : walk(flags))
            ++reported[index];
    writer.join();
    for (auto index : walk(flags))
        ++reported[index];
    for (std::size_t i = 0; i < items; ++i)
        ASSERT_EQ(reported[i], 1) << "item " << i;
}

} // namespace
