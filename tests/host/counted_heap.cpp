#include "host/counted_heap.h"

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

void* malloc(std::size_t size) noexcept
{
    ++allocations;
    return refused(size) ? nullptr : __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    ++allocations;
    return refused(count * size) ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept
{
    ++allocations;
    return refused(size) ? nullptr : __libc_realloc(block, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    ++allocations;
    return refused(size) ? nullptr : __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    ++allocations;
    return refused(size) ? nullptr : __libc_memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    ++allocations;
    void* const memory = refused(size) ? nullptr : __libc_memalign(alignment, size);
    if (memory == nullptr)
        return ENOMEM;
    *block = memory;
    return 0;
}
}
#endif
