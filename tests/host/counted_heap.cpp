#include "host/counted_heap.h"

#include <malloc.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace {

// Initialised constantly and trivially destructible: read and written without the lazy initialisation
// that could itself allocate.
constinit thread_local std::int64_t allocations = 0;
constinit thread_local std::size_t refused_from_bytes = SIZE_MAX;

constinit std::atomic<std::size_t> refused_once_from{SIZE_MAX};
constinit std::atomic<std::int64_t> refused_once{0};

constinit std::atomic<std::int64_t> large_held{0};
constinit std::atomic<std::size_t> held_from{SIZE_MAX};
constinit std::atomic<bool> waiting{false};
constinit std::atomic<bool> let_go_now{false};
constinit std::atomic<bool> served{false};
// The thread that armed the hold, whose own requests never wait: it is the one that lets go.
constinit thread_local bool arming = false;

// A request of `bytes` armed to wait: waits, yielding, until the test lets it go; whether it waited.
bool wait_if_held(std::size_t bytes) noexcept
{
    std::size_t armed = held_from.load(std::memory_order_relaxed);
    if (arming || bytes < armed || !held_from.compare_exchange_strong(armed, SIZE_MAX))
        return false;
    waiting.store(true);
    while (!let_go_now.load())
        sched_yield();
    waiting.store(false);
    return true;
}

// The block's usable size, the same at its allocation and at its release, counted where it is large.
void count_large(void* block, int sign) noexcept
{
    if (block == nullptr)
        return;
    std::size_t const bytes = malloc_usable_size(block);
    if (bytes >= counted_heap::large_block)
        large_held.fetch_add(sign * static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

bool refused(std::size_t bytes) noexcept
{
    if (bytes < refused_from_bytes) {
        std::size_t armed = refused_once_from.load(std::memory_order_relaxed);
        if (bytes < armed || !refused_once_from.compare_exchange_strong(armed, SIZE_MAX))
            return false;
        refused_once.fetch_add(1);
    }
    errno = ENOMEM;
    return true;
}

// A request of `bytes` that `allocate` serves, unless it is refused, counted.
template <class Allocate>
void* counted(std::size_t bytes, Allocate allocate) noexcept
{
    ++allocations;
    bool const held = wait_if_held(bytes);
    void* const block = refused(bytes) ? nullptr : allocate();
    count_large(block, 1);
    if (held)
        served.store(true);
    return block;
}

} // namespace

namespace counted_heap {

std::int64_t allocations_on_this_thread() noexcept
{
    return allocations;
}

void refuse_once_from_bytes(std::size_t bytes) noexcept
{
    refused_once_from.store(bytes);
}

std::int64_t refused_once_so_far() noexcept
{
    return refused_once.load();
}

std::int64_t large_bytes_held() noexcept
{
    return large_held.load();
}

void hold_next_from_bytes(std::size_t bytes) noexcept
{
    arming = bytes != SIZE_MAX;
    let_go_now.store(false);
    served.store(false);
    held_from.store(bytes);
}

bool holding() noexcept
{
    return waiting.load();
}

void let_go() noexcept
{
    arming = false;
    held_from.store(SIZE_MAX);
    bool const held = waiting.load();
    let_go_now.store(true);
    while (held && !served.load())
        sched_yield();
}

std::size_t refuse_from_bytes(std::size_t bytes) noexcept
{
    std::size_t const before = refused_from_bytes;
    refused_from_bytes = bytes;
    return before;
}

} // namespace counted_heap

#if COUNTS_ALLOCATIONS
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) noexcept
{
    return counted(size, [&] { return __libc_malloc(size); });
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    return counted(count * size, [&] { return __libc_calloc(count, size); });
}

void* realloc(void* block, std::size_t size) noexcept
{
    ++allocations;
    if (refused(size))
        return nullptr;
    // A block moved or freed (a size of 0) is no longer held; one that stays in place is counted anew.
    std::size_t const before = block != nullptr ? malloc_usable_size(block) : 0;
    void* const moved = __libc_realloc(block, size);
    if (moved != nullptr || size == 0) {
        if (before >= counted_heap::large_block)
            large_held.fetch_sub(static_cast<std::int64_t>(before), std::memory_order_relaxed);
        count_large(moved, 1);
    }
    return moved;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    return counted(size, [&] { return __libc_memalign(alignment, size); });
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    return counted(size, [&] { return __libc_memalign(alignment, size); });
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* const memory = counted(size, [&] { return __libc_memalign(alignment, size); });
    if (memory == nullptr)
        return ENOMEM;
    *block = memory;
    return 0;
}

void free(void* block) noexcept
{
    count_large(block, -1);
    __libc_free(block);
}
}
#endif
