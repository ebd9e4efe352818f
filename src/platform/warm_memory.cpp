#include "platform/warm_memory.h"

#include "platform/closed_at_exit.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace qelm::warm_memory {

// A pooled block: its capacity, then the memory handed out, one alignment further on.
struct alignas(64) block_header {
    std::size_t capacity = 0;
};

namespace {

constexpr std::align_val_t block_alignment{64};

using header = block_header;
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

// Asks the system to make the pages of [start, start + bytes) present and writable, as a write to each
// would, without writing; a system without the request (before Linux 5.14) leaves them as they are.
void make_writable(void* start, std::size_t bytes) noexcept
{
    auto const page = static_cast<std::uintptr_t>(getpagesize());
    auto const first = reinterpret_cast<std::uintptr_t>(start) & ~(page - 1);
    auto const end = reinterpret_cast<std::uintptr_t>(start) + bytes;
    madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

} // namespace

// The slot of the smallest idle block of at least `bytes`, or -1.
int pool::best_fit(std::size_t bytes, header*& block) const noexcept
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

block_header* pool::take_idle(std::size_t bytes) noexcept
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

bool pool::put(header* h) noexcept
{
    for (std::size_t i = 0; i < idle_slots; ++i) {
        header* empty = nullptr;
        // The capacity goes first: a look that finds the block reads at worst an older one's.
        if (slots[i].load(std::memory_order_relaxed) != nullptr)
            continue;
        capacities[i].store(h->capacity, std::memory_order_relaxed);
        if (slots[i].compare_exchange_strong(empty, h)) {
            settle(i, h);
            return true;
        }
    }
    return false;
}

// After `h` went into `slot`: a pool closed meanwhile keeps nothing, so the block leaves the slot again
// for the heap, unless another thread took it first. The slot's exchange and the look at `closed` on
// either side (here and in close) are sequentially consistent: one of the two sees the other.
void pool::settle(std::size_t slot, header* h) noexcept
{
    if (closed.load() && slots[slot].compare_exchange_strong(h, nullptr))
        delete_block(h);
}

void* pool::take(std::size_t bytes)
{
    if (bytes < pooled_bytes)
        return ::operator new(bytes);
    taken_blocks.fetch_add(1, std::memory_order_relaxed);
    if (header* h = take_idle(bytes))
        return memory_of(h);
    heap_blocks.fetch_add(1, std::memory_order_relaxed);
    return memory_of(new_block(bytes));
}

void pool::give(void* memory, std::size_t bytes) noexcept
{
    if (memory == nullptr)
        return;
    if (bytes < pooled_bytes) {
        ::operator delete(memory);
        return;
    }
    header* h = header_of(memory);
    if (!put(h))
        delete_block(h);
}

void pool::reserve(std::size_t bytes)
{
    // Every page of every idle block present and writable, so that the system has handed all of them
    // over: one given back before a fork still shares its pages with the process it was forked from,
    // and the first write to each would copy it. The blocks stay in their slots meanwhile, for another
    // instance's audio thread to take (taken out to be written over, they left a take meanwhile to the
    // heap). The system fills the pages in without writing a byte, so a block taken meanwhile is not
    // disturbed, and on one freed meanwhile the call fails or fills in pages the heap holds now.
    for (std::size_t i = 0; i < idle_slots; ++i)
        if (header* h = slots[i].load(std::memory_order_acquire))
            make_writable(h, sizeof(header) + capacities[i].load(std::memory_order_relaxed));
    header* found = nullptr;
    bool const fitting = best_fit(bytes, found) >= 0;
    if (fitting || bytes < pooled_bytes)
        return;
    header* h = new_block(bytes);
    std::memset(memory_of(h), 0, bytes);
    if (put(h))
        return;
    // Every slot holds a block, all of them too small: the smallest gives way. Its capacity is read
    // from the hints, since another thread may take and free it meanwhile; the exchange holds it.
    for (;;) {
        std::size_t smallest = 0;
        for (std::size_t i = 1; i < idle_slots; ++i)
            if (capacities[i].load(std::memory_order_relaxed) < capacities[smallest].load(std::memory_order_relaxed))
                smallest = i;
        header* victim = slots[smallest].load(std::memory_order_acquire);
        capacities[smallest].store(bytes, std::memory_order_relaxed);
        if (slots[smallest].compare_exchange_strong(victim, h)) {
            if (victim != nullptr)
                delete_block(victim);
            settle(smallest, h);
            return;
        }
    }
}

statistics pool::counts() const noexcept
{
    int idle = 0;
    for (auto const& slot : slots)
        idle += slot.load(std::memory_order_relaxed) != nullptr ? 1 : 0;
    return {heap_blocks.load(std::memory_order_relaxed), taken_blocks.load(std::memory_order_relaxed), idle};
}

void pool::close() noexcept
{
    closed.store(true);
    for (auto& slot : slots)
        if (header* h = slot.exchange(nullptr))
            delete_block(h);
}

namespace {

// Closed rather than destroyed, so that an effect destroyed late does not give its block to a pool
// that is gone: what comes back after the close goes to the heap.
constinit pool process_pool;
constinit closed_at_exit<process_pool> end_of_process_pool;

} // namespace

void* take(std::size_t bytes)
{
    return process_pool.take(bytes);
}

void give(void* memory, std::size_t bytes) noexcept
{
    process_pool.give(memory, bytes);
}

void reserve(std::size_t bytes)
{
    process_pool.reserve(bytes);
}

void* take_from_heap(std::size_t bytes)
{
    if (bytes < pooled_bytes)
        return ::operator new(bytes);
    return memory_of(new_block(bytes));
}

void give_to_heap(void* memory, std::size_t bytes) noexcept
{
    if (memory == nullptr)
        return;
    if (bytes < pooled_bytes)
        ::operator delete(memory);
    else
        delete_block(header_of(memory));
}

statistics counts() noexcept
{
    return process_pool.counts();
}

} // namespace qelm::warm_memory
