/*
 * Sets the line lengths of two comb filters; a length of zero or less leaves everything as it was.
 */
#include "effects/dragonfly/fv3/comb.h"

namespace fv3 {

void comb_f::setsize(long n)
{
    if (n <= 0)
        return;
    line.resize_carrying(n, "comb::setsize(%ld) bad_alloc\n", [this] { return process(0.0f); });
    filterstate = 0.0f;
}

void combm_f::setsize(long n, long modulation)
{
    if (n <= 0)
        return;
    long const m = line.setsize(n, modulation, "combm::setsize(%ld) bad_alloc\n");
    delaysize = n;
    // Passing through float rounds sizes above 2^24: 16777217 becomes 16777216.
    modulationsize = static_cast<long>(static_cast<float>(m));
}

} // namespace fv3
