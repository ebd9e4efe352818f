/*
 * Sizes, reserves, clears and frees the delay lines that the inline process functions run on. A
 * call to setsize or reserve with any length at or below zero changes nothing. In the two nested
 * blocks a size is the length in use and a capacity the memory held: free drops the sizes but
 * keeps the capacities, so a later setsize that fits only zeroes samples, while release gives up
 * both.
 */
#include "effects/dragonfly/fv3/allpass.h"

#include "effects/dragonfly/fv3/line_memory.h"

#include <algorithm>
#include <cmath>

namespace fv3 {

void allpass_f::setsize(long n)
{
    if (n <= 0)
        return;
    line.resize_carrying(n, "allpass::setsize(%ld) bad_alloc\n", [this] { return process(0.0f); });
}

void allpassm_f::set_90degfq(float fq, float fs) noexcept
{
    // t is 1 at a quarter of the sample rate, which makes the feedback 0. At fq = fs / 10, t is
    // about 0.325 and the feedback about -0.51.
    double const t = std::tan(3.141592653589793 * static_cast<double>(fq) / static_cast<double>(fs));
    feedback = static_cast<float>((t - 1.0) / (t + 1.0));
}

void allpass2_f::setsize(long n1, long n2)
{
    if (n1 <= 0 || n2 <= 0)
        return;
    // Memory is reused only if both lengths fit. Capacities of 100 and 100 asked for 120 and 50
    // are both replaced, and become 120 and 50.
    if (n1 <= capacity1 && n2 <= capacity2) {
        std::fill_n(buffer1, n1, 0.0f);
        std::fill_n(buffer2, n2, 0.0f);
        size1 = n1;
        size2 = n2;
        index1 = index2 = 0;
        return;
    }
    release();
    buffer1 = detail::zeroed_line(n1, "allpass2::setsize(%ld,%ld) bad_alloc\n", n1, n2);
    try {
        buffer2 = detail::zeroed_line(n2, "allpass2::setsize(%ld,%ld) bad_alloc\n", n1, n2);
    } catch (...) {
        // buffer1 is already allocated here, so it must go too before the exception travels on.
        release();
        throw;
    }
    size1 = capacity1 = n1;
    size2 = capacity2 = n2;
    index1 = index2 = 0;
}

void allpass2_f::reserve(long n1, long n2)
{
    if (n1 <= 0 || n2 <= 0)
        return;
    char const* failure = "allpass2::reserve(%ld) bad_alloc\n";
    detail::fit_line(buffer1, capacity1, size1, n1, failure);
    detail::fit_line(buffer2, capacity2, size2, n2, failure);
}

void allpass2_f::free() noexcept
{
    if (!has_lines())
        return;
    size1 = size2 = 0;
    index1 = index2 = 0;
}

void allpass2_f::release() noexcept
{
    detail::release_line(buffer1);
    detail::release_line(buffer2);
    size1 = size2 = capacity1 = capacity2 = 0;
    index1 = index2 = 0;
}

void allpass2_f::mute() noexcept
{
    if (!has_lines())
        return;
    // The positions can stay: in an all-zero line every starting point sounds the same.
    std::fill_n(buffer1, size1, 0.0f);
    std::fill_n(buffer2, size2, 0.0f);
}

void allpass3_f::setsize(long n1, long modulation, long n2, long n3)
{
    if (n1 <= 0 || n2 <= 0 || n3 <= 0)
        return;
    // The clamp keeps the shortest delay, n1 - m, from going negative.
    long const m = std::clamp(modulation, 0L, n1);
    if (n1 + m <= capacity1 && n2 <= capacity2 && n3 <= capacity3) {
        std::fill_n(buffer1, n1 + m, 0.0f);
        std::fill_n(buffer2, n2, 0.0f);
        std::fill_n(buffer3, n3, 0.0f);
    } else {
        release();
        char const* failure = "allpass3::setsize(%ld,%ld,%ld) bad_alloc\n";
        try {
            buffer1 = detail::zeroed_line(n1 + m, failure, n1, n2, n3);
            buffer2 = detail::zeroed_line(n2, failure, n1, n2, n3);
            buffer3 = detail::zeroed_line(n3, failure, n1, n2, n3);
        } catch (...) {
            release();
            throw;
        }
        capacity1 = n1 + m;
        capacity2 = n2;
        capacity3 = n3;
    }
    size1 = n1 + m;
    size2 = n2;
    size3 = n3;
    modulationsize = m;
    modscale = static_cast<float>(m);
    writeidx1 = 0;
    // process reads at readidx1 - floor(m * (mod + 1)). With n1 = 100 and m = 10 the line has 110
    // places and reading starts from 20: mod 0 reads place 10, a delay of 100, and mod -1 to 1
    // spans 90 to 110.
    readidx1 = 2 * m;
    index2 = index3 = 0;
}

void allpass3_f::reserve(long n1, long modulation, long n2, long n3)
{
    if (n1 <= 0 || n2 <= 0 || n3 <= 0)
        return;
    char const* failure = "allpass3::reserve(%ld) bad_alloc\n";
    // Same clamp as in setsize, which compares n1 + m with the capacity.
    detail::fit_line(buffer1, capacity1, size1, n1 + std::clamp(modulation, 0L, n1), failure);
    detail::fit_line(buffer2, capacity2, size2, n2, failure);
    detail::fit_line(buffer3, capacity3, size3, n3, failure);
}

void allpass3_f::free() noexcept
{
    if (!has_lines())
        return;
    size1 = size2 = size3 = 0;
    writeidx1 = readidx1 = index2 = index3 = 0;
}

void allpass3_f::release() noexcept
{
    detail::release_line(buffer1);
    detail::release_line(buffer2);
    detail::release_line(buffer3);
    size1 = size2 = size3 = capacity1 = capacity2 = capacity3 = 0;
    writeidx1 = readidx1 = index2 = index3 = 0;
}

void allpass3_f::mute() noexcept
{
    if (!has_lines())
        return;
    std::fill_n(buffer1, size1, 0.0f);
    std::fill_n(buffer2, size2, 0.0f);
    std::fill_n(buffer3, size3, 0.0f);
    writeidx1 = 0;
    readidx1 = 2 * modulationsize;
}

} // namespace fv3
