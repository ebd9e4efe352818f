#include "turbozerb/output_filter.h"

#include <cmath>
#include <numbers>

#include <emmintrin.h>

namespace qelm::turbozerb {

void output_filter::set_up(algorithm a, float sample_period) noexcept
{
    algorithm_setup const& s = setup_of(a);
    float const pi = std::numbers::pi_v<float>;
    for (std::size_t lane = 0; lane < 2; ++lane) {
        // Ping Pong forms T pi first and tunes each lane from it; every other algorithm forms pi f.
        float const g = a == algorithm::ping_pong ? std::tan((sample_period * pi) * s.centre_hz[lane])
                                                  : std::tan(sample_period * (pi * s.centre_hz[lane]));
        a1[lane] = 1.0f / ((s.damping + g) * g + 1.0f);
        a2[lane] = a1[lane] * g;
        a3[lane] = g * a2[lane];
        m0[lane] = 1.0f;
        m1[lane] = s.band_mix;
        m2[lane] = 0.0f;
        s1[lane] = 0.0f;
        s2[lane] = 0.0f;
    }
}

// Both channels as the two low lanes of one vector: each lane's operations are the scalar ones, in the
// same order, so each lane rounds as the scalar form would.
void output_filter::process(float_frame* frames, std::uint64_t count, float output_gain) noexcept
{
    if (frames == nullptr)
        return;
    auto const pair_of = [](pair const& p) noexcept { return _mm_setr_ps(p[0], p[1], 0.0f, 0.0f); };
    __m128 const va1 = pair_of(a1);
    __m128 const va2 = pair_of(a2);
    __m128 const va3 = pair_of(a3);
    __m128 const vm0 = pair_of(m0);
    __m128 const vm1 = pair_of(m1);
    __m128 const vm2 = pair_of(m2);
    __m128 const gain = _mm_set1_ps(output_gain);
    __m128 vs1 = pair_of(s1);
    __m128 vs2 = pair_of(s2);
    for (std::uint64_t i = 0; i < count; ++i) {
        auto* const frame = reinterpret_cast<__m128i*>(&frames[i]);
        __m128 const x = _mm_castsi128_ps(_mm_loadl_epi64(frame));
        __m128 const t = _mm_sub_ps(x, vs2);
        __m128 const band = _mm_add_ps(_mm_mul_ps(t, va2), _mm_mul_ps(va1, vs1));
        __m128 const low = _mm_add_ps(_mm_mul_ps(t, va3), _mm_add_ps(_mm_mul_ps(va2, vs1), vs2));
        vs1 = _mm_sub_ps(_mm_add_ps(band, band), vs1);
        vs2 = _mm_sub_ps(_mm_add_ps(low, low), vs2);
        __m128 const y =
            _mm_mul_ps(gain, _mm_add_ps(_mm_add_ps(_mm_mul_ps(band, vm1), _mm_mul_ps(vm0, x)), _mm_mul_ps(low, vm2)));
        _mm_storel_epi64(frame, _mm_castps_si128(y));
    }
    alignas(16) std::array<float, 4> lanes;
    _mm_store_ps(lanes.data(), vs1);
    s1 = {lanes[0], lanes[1]};
    _mm_store_ps(lanes.data(), vs2);
    s2 = {lanes[0], lanes[1]};
}

} // namespace qelm::turbozerb
