#include "platform/packed_objects.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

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

// Whether the page at `p` is mapped: msync fails with ENOMEM on memory that is not.
bool mapped(void* p)
{
    auto const page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    errno = 0;
    return msync(reinterpret_cast<void*>(address(p) & ~(page - 1)), page, MS_ASYNC) == 0 || errno != ENOMEM;
}

TEST(packed_objects, the_end_unmaps_each_block_once_no_object_lives_in_it)
{
    // A host that unloads the module gets its blocks back: at the packing's end those that hold no
    // object go at once, and one that still holds objects (a static or a thread that outlived the end)
    // goes when its last one is given back, its objects usable until then. Objects taken after the end
    // are packed the same way and their block goes with them. The packing is the test's own.
    static qelm::packed_objects::packing packing; // never destroyed, as the process's
    constexpr std::size_t bytes = 3000;
    std::vector<void*> objects(2000); // some 6 MB, three blocks or four
    for (auto& p : objects) {
        p = packing.take(bytes);
        std::memset(p, 0x5a, bytes);
    }
    std::set<std::uintptr_t> blocks;
    for (auto* p : objects)
        blocks.insert(address(p) / packed::block_bytes);
    ASSERT_EQ(packing.mapped_blocks(), blocks.size());
    ASSERT_GE(blocks.size(), 3u);

    // The first object and the last outlive the end; every other is given back before it.
    void* const first = objects.front();
    void* const last = objects.back();
    ASSERT_NE(address(first) / packed::block_bytes, address(last) / packed::block_bytes);
    for (std::size_t k = 1; k + 1 < objects.size(); ++k)
        packing.give(objects[k], bytes);
    EXPECT_EQ(packing.mapped_blocks(), blocks.size()) << "a block stays while the packing lives";
    EXPECT_TRUE(mapped(objects[objects.size() / 2])) << "the measure sees a mapped block";

    packing.close();
    EXPECT_EQ(packing.mapped_blocks(), 2u);
    EXPECT_FALSE(mapped(objects[objects.size() / 2])) << "a block with no object left stayed mapped";
    EXPECT_TRUE(mapped(first));
    EXPECT_TRUE(mapped(last));
    EXPECT_EQ(static_cast<unsigned char const*>(first)[bytes - 1], 0x5a);

    // Taken after the end, from the block the packing was filling or from a new one.
    void* const late = packing.take(bytes);
    std::memset(late, 0x33, bytes);
    packing.give(first, bytes);
    EXPECT_FALSE(mapped(first)) << "the first block stayed mapped after its last object was given back";
    EXPECT_GE(packing.mapped_blocks(), 1u);
    packing.give(last, bytes);
    packing.give(late, bytes);
    EXPECT_EQ(packing.mapped_blocks(), 0u);
    EXPECT_FALSE(mapped(last));
    EXPECT_FALSE(mapped(late));
}

} // namespace
