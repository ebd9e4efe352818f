#pragma once

// Memory for the effects' delay lines that the process has already touched. An effect is created on
// the audio thread when a channel's type changes, and a line of several megabytes taken fresh from the
// system costs a page fault on every 4 KiB the effect clears, some 45 ms in one block where the system
// is slow to hand out pages. The lines therefore come from a process-wide set of idle blocks: a block an
// effect gives back stays resident for the next one, and preparation makes sure that a block as large
// as the largest effect's lines is waiting before any channel switches.
//
// Taking and giving back are lock-free and allocation-free while an idle block fits; the rest goes to
// the heap as before. Small requests (below pooled_bytes) go to the heap directly.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace qelm::warm_memory {

inline constexpr std::size_t pooled_bytes = 256 * 1024;
// At most this many blocks wait idle; one given back beyond them goes to the heap.
inline constexpr int idle_slots = 8;

// What a pool has done so far: blocks taken from the heap (rather than from the idle ones) and blocks
// taken at all, both of pooled size; and the blocks idle now.
struct statistics {
    std::uint64_t heap_blocks = 0;
    std::uint64_t taken_blocks = 0;
    int idle_blocks = 0;
};

// What stands before the memory of a pooled block (warm_memory.cpp).
struct block_header;

// A set of idle blocks. The process has one, which the functions below use; a test makes its own, so
// that what it sees does not depend on what ran before it. A pool is never destroyed (it has no
// destructor; close() gives its blocks back), since an effect may give a block back after the pool's
// own end: the process's pool at exit, or when a host unloads the module.
class pool {
public:
    constexpr pool() noexcept = default;
    pool(pool const&) = delete;
    pool& operator=(pool const&) = delete;

    // `bytes` of memory (uninitialised), aligned to 64 bytes when pooled; throws std::bad_alloc.
    void* take(std::size_t bytes);
    // Gives back what take(bytes) returned.
    void give(void* memory, std::size_t bytes) noexcept;
    // Makes sure an idle block of at least `bytes` waits, its pages touched. Off the audio thread.
    void reserve(std::size_t bytes);
    statistics counts() const noexcept;
    // The pool's end: the idle blocks go back to the heap, as does every block given back from now on,
    // and every block taken comes from there.
    void close() noexcept;

private:
    using header = block_header;

    int best_fit(std::size_t bytes, header*& block) const noexcept;
    header* take_idle(std::size_t bytes) noexcept;
    bool put(header* h) noexcept;
    void settle(std::size_t slot, header* h) noexcept;

    // Each slot empty or holding one idle block. A block is taken by emptying its slot and given back
    // by filling an empty one, so no two threads ever hold the same block. The capacities beside the
    // slots are what a look may read without holding the block: one that another thread took
    // meanwhile may be back in the heap already, its header unmapped. A capacity read there is only a
    // hint; the block's own header decides once the block is held.
    std::array<std::atomic<header*>, idle_slots> slots{};
    std::array<std::atomic<std::size_t>, idle_slots> capacities{};
    std::atomic<std::uint64_t> heap_blocks{0};
    std::atomic<std::uint64_t> taken_blocks{0};
    std::atomic<bool> closed{false};
};

// The process's pool.
void* take(std::size_t bytes);
void give(void* memory, std::size_t bytes) noexcept;
// The same form of memory from the heap alone, never an idle block, and back to the heap: for memory
// made and given back off the audio thread (platform/room.h), which `give` takes back as well.
void* take_from_heap(std::size_t bytes);
void give_to_heap(void* memory, std::size_t bytes) noexcept;
void reserve(std::size_t bytes);
statistics counts() noexcept;

} // namespace qelm::warm_memory

namespace qelm {

// A standard allocator over warm_memory, for the vectors that hold an effect's lines.
template <class T>
struct warm_allocator {
    using value_type = T;
    // Small requests get the plain operator new's alignment, pooled ones 64 bytes.
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    warm_allocator() noexcept = default;
    template <class U>
    warm_allocator(warm_allocator<U> const&) noexcept
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(warm_memory::take(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { warm_memory::give(p, n * sizeof(T)); }

    template <class U>
    bool operator==(warm_allocator<U> const&) const noexcept
    {
        return true;
    }
};

} // namespace qelm
