#pragma once

// How the library's blocks get their lines: array new, zero-filled. A failed allocation names the block
// and the requested size on the standard error stream and passes the failure on unchanged, so that an
// owner can tell which line was missing.

#include <cstdio>
#include <new>

namespace fv3::detail {

template <class... Numbers>
float* zeroed_line(long samples, char const* failure_format, Numbers... numbers)
{
    try {
        return new float[static_cast<unsigned long>(samples)]();
    } catch (std::bad_alloc const&) {
        std::fprintf(stderr, failure_format, numbers...);
        throw;
    }
}

inline void release_line(float*& line) noexcept
{
    delete[] line;
    line = nullptr;
}

} // namespace fv3::detail

namespace fv3::detail {

// Moves what an old line of `old_size` would still put out into a fresh line of `new_size`: `step`
// runs the block's own per-sample operation on the old line with input 0. A longer line puts the
// old output after new_size - old_size zeros; a shorter one drops the oldest old_size - new_size.
template <class Step>
void carry_over(float* fresh, long new_size, long old_size, Step&& step)
{
    if (old_size >= 1 && new_size >= old_size) {
        for (long k = 0; k < old_size; ++k)
            fresh[new_size - old_size + k] = step();
    } else if (old_size > new_size) {
        for (long k = 0; k < old_size - new_size; ++k)
            step();
        for (long k = 0; k < new_size; ++k)
            fresh[k] = step();
    }
}

} // namespace fv3::detail

namespace fv3::detail {

// The sample n places before position `at` of a line of `size` (0 < n <= size).
inline float tap_back(float const* buffer, long size, long at, long n) noexcept
{
    long k = at - n;
    if (k < 0)
        k += size;
    return buffer[k];
}

// One line with one read-and-write position: the line of `delay_f`, `allpass_f` and `comb_f`.
struct single_line {
    float* buffer = nullptr;
    long size = 0;
    long index = 0;

    single_line() = default;
    single_line(single_line const&) = delete;
    single_line& operator=(single_line const&) = delete;
    ~single_line() { free(); }

    bool held() const noexcept { return buffer != nullptr && size != 0; }
    // Tap k counts back from the position: tap 1 is the sample written last.
    float tap(long k) const noexcept
    {
        long at = index - k;
        while (at < 0)
            at += size;
        return buffer[at];
    }
    void advance() noexcept
    {
        if (++index >= size)
            index = 0;
    }
    // A new line of n samples that carries on with what the old one would still put out; `step` is the
    // block's own operation with input 0 on the old line.
    template <class Step>
    void resize_carrying(long n, char const* failure_format, Step&& step)
    {
        float* fresh = zeroed_line(n, failure_format, n);
        carry_over(fresh, n, size, step);
        release_line(buffer);
        buffer = fresh;
        size = n;
        index = 0;
    }
    void free() noexcept
    {
        if (!held())
            return;
        release_line(buffer);
        size = 0;
        index = 0;
    }
    void mute() noexcept
    {
        if (!held())
            return;
        for (long k = 0; k < size; ++k)
            buffer[k] = 0.0f;
        index = 0;
    }
};

} // namespace fv3::detail
