#include "platform/packed_objects.h"

#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <new>

namespace qelm::packed_objects {

namespace {

constexpr std::size_t line = 64;
constexpr std::size_t size_classes = largest_packed / line;

std::size_t class_of(std::size_t bytes) noexcept
{
    return (bytes + line - 1) / line - 1;
}

struct free_object {
    free_object* next;
};

// A block aligned to its size, so that a huge page can back it whole: mapped with room to spare and
// trimmed to the aligned part.
char* map_block()
{
    std::size_t const mapped = 2 * block_bytes;
    void* const start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        throw std::bad_alloc();
    auto const address = reinterpret_cast<std::uintptr_t>(start);
    auto const aligned = (address + block_bytes - 1) & ~(block_bytes - 1);
    if (aligned > address)
        munmap(start, aligned - address);
    if (auto const tail = address + mapped - (aligned + block_bytes); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + block_bytes), tail);
    auto* const block = reinterpret_cast<char*>(aligned);
    // Only a wish: without transparent huge pages the block stays in small pages, packed all the same.
    madvise(block, block_bytes, MADV_HUGEPAGE);
    return block;
}

struct packing {
    std::mutex lock;
    std::array<free_object*, size_classes> free{};
    char* next = nullptr;
    char* end = nullptr;
};

// Never destroyed: an object may be given back while the process's statics go.
packing& the_packing()
{
    static auto* const p = new packing;
    return *p;
}

} // namespace

void* take(std::size_t bytes)
{
    if (bytes == 0 || bytes > largest_packed)
        return ::operator new(bytes);
    auto& p = the_packing();
    std::size_t const c = class_of(bytes);
    std::lock_guard<std::mutex> hold(p.lock);
    if (auto* const object = p.free[c]) {
        p.free[c] = object->next;
        return object;
    }
    std::size_t const size = (c + 1) * line;
    if (p.next == nullptr || static_cast<std::size_t>(p.end - p.next) < size) {
        p.next = map_block();
        p.end = p.next + block_bytes;
    }
    void* const object = p.next;
    p.next += size;
    return object;
}

void give(void* memory, std::size_t bytes) noexcept
{
    if (memory == nullptr)
        return;
    if (bytes == 0 || bytes > largest_packed) {
        ::operator delete(memory);
        return;
    }
    auto& p = the_packing();
    std::size_t const c = class_of(bytes);
    std::lock_guard<std::mutex> hold(p.lock);
    p.free[c] = new (memory) free_object{p.free[c]};
}

} // namespace qelm::packed_objects
