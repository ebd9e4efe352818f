#pragma once

// The output crossfade of the tank algorithms: from the character c (0 to 1) two weights, `direct` for
// the pairing of each channel with its own tap sums and `cross` for the swapped pairing. With
// s1 = 0.9 c + 0.1, s0 = 1 - s1 and p = s0 s1, e = (1.4186 p + 1) p lifts the middle so the sum of
// powers stays near 1: direct = (s0 + e)^2 and cross = (s1 + e)^2, direct 0 and cross 1 at c = 1.
// The q27 form floors every product; the float form rounds each step in the order written.

#include "turbozerb/number_formats.h"

#include <cstdint>

namespace qelm::turbozerb {

template <class T>
struct crossfade_pair {
    T direct;
    T cross;
};

[[nodiscard]] constexpr crossfade_pair<q27> crossfade_weights_q27(q27 character) noexcept
{
    q27 const s = q27_mul(character, 120795955); // 0.9 c
    q27 const s1 = wrap_add(s, 13421772);         // + 0.1
    q27 const s0 = wrap_sub(120795956, s);        // 1 - s1 exactly
    q27 const p = q27_mul(s0, s1);
    q27 const k = wrap_add(q27_mul(p, 190401268), q27_one); // 1.4186 p + 1
    q27 const e = q27_mul(k, p);
    q27 const direct = wrap_add(s0, e);
    q27 const cross = wrap_add(s1, e);
    return {q27_mul(direct, direct), q27_mul(cross, cross)};
}

[[nodiscard]] constexpr crossfade_pair<float> crossfade_weights_float(float character) noexcept
{
    float const s = 0.9f * character;
    float const s1 = s + 0.1f;
    float const s0 = 0.9f - s;
    float const p = s0 * s1;
    float const e = (p * 1.4186f + 1.0f) * p;
    float const direct = s0 + e;
    float const cross = s1 + e;
    return {direct * direct, cross * cross};
}

} // namespace qelm::turbozerb
