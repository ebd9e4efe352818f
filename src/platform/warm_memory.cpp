#include "platform/warm_memory.h"

#include <array>
#include <atomic>
#include <cstring>

namespace qelm::warm_memory {

namespace {

constexpr std::align_val_t block_alignment{64};

// A pooled block: its capacity, then the memory handed out, one alignment further on.
struct alignas(64) header {
    std::size_t capacity = 0;
};
static_assert(sizeof(header) == 64);

void* memory_of(header* h) noexcept
{
    return h + 1;
}

header* header_of(void* memory) noexcept
{
    return static_cast<header*>(memory) - 1;
}

header* new_block(std::size_t bytes)
{
    auto* h = static_cast<header*>(::operator new(sizeof(header) + bytes, block_alignment));
    h->capacity = bytes;
    return h;
}

void delete_block(header* h) noexcept
{
    ::operator delete(h, block_alignment);
}

// The idle blocks, each slot empty or holding one. A block is taken by emptying its slot and given back
// by filling an empty one, so no two threads ever hold the same block. The capacities beside the slots
// are what a look may read without holding the block: one that another thread took meanwhile may be
// back in the heap already, its header unmapped. A capacity read there is only a hint; the block's own
// header decides once the block is held.
struct idle_blocks {
    std::array<std::atomic<header*>, idle_slots> slots{};
    std::array<std::atomic<std::size_t>, idle_slots> capacities{};
    std::atomic<std::uint64_t> heap_blocks{0};
    std::atomic<std::uint64_t> taken_blocks{0};

    ~idle_blocks()
    {
        for (auto& slot : slots)
            if (header* h = slot.exchange(nullptr))
                delete_block(h);
    }

    // The slot of the smallest idle block of at least `bytes`, or -1.
    int best_fit(std::size_t bytes, header*& block) const noexcept
    {
        int best = -1;
        std::size_t best_capacity = 0;
        block = nullptr;
        for (int i = 0; i < idle_slots; ++i) {
            auto const at = static_cast<std::size_t>(i);
            header* h = slots[at].load(std::memory_order_acquire);
            std::size_t const capacity = capacities[at].load(std::memory_order_relaxed);
            if (h != nullptr && capacity >= bytes && (block == nullptr || capacity < best_capacity)) {
                best = i;
                block = h;
                best_capacity = capacity;
            }
        }
        return best;
    }

    header* take_idle(std::size_t bytes) noexcept
    {
        header* block = nullptr;
        // A slot emptied or refilled by another thread between the look and the exchange: look again.
        for (int slot; (slot = best_fit(bytes, block)) >= 0;) {
            if (!slots[static_cast<std::size_t>(slot)].compare_exchange_strong(block, nullptr, std::memory_order_acq_rel))
                continue;
            if (block->capacity >= bytes)
                return block;
            // The hint was another block's, which held the slot between the look and the exchange.
            if (!put(block)) {
                delete_block(block);
                return nullptr;
            }
        }
        return nullptr;
    }

    bool put(header* h) noexcept
    {
        for (std::size_t i = 0; i < idle_slots; ++i) {
            header* empty = nullptr;
            // The capacity goes first: a look that finds the block reads at worst an older one's.
            if (slots[i].load(std::memory_order_relaxed) != nullptr)
                continue;
            capacities[i].store(h->capacity, std::memory_order_relaxed);
            if (slots[i].compare_exchange_strong(empty, h, std::memory_order_acq_rel))
                return true;
        }
        return false;
    }
};

constinit idle_blocks pool;

} // namespace

void* take(std::size_t bytes)
{
    if (bytes < pooled_bytes)
        return ::operator new(bytes);
    pool.taken_blocks.fetch_add(1, std::memory_order_relaxed);
    if (header* h = pool.take_idle(bytes))
        return memory_of(h);
    pool.heap_blocks.fetch_add(1, std::memory_order_relaxed);
    return memory_of(new_block(bytes));
}

void give(void* memory, std::size_t bytes) noexcept
{
    if (memory == nullptr)
        return;
    if (bytes < pooled_bytes) {
        ::operator delete(memory);
        return;
    }
    header* h = header_of(memory);
    if (!pool.put(h))
        delete_block(h);
}

void reserve(std::size_t bytes)
{
    // Every page written, so that the system has handed all of them over. Idle blocks are written again
    // too: one given back before a fork still shares its pages with the process it was forked from.
    // A block is out of the pool while it is written, where no other thread can be using it.
    bool fitting = false;
    for (auto& slot : pool.slots) {
        header* h = slot.exchange(nullptr, std::memory_order_acq_rel);
        if (h == nullptr)
            continue;
        std::memset(memory_of(h), 0, h->capacity);
        fitting = fitting || h->capacity >= bytes;
        if (!pool.put(h))
            delete_block(h);
    }
    if (fitting || bytes < pooled_bytes)
        return;
    header* h = new_block(bytes);
    std::memset(memory_of(h), 0, bytes);
    if (pool.put(h))
        return;
    // Every slot holds a block, all of them too small: the smallest gives way. Its capacity is read
    // from the hints, since another thread may take and free it meanwhile; the exchange holds it.
    for (;;) {
        std::size_t smallest = 0;
        for (std::size_t i = 1; i < idle_slots; ++i)
            if (pool.capacities[i].load(std::memory_order_relaxed) < pool.capacities[smallest].load(std::memory_order_relaxed))
                smallest = i;
        header* victim = pool.slots[smallest].load(std::memory_order_acquire);
        pool.capacities[smallest].store(bytes, std::memory_order_relaxed);
        if (pool.slots[smallest].compare_exchange_strong(victim, h, std::memory_order_acq_rel)) {
            if (victim != nullptr)
                delete_block(victim);
            return;
        }
    }
}

statistics counts() noexcept
{
    return {pool.heap_blocks.load(std::memory_order_relaxed), pool.taken_blocks.load(std::memory_order_relaxed)};
}

} // namespace qelm::warm_memory
