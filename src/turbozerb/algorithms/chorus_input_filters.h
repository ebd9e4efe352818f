#pragma once

// The input band limit both TurboZerb choruses put before their allpasses: a one-pole lowpass whose pole
// falls from 0.75 to 0.10 as hf rises, and a one-pole highpass whose pole rises from 0.80 to 0.98 as lf
// rises. Computed once per engine call in float from the unsmoothed lf and hf (0 to 1).

namespace qelm::turbozerb {

struct chorus_input_poles {
    float lowpass;  // 0.75 - 0.65 hf^2
    float highpass; // 0.98 - 0.18 (lf - 1)^2
};

[[nodiscard]] constexpr chorus_input_poles chorus_input_filters(float lf, float hf) noexcept
{
    float const below = lf - 1.0f;
    return {0.75f - 0.65f * (hf * hf), 0.98f - 0.18f * (below * below)};
}

} // namespace qelm::turbozerb
