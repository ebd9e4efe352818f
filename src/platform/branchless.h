#pragma once

// Selects without a branch, for choices that follow the signs and levels of a signal, which no branch
// predictor can guess. The value chosen is the very one a conditional would give, bits and all.

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qelm {

// `condition ? a : b` by masks.
inline double pick(bool condition, double a, double b) noexcept
{
    std::uint64_t const mask = std::uint64_t{0} - static_cast<std::uint64_t>(condition);
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & mask) | (std::bit_cast<std::uint64_t>(b) & ~mask));
}

// `x < y ? a : b`, kept in the vector unit where it can be: it often sits on a recursion, and a round
// trip through the integer unit would lengthen every step of it.
inline double pick_if_less(double x, double y, double a, double b) noexcept
{
#if defined(__SSE2__)
    __m128d const mask = _mm_cmplt_sd(_mm_set_sd(x), _mm_set_sd(y));
    return _mm_cvtsd_f64(_mm_or_pd(_mm_and_pd(mask, _mm_set_sd(a)), _mm_andnot_pd(mask, _mm_set_sd(b))));
#else
    return pick(x < y, a, b);
#endif
}

} // namespace qelm
