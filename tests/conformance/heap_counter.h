#pragma once

// Counts the heap calls (operator new and delete in every form, malloc and its relatives, free) that the
// calling thread makes while a counting scope is open. The executable that links heap_counter.cpp
// replaces the global allocation functions; counting is off everywhere else, so the test's own
// bookkeeping, other threads and the framework's start-up are never counted.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace conformance::heap {

struct counts {
    std::int64_t allocations = 0;
    std::int64_t releases = 0;
    std::size_t largest = 0; // the largest single allocation, in bytes

    bool any() const noexcept { return allocations != 0 || releases != 0; }
    counts& operator+=(counts const& other) noexcept
    {
        allocations += other.allocations;
        releases += other.releases;
        largest = std::max(largest, other.largest);
        return *this;
    }
};

// What this thread has counted so far, in all scopes together.
counts counted_on_this_thread() noexcept;

class counting_scope {
public:
    counting_scope() noexcept;
    ~counting_scope();
    counting_scope(counting_scope const&) = delete;
    counting_scope& operator=(counting_scope const&) = delete;

    // The calls made since this scope opened.
    counts taken() const noexcept;

private:
    counts start_;
    bool was_counting_;
    std::size_t outer_largest_;
};

} // namespace conformance::heap
