#pragma once

// Two doubles rounded to single precision and widened back at once, by the conversion instructions
// themselves. GCC 12 folds away the narrowing and widening of two scalar round trips
// double -> float -> double that it packs into one vector, as in
// pair{static_cast<float>(d[0]), static_cast<float>(d[1])}, and keeps the doubles unrounded; written
// out, the rounding stays.

#include <emmintrin.h>

namespace qelm {

inline __m128d rounded_to_float(__m128d v) noexcept
{
    return _mm_cvtps_pd(_mm_cvtpd_ps(v));
}

} // namespace qelm
