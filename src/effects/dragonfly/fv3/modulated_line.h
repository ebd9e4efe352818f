#pragma once

// The line of the modulated blocks (`allpassm_f`, `combm_f`, `delaym_f`): one modulation size longer
// than its delay, so that the swing of the read never needs more than one wrap. The read trails the
// write by the delay size minus the modulation size plus q, q = modscale (m + 1) in 0 .. 2 modulation
// sizes, and interpolates between the two neighbouring samples with a first-order all-pass whose state
// is the last output.

#include "effects/dragonfly/fv3/line_memory.h"

#include <algorithm>
#include <cmath>

namespace fv3::detail {

// floor(q) as a whole number, for every q floor gives: truncation, one less where that rounded a
// negative fraction up. The same value as converting std::floor(q) (also LONG_MIN for NaN and
// infinities), without the library's round trip, which x86-64's baseline has no instruction for.
inline long floor_to_long(float q) noexcept
{
    long const t = static_cast<long>(q);
    return static_cast<float>(t) > q ? t - 1 : t;
}

class modulated_line {
public:
    modulated_line() = default;
    modulated_line(modulated_line const&) = delete;
    modulated_line& operator=(modulated_line const&) = delete;
    ~modulated_line() { release_line(buffer); }

    // Nothing for a size of 0 or less; otherwise a cleared line of size + the modulation size (clamped
    // to 0 .. size), in the memory the line has when it fits, else allocated before the old one is
    // released. Returns the clamped modulation size.
    long setsize(long n, long modulation, char const* failure_format)
    {
        if (n <= 0)
            return modulationsize;
        long const m = std::clamp(modulation, 0L, n);
        if (n + m > capacity) {
            float* fresh = zeroed_line(n + m, failure_format, n + m);
            release_line(buffer);
            buffer = fresh;
            capacity = n + m;
        } else {
            std::fill_n(buffer, n + m, 0.0f);
        }
        size = n + m;
        readidx = 2 * m;
        writeidx = 0;
        lastout = 0.0f;
        modulationsize = m;
        modscale = static_cast<float>(m);
        return m;
    }
    // Memory for what setsize(n, modulation) needs, the line's contents kept.
    void reserve(long n, long modulation, char const* failure_format)
    {
        if (n > 0)
            fit_line(buffer, capacity, size, n + std::clamp(modulation, 0L, n), failure_format);
    }
    // Keeps the read position and the modulation size (and the memory, for the next size).
    void free() noexcept
    {
        if (buffer == nullptr || size == 0)
            return;
        size = 0;
        writeidx = 0;
        lastout = 0.0f;
    }
    bool mute() noexcept
    {
        if (buffer == nullptr || size == 0)
            return false;
        std::fill_n(buffer, size, 0.0f);
        writeidx = 0;
        lastout = 0.0f;
        readidx = 2 * modulationsize;
        return true;
    }

    long getsize() const noexcept { return size; }
    long getmodulationsize() const noexcept { return modulationsize; }
    float output() const noexcept { return lastout; }

    float read(float m) noexcept
    {
        float const q = static_cast<float>(static_cast<double>(modscale) * (static_cast<double>(m) + 1.0));
        long const k = floor_to_long(q);
        float const eta = (1.0f - q) + static_cast<float>(k);
        long p = readidx - k;
        // A modulation beyond -1 reads ahead of the read position: wrap at the far end too.
        if (p < 0)
            p += size;
        else if (p >= size)
            p -= size;
        long const before = p < 1 ? p - 1 + size : p - 1;
        lastout = (buffer[p] - lastout) * eta + buffer[before];
        if (++readidx >= size)
            readidx = 0;
        return lastout;
    }
    void write(float w) noexcept
    {
        buffer[writeidx] = w;
        if (++writeidx >= size)
            writeidx = 0;
    }

private:
    float* buffer = nullptr;
    float lastout = 0.0f;
    float modscale = 0.0f;
    long size = 0;
    long capacity = 0;
    long readidx = 0;
    long writeidx = 0;
    long modulationsize = 0;
};

} // namespace fv3::detail
