#include "platform/packed_objects.h"

#include "platform/closed_at_exit.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace qelm::packed_objects {

namespace {

constexpr std::size_t line = 64;

std::size_t class_of(std::size_t bytes) noexcept
{
    return (bytes + line - 1) / line - 1;
}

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

} // namespace

// The first line of a block: the objects living in it, and the block mapped before it.
struct alignas(64) block_header {
    std::size_t live = 0;
    block_header* next = nullptr;
};
static_assert(sizeof(block_header) == line);

struct free_object {
    free_object* next;
};

namespace {

// An object lies whole in its block, which is aligned to its size.
block_header* block_of(void* object) noexcept
{
    return reinterpret_cast<block_header*>(reinterpret_cast<std::uintptr_t>(object) & ~(block_bytes - 1));
}

} // namespace

void* packing::take(std::size_t bytes)
{
    if (bytes == 0 || bytes > largest_packed)
        return ::operator new(bytes);
    std::size_t const c = class_of(bytes);
    std::lock_guard<std::mutex> hold(lock);
    void* object = free[c];
    if (object != nullptr) {
        free[c] = free[c]->next;
    } else {
        std::size_t const size = (c + 1) * line;
        if (next == nullptr || static_cast<std::size_t>(end - next) < size) {
            auto* const block = new (map_block()) block_header{0, closed ? nullptr : blocks};
            if (!closed)
                blocks = block;
            ++mapped;
            next = reinterpret_cast<char*>(block + 1);
            end = reinterpret_cast<char*>(block) + block_bytes;
        }
        object = next;
        next += size;
    }
    ++block_of(object)->live;
    return object;
}

void packing::give(void* memory, std::size_t bytes) noexcept
{
    if (memory == nullptr)
        return;
    if (bytes == 0 || bytes > largest_packed) {
        ::operator delete(memory);
        return;
    }
    std::size_t const c = class_of(bytes);
    std::lock_guard<std::mutex> hold(lock);
    block_header* const block = block_of(memory);
    --block->live;
    if (!closed)
        free[c] = new (memory) free_object{free[c]};
    else if (block->live == 0)
        unmap(block);
}

void packing::close() noexcept
{
    std::lock_guard<std::mutex> hold(lock);
    if (closed)
        return;
    closed = true;
    // The free objects of a block that stays are not handed out again, so that the block goes with
    // its last living object.
    free.fill(nullptr);
    for (block_header* block = blocks; block != nullptr;) {
        block_header* const older = block->next;
        if (block->live == 0)
            unmap(block);
        block = older;
    }
    blocks = nullptr;
}

std::size_t packing::mapped_blocks() const noexcept
{
    std::lock_guard<std::mutex> hold(lock);
    return mapped;
}

void packing::unmap(block_header* block) noexcept
{
    if (end == reinterpret_cast<char*>(block) + block_bytes)
        next = end = nullptr;
    munmap(block, block_bytes);
    --mapped;
}

namespace {

// Closed rather than destroyed, so that an object given back late does not go to a list that is gone:
// a host that unloads the module gets back every block that no object holds.
constinit packing process_packing;
constinit closed_at_exit<process_packing> end_of_process_packing;

} // namespace

void* take(std::size_t bytes)
{
    return process_packing.take(bytes);
}

void give(void* memory, std::size_t bytes) noexcept
{
    process_packing.give(memory, bytes);
}

} // namespace qelm::packed_objects
