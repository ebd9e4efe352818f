#pragma once

// Two filters of one kind, a left and a right one, as the two low lanes of one vector: each lane
// makes the products and sums of the filter's own process in the same order, so a pair gives each
// filter's bits at half the instructions. The high lanes run on zeros and are dropped.

#include "effects/dragonfly/fv3/filters.h"

#include <xmmintrin.h>

namespace fv3::detail {

inline __m128 pair_of(float left, float right) noexcept { return _mm_setr_ps(left, right, 0.0f, 0.0f); }
inline float left_of(__m128 v) noexcept { return _mm_cvtss_f32(v); }
inline float right_of(__m128 v) noexcept { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); }

struct biquad_pair {
    __m128 b0, b1, b2, a1, a2;
    __m128 x1, x2, y1, y2;

    biquad_pair(biquad_f const& l, biquad_f const& r) noexcept
        : b0(pair_of(l.b0, r.b0)), b1(pair_of(l.b1, r.b1)), b2(pair_of(l.b2, r.b2)), a1(pair_of(l.a1, r.a1)),
          a2(pair_of(l.a2, r.a2))
    {
        auto const sl = l.state();
        auto const sr = r.state();
        x1 = pair_of(sl.x1, sr.x1);
        x2 = pair_of(sl.x2, sr.x2);
        y1 = pair_of(sl.y1, sr.y1);
        y2 = pair_of(sl.y2, sr.y2);
    }
    // b0 x + b1 x1 + b2 x2 - (a1 y1 + a2 y2), as biquad_f::process.
    __m128 process(__m128 x) noexcept
    {
        __m128 const forward = _mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, x), _mm_mul_ps(b1, x1)), _mm_mul_ps(b2, x2));
        __m128 const y = _mm_sub_ps(forward, _mm_add_ps(_mm_mul_ps(a1, y1), _mm_mul_ps(a2, y2)));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    void store(biquad_f& l, biquad_f& r) const noexcept
    {
        l.set_state({left_of(x1), left_of(x2), left_of(y1), left_of(y2)});
        r.set_state({right_of(x1), right_of(x2), right_of(y1), right_of(y2)});
    }
};

struct iir_1st_pair {
    __m128 b1, b2, a2, state;

    iir_1st_pair(iir_1st_f const& l, iir_1st_f const& r) noexcept
        : b1(pair_of(l.b1, r.b1)), b2(pair_of(l.b2, r.b2)), a2(pair_of(l.a2, r.a2)),
          state(pair_of(l.getstate(), r.getstate()))
    {
    }
    // b1 x + state, then state = b2 x + a2 y, as iir_1st_f::process.
    __m128 process(__m128 x) noexcept
    {
        __m128 const y = _mm_add_ps(_mm_mul_ps(b1, x), state);
        state = _mm_add_ps(_mm_mul_ps(b2, x), _mm_mul_ps(a2, y));
        return y;
    }
    void store(iir_1st_f& l, iir_1st_f& r) const noexcept
    {
        l.setstate(left_of(state));
        r.setstate(right_of(state));
    }
};

} // namespace fv3::detail
