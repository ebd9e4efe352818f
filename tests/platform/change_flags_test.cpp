// The editor's change flags: a take reports each raised item once, in ascending order, and a value
// published before its flag is read by the take that reports it, however the raises and takes
// interleave.

#include "platform/change_flags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

std::vector<std::size_t> taken(qelm::change_flags& flags)
{
    std::vector<std::size_t> seen;
    flags.take([&](std::size_t index) { seen.push_back(index); });
    return seen;
}

TEST(change_flags, a_take_reports_each_raised_item_once_in_ascending_order_then_nothing)
{
    // The plug-in's parameter count (its last flag word and summary word partly unused), one word
    // exactly, and one item; indices beyond the items are ignored.
    struct size_case {
        std::size_t items;
        std::vector<std::size_t> raised; // in any order, with repeats
    };
    std::vector<size_case> const cases{
        {4946, {4945, 0, 31, 32, 1023, 1024, 1025, 4945, 2000, 33, 0, 4946, 100000}},
        {32, {31, 5, 0, 5, 32}},
        {1, {0, 1}},
    };
    for (auto const& c : cases) {
        qelm::change_flags flags(c.items);
        EXPECT_EQ(flags.size(), c.items);
        EXPECT_TRUE(taken(flags).empty()) << c.items << " items, fresh";
        std::set<std::size_t> distinct;
        for (auto index : c.raised) {
            flags.raise(index);
            if (index < c.items)
                distinct.insert(index);
        }
        EXPECT_EQ(taken(flags), std::vector<std::size_t>(distinct.begin(), distinct.end())) << c.items << " items";
        EXPECT_TRUE(taken(flags).empty()) << c.items << " items, taken twice";
    }
}

TEST(change_flags, the_take_after_the_last_raise_reads_every_items_last_value)
{
    // A writer stores a value of every item and raises its flag, round after round over a shuffled
    // order; a reader takes meanwhile and reads the values of what it is told. A raise that finds its
    // flag up leaves it, so this holds only if the take reads after lowering: once the writer is done,
    // one more take must leave the reader with every item's last value.
    constexpr std::size_t items = 4946;
    constexpr int rounds = 40;
    std::vector<std::size_t> order(items);
    for (std::size_t i = 0; i < items; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(5u));

    qelm::change_flags flags(items);
    std::vector<std::atomic<int>> values(items);
    std::vector<int> read(items, 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 1; round <= rounds; ++round)
            for (auto index : order) {
                values[index].store(round);
                flags.raise(index);
            }
        done = true;
    });
    auto take_values = [&] { flags.take([&](std::size_t index) { read[index] = values[index].load(); }); };
    while (!done)
        take_values();
    writer.join();
    take_values();
    for (std::size_t i = 0; i < items; ++i)
        ASSERT_EQ(read[i], rounds) << "item " << i;
}

} // namespace
