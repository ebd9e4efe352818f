#pragma once

// Memory for the thousands of small objects that are made together and then visited together, as a
// host's wrapper visits the parameters, thousands of changes in one block. Taken from the heap, each
// lay among the strings and tables made with it on a page of its own, and a pass over them missed the
// address translation once per object. Here they lie one after the other in 2 MiB blocks that the
// kernel is asked to back with huge pages: a pass over all of them touches a few pages.
//
// Each object gets whole cache lines, so that one written by the audio thread never shares a line
// with one another thread reads. Freed memory waits in a list of its size for the next object of that
// size; the blocks stay until the module's end, which unmaps them (packing::close). Thread-safe; it
// locks, so not for the audio thread.

#include <array>
#include <cstddef>
#include <mutex>

namespace qelm::packed_objects {

// Sizes up to this are packed; larger ones come from the heap.
inline constexpr std::size_t largest_packed = 4096;
inline constexpr std::size_t block_bytes = std::size_t{2} << 20;

// What stands in the first line of each block, and what a free object holds (packed_objects.cpp).
struct block_header;
struct free_object;

// A set of blocks and the lists of free objects in them. The process has one, which the functions
// below use; a test makes its own. A packing is never destroyed (it has no destructor; close() unmaps
// its blocks), since an object may be given back after the packing's own end: the process's at exit,
// or when a host unloads the module, where a static or a thread outlives it.
class packing {
public:
    constexpr packing() noexcept = default;
    packing(packing const&) = delete;
    packing& operator=(packing const&) = delete;

    // `bytes` of uninitialised memory aligned to 64 bytes; throws std::bad_alloc.
    void* take(std::size_t bytes);
    // Gives back what take(bytes) returned.
    void give(void* memory, std::size_t bytes) noexcept;
    // The packing's end: each block that holds no object is unmapped now, and each of the others when
    // its last object is given back. Objects may still be taken; their blocks go the same way.
    void close() noexcept;
    // The blocks mapped now.
    std::size_t mapped_blocks() const noexcept;

private:
    void unmap(block_header* block) noexcept;

    mutable std::mutex lock;
    std::array<free_object*, largest_packed / 64> free{};
    // Every block mapped before the end, the newest first; the end visits them once.
    block_header* blocks = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    std::size_t mapped = 0;
    bool closed = false;
};

// The process's packing.
void* take(std::size_t bytes);
void give(void* memory, std::size_t bytes) noexcept;

} // namespace qelm::packed_objects

namespace qelm {

// A base that makes a class's objects packed; `new` and `delete` of the class and of every class
// derived from it go through packed_objects.
struct packed_allocation {
    static void* operator new(std::size_t bytes) { return packed_objects::take(bytes); }
    static void operator delete(void* memory, std::size_t bytes) noexcept { packed_objects::give(memory, bytes); }
};

} // namespace qelm
