#pragma once

// Heap use on each thread, counted where every allocation of the process passes: the executable's own
// malloc family (counted_heap.cpp), which the loaded bundle's calls (the framework's buffers as much as
// operator new, which the C++ library serves through malloc) bind to ahead of the C library's, and
// which hands each request on to the C library's allocator, and every release. The same place can
// refuse large requests, as a system out of memory does, hold one for a while, and count the large
// blocks held. A sanitizer brings an allocator of its own, so its builds count nothing and the tests
// that count, hold or refuse are skipped there.

#include <cstddef>
#include <cstdint>
#include <utility>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define COUNTS_ALLOCATIONS 0
#else
#define COUNTS_ALLOCATIONS 1
#endif

namespace counted_heap {

// The allocations the calling thread has made so far.
std::int64_t allocations_on_this_thread() noexcept;

// Requests of at least this many bytes on the calling thread fail (operator new then throws
// std::bad_alloc); SIZE_MAX refuses none. Returns the limit before.
std::size_t refuse_from_bytes(std::size_t bytes) noexcept;

// The next request of at least `bytes` on any thread fails, once (the system short of memory for a
// moment); SIZE_MAX disarms it. And how many such requests have failed so far.
void refuse_once_from_bytes(std::size_t bytes) noexcept;
std::int64_t refused_once_so_far() noexcept;

// The bytes the process holds in blocks of at least `large_block` bytes (the room worker's blocks, the
// effects' long lines, the host's long buffers), counted as they are allocated and freed.
inline constexpr std::size_t large_block = std::size_t{1} << 20;
std::int64_t large_bytes_held() noexcept;

// The next request of at least `bytes` on any other thread than the calling one (realloc aside) waits,
// before the C library serves it, until the calling thread calls let_go(): a test so acts while that
// thread is inside the allocation. Whether a thread waits so now. let_go() returns once the request it
// lets go on has been served and counted.
void hold_next_from_bytes(std::size_t bytes) noexcept;
bool holding() noexcept;
void let_go() noexcept;

// While it lives, the allocations of this thread from `bytes` on fail.
class refusing_allocations {
public:
    explicit refusing_allocations(std::size_t bytes) noexcept : before(refuse_from_bytes(bytes)) {}
    ~refusing_allocations() { refuse_from_bytes(before); }
    refusing_allocations(refusing_allocations const&) = delete;
    refusing_allocations& operator=(refusing_allocations const&) = delete;

private:
    std::size_t before;
};

} // namespace counted_heap
