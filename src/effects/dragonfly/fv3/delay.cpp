/*
 * Resizes, clears and frees the delay lines. Resizing a tapped line reorders its ring newest first
 * from index 0, in its own memory if the capacity allows, otherwise in a new block.
 */
#include "effects/dragonfly/fv3/delay.h"

#include "effects/dragonfly/fv3/line_memory.h"
#include "effects/dragonfly/fv3/utils.h"

#include <algorithm>

namespace fv3 {

void delay_f::setsize(long n)
{
    if (n < 0)
        return;
    if (n == 0) {
        free();
        return;
    }
    line.resize_carrying(n, "delay::setsize(%ld) bad_alloc\n", [this] { return process(0.0f); });
}

void delayline_f::setsize(long n)
{
    // Zero is ignored here, whereas delay_f frees its line on zero.
    if (n <= 0)
        return;
    long const old = size;
    if (n <= capacity) {
        // The same samples in the same places as in a fresh line, in the line's own memory.
        if (old == 0) {
            // Memory kept by free() still holds old samples, so it is cleared before reuse.
            std::fill_n(buffer, n, 0.0f);
        } else {
            detail::rotate_to_front(buffer, old, index);
            if (n > old)
                detail::move_to_end(buffer, old, n);
        }
        index = 0;
        size = n;
        return;
    }
    float* fresh = detail::zeroed_line(n, "delayline::setsize(%ld) bad_alloc\n", n);
    // Growing puts the old samples last: from 3 to 5 they fill slots 2 to 4, so the next process
    // calls return them oldest first.
    if (old >= 1 && n >= old) {
        for (long i = 0; i < old; ++i)
            fresh[n - old + i] = buffer[(index + i) % old];
    } else if (old > n) {
        // Shrinking keeps the newest n samples.
        for (long j = 0; j < n; ++j)
            fresh[j] = buffer[(index + j) % old];
    }
    detail::release_line(buffer);
    index = 0;
    buffer = fresh;
    size = n;
    capacity = n;
}

void delayline_f::reserve(long n) { detail::fit_line(buffer, capacity, size, n, "delayline::reserve(%ld) bad_alloc\n"); }

// The line is gone; its memory stays for the next size.
void delayline_f::free() noexcept
{
    if (buffer == nullptr || size == 0)
        return;
    size = 0;
    index = 0;
}

void delayline_f::mute() noexcept
{
    if (buffer == nullptr || size == 0)
        return;
    std::fill_n(buffer, size, 0.0f);
}

long delayline_f::p_(float ms) const noexcept
{
    // Truncates: 10 ms at 48000 gives 480 before any prime step.
    long const n = static_cast<long>(static_cast<double>(ms * samplerate) * 0.001);
    return primemode ? utils_f::nextPrime(n) : n;
}

} // namespace fv3
