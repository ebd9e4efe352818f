#pragma once

// The character crossfade's weight law from its pair on: for a split (a, b) with a + b = 1, p = a b and
// e = (1.4186 p + 1) p, the weights are (a + e)^2 and (b + e)^2. The bump e lifts the sum of the two
// weights in the middle of the fade so that the loudness holds while two decorrelated signals mix.
// The algorithms differ only in how the character makes the pair; each forms its pair and calls this.
// The q27 form floors every product by itself and wraps the sums; the float form rounds each step to
// single precision in the order above.

#include "turbozerb/number_formats.h"

namespace qelm::turbozerb {

template <class S>
struct crossfade_weight_pair {
    S direct; // (a + e)^2
    S cross;  // (b + e)^2
};

inline constexpr q27 crossfade_bump_q27 = 190401268; // 1.4186

[[nodiscard]] constexpr crossfade_weight_pair<q27> crossfade_weights_from_pair(q27 a, q27 b) noexcept
{
    q27 const p = q27_mul(a, b);
    q27 const e = q27_mul(wrap_add(q27_mul(p, crossfade_bump_q27), q27_one), p);
    q27 const direct = wrap_add(a, e);
    q27 const cross = wrap_add(b, e);
    return {q27_mul(direct, direct), q27_mul(cross, cross)};
}

[[nodiscard]] constexpr crossfade_weight_pair<float> crossfade_weights_from_pair(float a, float b) noexcept
{
    float const p = a * b;
    float const e = (p * 1.4186f + 1.0f) * p;
    float const direct = a + e;
    float const cross = b + e;
    return {direct * direct, cross * cross};
}

} // namespace qelm::turbozerb
