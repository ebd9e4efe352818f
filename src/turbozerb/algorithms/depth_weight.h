#pragma once

// How far the LFOs sweep for the smoothed modulation m (0 to 1): 1 - (1 - m)^2, so the sweep opens
// fast and settles at full depth. The q27 form squares exactly and floors.

#include "turbozerb/number_formats.h"

#include <cstdint>

namespace qelm::turbozerb {

[[nodiscard]] constexpr q27 depth_weight_q27(q27 m) noexcept
{
    std::int64_t const below_one = std::int64_t{m} - q27_one;
    return wrap_sub(q27_one, static_cast<q27>((below_one * below_one) >> 27));
}

[[nodiscard]] constexpr float depth_weight_float(float m) noexcept
{
    float const below_one = m + -1.0f;
    return 1.0f - below_one * below_one;
}

[[nodiscard]] constexpr q27 depth_weight(q27 m) noexcept { return depth_weight_q27(m); }
[[nodiscard]] constexpr float depth_weight(float m) noexcept { return depth_weight_float(m); }

} // namespace qelm::turbozerb
