#pragma once

// How the library's blocks get their lines: array new, zero-filled. A failed allocation names the block
// and the requested size on the standard error stream and passes the failure on unchanged, so that an
// owner can tell which line was missing.
//
// A line keeps the memory it was given: a later size that fits reuses it, so that moving a setting
// that resizes lines (size, predelay, wander) allocates only beyond the largest size the line has
// held or was reserved for. Each block's `reserve` sets that memory ahead, off the audio thread, to
// what the largest setting needs (or the line's present size, if that is longer).

#include <algorithm>
#include <cstdio>
#include <new>

#include <xmmintrin.h>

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

// Memory for exactly the longer of `samples` and `used`, keeping the first `used` samples where they
// are: a new line is allocated, the kept samples copied over and the old line released; the rest is
// zero. Nothing happens when the memory already has that length, or when both are 0. Memory left
// over from a longer size (a rate or a setting that is gone) is given back.
inline void fit_line(float*& buffer, long& capacity, long used, long samples, char const* failure_format)
{
    long const length = std::max(used, samples);
    if (length == capacity || length <= 0)
        return;
    float* fresh = zeroed_line(length, failure_format, length);
    if (buffer != nullptr)
        std::copy_n(buffer, used, fresh);
    release_line(buffer);
    buffer = fresh;
    capacity = length;
}

// A ring of `size` samples turned so that its sample `from` (counted modulo the size) comes first.
inline void rotate_to_front(float* buffer, long size, long from) noexcept
{
    if (size > 0)
        std::rotate(buffer, buffer + from % size, buffer + size);
}

// A ring's first `kept` samples moved to the end of `size` samples, zeros before them.
inline void move_to_end(float* buffer, long kept, long size) noexcept
{
    std::copy_backward(buffer, buffer + kept, buffer + size);
    std::fill_n(buffer, size - kept, 0.0f);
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

namespace fv3 {

// Whether a core's sizing pass gives its lines their sizes or only makes room for them ahead.
enum class line_sizing { resize, reserve };

template <class Line, class... Sizes>
void size_line(Line& line, line_sizing how, Sizes... sizes)
{
    if (how == line_sizing::resize)
        line.setsize(sizes...);
    else
        line.reserve(sizes...);
}

} // namespace fv3

namespace fv3::detail {

// The sample n places before position `at` of a line of `size` (0 < n <= size).
inline float tap_back(float const* buffer, long size, long at, long n) noexcept
{
    long k = at - n;
    if (k < 0)
        k += size;
    return buffer[k];
}

// A copy of the few samples of a run, four per instruction: shorter than a library call takes to start.
inline void copy_short(float const* from, long n, float* to) noexcept
{
    // The loop leaves by a test of its own and the tail is written out: a plain counted copy is
    // what the compiler turns into the library call.
    long i = 0;
    while (true) {
        if (i + 4 > n)
            break;
        _mm_storeu_ps(to + i, _mm_loadu_ps(from + i));
        i += 4;
    }
    switch (n - i) {
    case 3:
        to[i + 2] = from[i + 2];
        [[fallthrough]];
    case 2:
        to[i + 1] = from[i + 1];
        [[fallthrough]];
    case 1:
        to[i] = from[i];
        break;
    default:
        break;
    }
}

// How far back (1 .. size; 1: the sample written last) a tap that counts k places back from a ring's
// write position reaches, k counted modulo the size (k = 0 reaches the oldest sample).
inline long age_of_tap(long k, long size) noexcept
{
    long const r = (k - 1) % size;
    return (r < 0 ? r + size : r) + 1;
}

// The samples of a run that frames read four at a time: n, rounded up to a whole number of fours.
inline long padded_frames(long n) noexcept { return (n + 3) & ~3L; }

// What a ring of `size` samples held `age` samples back (1 .. size) after each of the n frames just
// run, into out[j] for frame j: taken from the ring as it is now, whose next write goes to `next`,
// except where the run wrote over the sample, which old[i] holds: what frame i's write replaced.
inline void history_of_run(float const* buffer, long size, long next, long age, float const* old, long n,
                           float* out) noexcept
{
    // Frame j's tap is the sample written at frame j + 1 - age; frame i + size wrote over frame i's.
    long const overwritten = std::clamp(n - 1 + age - size, 0L, n);
    copy_short(old + 1 - age + size, overwritten, out);
    long q = (next - n + overwritten + 1 - age) % size;
    if (q < 0)
        q += size;
    // At most `size` frames remain, so the ring wraps at most once.
    for (long j = overwritten; j < n;) {
        long const len = std::min(n - j, size - q);
        copy_short(buffer + q, len, out + j);
        j += len;
        q = 0;
    }
}

// The same as a view, readable up to padded_frames(n): straight into the ring or into `old` (of
// `old_capacity` samples) where the whole run's taps lie there in order, else history_of_run's copy
// in `scratch` (padded_frames(n) long, the samples past n zero).
inline float const* history_view(float const* buffer, long size, long next, long age, float const* old,
                                 long old_capacity, long n, float* scratch) noexcept
{
    long const overwritten = std::clamp(n - 1 + age - size, 0L, n);
    long const padded = padded_frames(n);
    if (overwritten == 0) {
        long q = (next - n + 1 - age) % size;
        if (q < 0)
            q += size;
        if (q + padded <= size)
            return buffer + q;
    } else if (overwritten == n && 1 - age + size + padded <= old_capacity) {
        return old + 1 - age + size;
    }
    history_of_run(buffer, size, next, age, old, n, scratch);
    for (long j = n; j < padded; ++j)
        scratch[j] = 0.0f;
    return scratch;
}

// One line with one read-and-write position: the line of `delay_f`, `allpass_f` and `comb_f`.
struct single_line {
    float* buffer = nullptr;
    long size = 0;
    long index = 0;
    long capacity = 0; // samples the buffer holds; the line uses the first `size`

    single_line() = default;
    single_line(single_line const&) = delete;
    single_line& operator=(single_line const&) = delete;
    ~single_line() { release_line(buffer); }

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
        if (n > capacity) {
            float* fresh = zeroed_line(n, failure_format, n);
            carry_over(fresh, n, size, step);
            release_line(buffer);
            buffer = fresh;
            capacity = n;
        } else {
            carry_in_place(n, step);
        }
        size = n;
        index = 0;
    }
    void reserve(long n, char const* failure_format) { fit_line(buffer, capacity, size, n, failure_format); }
    // The line is gone (its memory stays for the next size).
    void free() noexcept
    {
        if (!held())
            return;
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

private:
    // What carry_over gives a fresh line, built in this line's own memory (n fits). Each step reads and
    // writes only the sample at the position it starts from and moves on, so its output can take that
    // sample's place: after one turn the outputs stand in ring order from the starting position.
    template <class Step>
    void carry_in_place(long n, Step& step)
    {
        long const old = held() ? size : 0;
        if (old == 0) {
            std::fill_n(buffer, n, 0.0f);
            return;
        }
        long const start = index;
        long const dropped = old > n ? old - n : 0;
        for (long k = 0; k < old; ++k) {
            long const at = index;
            float const y = step();
            if (k >= dropped)
                buffer[at] = y;
        }
        rotate_to_front(buffer, old, start + dropped);
        if (n > old)
            move_to_end(buffer, old, n);
    }
};

} // namespace fv3::detail
