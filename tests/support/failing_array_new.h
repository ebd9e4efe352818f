#pragma once

// Makes one array allocation of this thread fail, as memory running out would: the reverb library
// allocates every line and table with array new, and the SoundTouch library its buffers and filters, so
// a test can break a resize or a redesign at a chosen step.
// failing_array_new_test.cpp replaces the global array new of the test executable for this.

namespace failing_array_new {

// While the scope is open, the array allocation after `skipped` successful ones throws std::bad_alloc
// (once).
class scope {
public:
    explicit scope(long skipped) noexcept;
    ~scope();
    scope(scope const&) = delete;
    scope& operator=(scope const&) = delete;

    bool failed() const noexcept; // whether the planned failure happened
};

} // namespace failing_array_new
