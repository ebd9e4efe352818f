#include "effects/dragonfly/fv3/comb.h"

#include "effects/dragonfly/fv3/line_memory.h"

#include <algorithm>

namespace fv3 {

void comb_f::setsize(long n)
{
    if (n <= 0)
        return;
    float* fresh = detail::zeroed_line(n, "comb::setsize(%ld) bad_alloc\n", n);
    detail::carry_over(fresh, n, size, [this] { return process(0.0f); });
    detail::release_line(buffer);
    buffer = fresh;
    size = n;
    index = 0;
    filterstate = 0.0f;
}

void comb_f::free() noexcept
{
    if (buffer == nullptr || size == 0)
        return;
    detail::release_line(buffer);
    size = 0;
    index = 0;
    filterstate = 0.0f;
}

void comb_f::mute() noexcept
{
    if (buffer == nullptr || size == 0)
        return;
    std::fill_n(buffer, size, 0.0f);
    filterstate = 0.0f;
    index = 0;
}

void combm_f::setsize(long n, long modulation)
{
    if (n <= 0)
        return;
    long const m = std::clamp(modulation, 0L, n);
    float* fresh = detail::zeroed_line(n + m, "combm::setsize(%ld) bad_alloc\n", n + m);
    free();
    buffer = fresh;
    size = n + m;
    readidx = 2 * m;
    writeidx = 0;
    lastout = 0.0f;
    delaysize = n;
    modulationsize = static_cast<long>(static_cast<float>(m));
}

void combm_f::free() noexcept
{
    if (buffer == nullptr || size == 0)
        return;
    detail::release_line(buffer);
    size = 0;
    writeidx = 0;
    lastout = 0.0f;
    filterstate = 0.0f;
}

void combm_f::mute() noexcept
{
    if (buffer == nullptr || size == 0)
        return;
    std::fill_n(buffer, size, 0.0f);
    writeidx = 0;
    lastout = 0.0f;
    filterstate = 0.0f;
    readidx = 2 * modulationsize;
}

} // namespace fv3
