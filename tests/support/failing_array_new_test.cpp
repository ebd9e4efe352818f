#include "support/failing_array_new.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

// -1: no failure planned; otherwise the number of array allocations still to succeed.
thread_local long countdown = -1;
thread_local bool happened = false;

} // namespace

// Plain malloc and free underneath, for the array forms only; every other form stays the library's.
void* operator new[](std::size_t bytes)
{
    if (countdown == 0) {
        countdown = -1;
        happened = true;
        throw std::bad_alloc{};
    }
    if (countdown > 0)
        --countdown;
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes))
        return p;
    throw std::bad_alloc{};
}

void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace failing_array_new {

scope::scope(long skipped) noexcept
{
    countdown = skipped;
    happened = false;
}

scope::~scope() { countdown = -1; }

bool scope::failed() const noexcept { return happened; }

} // namespace failing_array_new

namespace {

TEST(failing_array_new, fails_exactly_the_planned_allocation_once)
{
    failing_array_new::scope failing(2);
    float* a = new float[4];
    float* b = new float[4];
    EXPECT_THROW(
        {
            float* volatile sink = new float[4];
            delete[] sink;
        },
        std::bad_alloc);
    EXPECT_TRUE(failing.failed());
    float* c = new float[4];
    delete[] a;
    delete[] b;
    delete[] c;
}

} // namespace
