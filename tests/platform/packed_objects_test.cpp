#include "platform/packed_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

namespace packed = qelm::packed_objects;

std::uintptr_t address(void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

// Sizes no parameter has, so that what a test takes is its own.
constexpr std::size_t sizes[] = {1000, 3000, 4096};

TEST(packed_objects, objects_lie_one_after_the_other_on_whole_lines_of_few_blocks)
{
    struct taken {
        std::uintptr_t at;
        std::size_t bytes;
    };
    std::vector<taken> all;
    std::size_t total = 0;
    for (int i = 0; i < 1500; ++i)
        for (auto bytes : sizes) {
            void* const p = packed::take(bytes);
            std::memset(p, 0x5a, bytes);
            all.push_back({address(p), bytes});
            total += (bytes + 63) / 64 * 64;
        }
    std::sort(all.begin(), all.end(), [](taken const& a, taken const& b) { return a.at < b.at; });
    std::set<std::uintptr_t> blocks;
    for (std::size_t k = 0; k < all.size(); ++k) {
        EXPECT_EQ(all[k].at % 64, 0u);
        if (k + 1 < all.size()) {
            EXPECT_GE(all[k + 1].at, all[k].at + all[k].bytes) << "objects overlap";
        }
        blocks.insert(all[k].at / packed::block_bytes);
        blocks.insert((all[k].at + all[k].bytes - 1) / packed::block_bytes);
    }
    // The objects fill blocks in turn; a block's tail that cannot hold the next object is left over.
    EXPECT_LE(blocks.size(), total / packed::block_bytes + 2);
    for (auto const& t : all)
        packed::give(reinterpret_cast<void*>(t.at), t.bytes);
}

TEST(packed_objects, what_is_given_back_serves_the_next_objects_of_its_size)
{
    for (auto bytes : sizes) {
        SCOPED_TRACE(bytes);
        std::vector<void*> first(400);
        for (auto& p : first)
            p = packed::take(bytes);
        for (auto* p : first)
            packed::give(p, bytes);
        // Any size that rounds to the same lines takes from the same list.
        std::size_t const lines = (bytes + 63) / 64 * 64;
        std::set<void*> again;
        for (std::size_t k = 0; k < first.size(); ++k)
            again.insert(packed::take(lines - k % 64));
        EXPECT_EQ(again, std::set<void*>(first.begin(), first.end()));
        for (auto* p : again)
            packed::give(p, bytes);
    }
}

TEST(packed_objects, larger_objects_and_objects_of_many_threads_are_served)
{
    void* const large = packed::take(packed::largest_packed + 1);
    std::memset(large, 1, packed::largest_packed + 1);
    packed::give(large, packed::largest_packed + 1);

    std::vector<std::thread> threads;
    std::vector<std::vector<void*>> taken(4);
    for (std::size_t t = 0; t < taken.size(); ++t)
        threads.emplace_back([&taken, t] {
            for (int i = 0; i < 2000; ++i) {
                taken[t].push_back(packed::take(3000));
                if (i % 3 == 0) {
                    packed::give(taken[t].back(), 3000);
                    taken[t].pop_back();
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    std::set<void*> distinct;
    std::size_t count = 0;
    for (auto const& list : taken) {
        distinct.insert(list.begin(), list.end());
        count += list.size();
    }
    EXPECT_EQ(distinct.size(), count);
    for (auto const& list : taken)
        for (auto* p : list)
            packed::give(p, 3000);
}

} // namespace
