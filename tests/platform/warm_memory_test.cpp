#include "platform/warm_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

namespace warm = qelm::warm_memory;

// Sizes between any two an effect asks for (the smallest pooled lines take some 570 KiB), so that the
// blocks the tests handle are their own.
constexpr std::size_t odd_size = 270 * 1024 + 4 * 17;
static_assert(2 * odd_size + 64 < 570 * 1024 && odd_size - 64 >= warm::pooled_bytes);

// A pool of the test's own, closed at the test's end, so that its blocks go back to the heap.
struct own_pool : warm::pool {
    ~own_pool() { close(); }
};

TEST(warm_memory, a_block_given_back_serves_the_next_request_it_fits_without_the_heap)
{
    // The smallest fitting idle block serves a request: the larger one given back with it stays for a
    // larger request, and small requests never take a pooled block. A pool of the test's own: the
    // process's holds what earlier tests gave back, and best fit hands out those.
    own_pool pool;
    void* const large = pool.take(2 * odd_size);
    void* const small = pool.take(odd_size);
    pool.give(large, 2 * odd_size);
    pool.give(small, odd_size);
    auto const before = pool.counts();
    EXPECT_EQ(before.heap_blocks, 2u);
    EXPECT_EQ(before.idle_blocks, 2);
    void* const again = pool.take(odd_size - 64);
    void* const again_large = pool.take(odd_size + 64);
    EXPECT_EQ(again, small);
    EXPECT_EQ(again_large, large);
    EXPECT_EQ(pool.counts().heap_blocks, before.heap_blocks);
    EXPECT_EQ(pool.counts().taken_blocks, before.taken_blocks + 2);
    EXPECT_EQ(pool.counts().idle_blocks, 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(again) % 64, 0u);

    void* const tiny = pool.take(1000);
    EXPECT_NE(tiny, small);
    EXPECT_NE(tiny, large);
    EXPECT_EQ(pool.counts().taken_blocks, before.taken_blocks + 2);
    pool.give(tiny, 1000);
    pool.give(again, odd_size - 64);
    pool.give(again_large, odd_size + 64);
}

TEST(warm_memory, a_reserved_block_waits_for_the_first_request_of_its_size)
{
    own_pool pool;
    pool.reserve(3 * odd_size);
    auto const before = pool.counts();
    EXPECT_EQ(before.idle_blocks, 1);
    void* const block = pool.take(3 * odd_size);
    EXPECT_EQ(pool.counts().heap_blocks, before.heap_blocks);
    // Reserving again finds the idle block that fits rather than making another.
    pool.give(block, 3 * odd_size);
    pool.reserve(3 * odd_size);
    EXPECT_EQ(pool.counts().idle_blocks, 1);
    EXPECT_EQ(pool.take(3 * odd_size), block);
    pool.give(block, 3 * odd_size);
}

TEST(warm_memory, threads_taking_and_giving_at_once_never_share_a_block)
{
    // Each thread marks the block it holds with its own number and finds the mark unchanged before it
    // gives the block back; a block handed to two holders at once shows the other's mark.
    constexpr int threads = 4;
    constexpr int rounds = 20000;
    std::atomic<int> shared{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                std::size_t const bytes = odd_size + 64 * static_cast<std::size_t>(r % 3);
                auto* p = static_cast<std::int32_t*>(warm::take(bytes));
                p[0] = t;
                p[bytes / sizeof(std::int32_t) - 1] = t;
                std::this_thread::yield();
                if (p[0] != t || p[bytes / sizeof(std::int32_t) - 1] != t)
                    shared.fetch_add(1);
                warm::give(p, bytes);
            }
        });
    for (auto& t : running)
        t.join();
    EXPECT_EQ(shared.load(), 0);
}

TEST(warm_memory, a_pool_that_ended_sends_what_comes_back_later_to_the_heap)
{
    // The end of a pool's life, as the process's meets it at exit or when a host unloads the module: its
    // idle blocks go back to the heap, and so does a block an effect destroyed later gives back, while an
    // effect made later takes fresh memory.
    own_pool pool;
    pool.reserve(odd_size);
    void* const held = pool.take(odd_size);
    pool.reserve(odd_size);
    pool.close();
    EXPECT_EQ(pool.counts().idle_blocks, 0);
    pool.give(held, odd_size);
    EXPECT_EQ(pool.counts().idle_blocks, 0);
    auto const before = pool.counts();
    void* const later = pool.take(odd_size);
    EXPECT_EQ(pool.counts().heap_blocks, before.heap_blocks + 1);
    pool.give(later, odd_size);
    EXPECT_EQ(pool.counts().idle_blocks, 0);
}

TEST(warm_memory, a_preparation_leaves_the_idle_blocks_to_takes_meanwhile_and_writes_none_taken)
{
    // One instance prepares over and over, and so goes over every idle block, while another's audio
    // thread takes a block now and then, marks it and gives it back: every take finds an idle block,
    // and every mark is still there when the block goes back. The blocks are as large as an effect's
    // largest lines, so that going over one takes a while.
    constexpr std::size_t large = std::size_t{16} << 20;
    own_pool pool;
    pool.reserve(large);
    std::atomic<bool> preparing{true};
    std::atomic<int> takes{0};
    std::atomic<int> overwritten{0};
    std::thread audio([&] {
        constexpr std::size_t last = large / sizeof(std::int32_t) - 1;
        for (std::int32_t round = 1; preparing.load(); ++round) {
            auto* const p = static_cast<std::int32_t*>(pool.take(large));
            p[0] = round;
            p[last / 2] = round;
            p[last] = round;
            std::this_thread::yield();
            if (p[0] != round || p[last / 2] != round || p[last] != round)
                overwritten.fetch_add(1);
            pool.give(p, large);
            takes.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    while (takes.load() == 0)
        std::this_thread::yield();
    for (int i = 0; i < 50; ++i)
        pool.reserve(large);
    preparing = false;
    audio.join();
    EXPECT_EQ(pool.counts().heap_blocks, 0u) << "of " << takes.load() << " takes";
    EXPECT_EQ(overwritten.load(), 0);
}

} // namespace
