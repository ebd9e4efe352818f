#include "turbozerb/output_filter.h"

#include <cmath>
#include <numbers>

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

void output_filter::process(float_frame* frames, std::uint64_t count, float output_gain) noexcept
{
    if (frames == nullptr)
        return;
    for (std::uint64_t i = 0; i < count; ++i) {
        float* const lanes[2] = {&frames[i].left, &frames[i].right};
        for (std::size_t lane = 0; lane < 2; ++lane) {
            float const x = *lanes[lane];
            float const t = x - s2[lane];
            float const band = t * a2[lane] + a1[lane] * s1[lane];
            float const low = t * a3[lane] + (a2[lane] * s1[lane] + s2[lane]);
            s1[lane] = (band + band) - s1[lane];
            s2[lane] = (low + low) - s2[lane];
            *lanes[lane] = output_gain * ((band * m1[lane] + m0[lane] * x) + low * m2[lane]);
        }
    }
}

} // namespace qelm::turbozerb
