// Replaces the global allocation functions of this executable. Every form of operator new and delete and
// the C allocation functions forward to the C library's own entry points, so that nothing recurses and
// the framework and the standard library (whose calls to malloc resolve to the executable's) are
// counted like the plug-in's code.

#include "conformance/heap_counter.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <new>

extern "C" {
// These are symbols that glibc exports, so the executable links only against a C library that
// provides them under these names.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace conformance::heap {

namespace {

// Plain thread-locals of the executable: reading them allocates nothing, unlike the dynamic TLS of a
// shared library.
thread_local bool counting = false;
// Running totals for the thread, never reset; a scope measures by subtracting the values it saw
// when it opened.
thread_local std::int64_t allocations = 0;
thread_local std::int64_t releases = 0;
thread_local std::size_t largest = 0; // since the innermost open scope opened

// Runs before the underlying call, so a request that then fails is still counted. The size
// recorded is the one the caller asked for: new of 0 bytes records 0 even though 1 byte is
// requested from the C library.
inline void note_allocation(std::size_t size) noexcept
{
    if (counting) {
        ++allocations;
        largest = std::max(largest, size);
    }
}

// Null is skipped because freeing it releases nothing. The count goes to the thread that frees the
// block, whichever thread allocated it.
inline void note_release(void* pointer) noexcept
{
    if (counting && pointer != nullptr)
        ++releases;
}

void* allocate_or_throw(std::size_t size)
{
    note_allocation(size);
    // A successful operator new must return a non-null pointer, while malloc(0) may return null,
    // so zero is raised to 1 and null here can only mean failure. Calling __libc_malloc rather
    // than malloc also keeps one new from being counted twice.
    if (void* p = __libc_malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc{};
}

void* allocate_aligned_or_throw(std::size_t size, std::align_val_t alignment)
{
    note_allocation(size);
    if (void* p = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc{};
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) noexcept
{
    note_allocation(size);
    return __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}

void release(void* pointer) noexcept
{
    note_release(pointer);
    // Blocks from __libc_memalign are freed the same way as ordinary ones, which is why the sized
    // and aligned forms of delete can ignore their extra arguments.
    __libc_free(pointer);
}

} // namespace

// Totals cover only the periods when a scope was open on this thread.
counts counted_on_this_thread() noexcept
{
    return {allocations, releases};
}

// The initializers save the outer state before the body overwrites it. Scopes must close in
// reverse order of opening, on the thread that opened them, because each one restores what it
// saved here.
counting_scope::counting_scope() noexcept
    : start_{allocations, releases, 0}, was_counting_(counting), outer_largest_(largest)
{
    counting = true;
    largest = 0;
}

counting_scope::~counting_scope()
{
    counting = was_counting_;
    // Hands the inner peak back to the enclosing scope. If the outer scope had seen 100 bytes and
    // the inner one 40, the result is 100; had the inner one seen 300, it would be 300.
    largest = std::max(largest, outer_largest_);
}

// With 10 allocations at opening and 13 now, this reports 3. The peak is not a difference: it is
// read as it stands, so while a nested scope is open it covers only that inner scope.
counts counting_scope::taken() const noexcept
{
    return {allocations - start_.allocations, releases - start_.releases, largest};
}

} // namespace conformance::heap

using conformance::heap::allocate_aligned;
using conformance::heap::allocate_aligned_or_throw;
using conformance::heap::allocate_or_throw;
using conformance::heap::release;

extern "C" {

void* malloc(std::size_t size) noexcept
{
    conformance::heap::note_allocation(size);
    // Unlike operator new, the size is passed on unchanged, so the C library decides what
    // malloc(0) returns.
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    conformance::heap::note_allocation(count * size);
    return __libc_calloc(count, size);
}

// Each call counts as one allocation of the new size, whether or not the block moves, and adds
// nothing to releases.
void* realloc(void* pointer, std::size_t size) noexcept
{
    conformance::heap::note_allocation(size);
    return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    conformance::heap::note_allocation(size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    conformance::heap::note_allocation(size);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept
{
    conformance::heap::note_allocation(size);
    // Accepts only powers of two no smaller than a pointer. For example 32 & 31 is 0 and passes,
    // while 24 & 23 is 16 and is rejected. The request has already been counted by then.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign(alignment, size);
    // A null result for zero bytes is treated as success and stored; on either error return,
    // *result is left untouched.
    if (p == nullptr && size != 0)
        return ENOMEM;
    *result = p;
    return 0;
}

void free(void* pointer) noexcept
{
    release(pointer);
}

} // extern "C"

void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
// The nothrow forms report failure by returning null, so they call the C library directly instead
// of going through the throwing helper.
void* operator new(std::size_t size, std::nothrow_t const&) noexcept
{
    conformance::heap::note_allocation(size);
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept
{
    conformance::heap::note_allocation(size);
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate_aligned_or_throw(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocate_aligned_or_throw(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept
{
    return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept
{
    return allocate_aligned(size, alignment);
}

// Every form of delete ends in the same release as free, so a block counts once whichever way it
// is returned.
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::nothrow_t const&) noexcept { release(pointer); }
void operator delete[](void* pointer, std::nothrow_t const&) noexcept { release(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::align_val_t, std::nothrow_t const&) noexcept { release(pointer); }
void operator delete[](void* pointer, std::align_val_t, std::nothrow_t const&) noexcept { release(pointer); }
