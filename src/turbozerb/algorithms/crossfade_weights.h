#pragma once

// Constant-power-like crossfade weights. From a complementary pair (a, b), a + b = 1: with p = a b and
// e = (1.4186 p + 1) p, the weights are (a + e)^2 and (b + e)^2, exactly 1 and 0 at the ends of the pair;
// in between the bump e keeps the summed power near one.
//
// The tank algorithms take the pair from the character c (0 to 1): s1 = 0.9 c + 0.1 and s0 = 1 - s1
// give `direct` for the pairing of each channel with its own tap sums and `cross` for the swapped
// pairing, direct 0 and cross 1 at c = 1.
//
// The q27 forms floor every product by itself and wrap every sum; the float forms round each step to
// single precision in the order written.

#include "turbozerb/number_formats.h"

namespace qelm::turbozerb {

template <class T>
struct crossfade_pair {
    T direct; // (a + e)^2
    T cross;  // (b + e)^2
};

[[nodiscard]] constexpr crossfade_pair<q27> crossfade_weights_q27(q27 a, q27 b) noexcept
{
    constexpr q27 bump = 190401268; // 1.4186
    q27 const p = q27_mul(a, b);
    q27 const e = q27_mul(wrap_add(q27_mul(p, bump), q27_one), p);
    q27 const direct = wrap_add(a, e);
    q27 const cross = wrap_add(b, e);
    return {q27_mul(direct, direct), q27_mul(cross, cross)};
}

[[nodiscard]] constexpr crossfade_pair<float> crossfade_weights_float(float a, float b) noexcept
{
    float const p = a * b;
    float const e = (p * 1.4186f + 1.0f) * p;
    float const direct = a + e;
    float const cross = b + e;
    return {direct * direct, cross * cross};
}

[[nodiscard]] constexpr crossfade_pair<q27> crossfade_weights_q27(q27 character) noexcept
{
    q27 const s = q27_mul(character, 120795955); // 0.9 c
    q27 const s1 = wrap_add(s, 13421772);         // + 0.1
    q27 const s0 = wrap_sub(120795956, s);        // 1 - s1 exactly
    return crossfade_weights_q27(s0, s1);
}

[[nodiscard]] constexpr crossfade_pair<float> crossfade_weights_float(float character) noexcept
{
    float const s = 0.9f * character;
    return crossfade_weights_float(0.9f - s, s + 0.1f);
}

} // namespace qelm::turbozerb
