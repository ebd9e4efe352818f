#pragma once

// The sweep depth both TurboZerb choruses take from decay and mod (0 to 1), ((1 - k mod) (0.2 + 0.8
// decay))^2 with each chorus's own k: 1 at decay 1 and mod 0, and 2^27 - 2 in q27, whose 0.2 and 0.8
// are rounded down like k.

#include "turbozerb/number_formats.h"

namespace qelm::turbozerb {

[[nodiscard]] constexpr q27 chorus_depth(q27 decay, q27 mod, q27 k) noexcept
{
    q27 const from_decay = 26843545 + q27_mul(decay, 107374182);
    q27 const from_mod = q27_one - q27_mul(mod, k);
    q27 const e = q27_mul(from_decay, from_mod);
    return q27_mul(e, e);
}

[[nodiscard]] constexpr float chorus_depth(float decay, float mod, float k) noexcept
{
    float const e = (mod * -k + 1.0f) * (decay * 0.8f + 0.2f);
    return e * e;
}

} // namespace qelm::turbozerb
