#pragma once

// Constant-power-like crossfade weights from a complementary pair (a, b), a + b = 1: with p = a b and
// e = (1.4186 p + 1) p, the weights are (a + e)^2 and (b + e)^2. At the ends of the pair they are exactly
// 1 and 0; in between the bump e keeps the summed power near one. The q27 form floors each product by
// itself and wraps each sum; the float form rounds each operation to single precision in that order.

#include "turbozerb/number_formats.h"

namespace qelm::turbozerb {

template <class S>
struct crossfade_weight_pair {
    S first;  // (a + e)^2
    S second; // (b + e)^2
};

[[nodiscard]] constexpr crossfade_weight_pair<q27> crossfade_weights_q27(q27 a, q27 b) noexcept
{
    constexpr q27 bump = 190401268; // 1.4186
    q27 const p = q27_mul(b, a);
    q27 const e = q27_mul(wrap_add(q27_mul(p, bump), q27_one), p);
    q27 const first = wrap_add(a, e);
    q27 const second = wrap_add(b, e);
    return {q27_mul(first, first), q27_mul(second, second)};
}

[[nodiscard]] constexpr crossfade_weight_pair<float> crossfade_weights_float(float a, float b) noexcept
{
    float const p = a * b;
    float const e = (p * 1.4186f + 1.0f) * p;
    return {(e + a) * (e + a), (b + e) * (b + e)};
}

} // namespace qelm::turbozerb
