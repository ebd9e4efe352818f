#pragma once

// The gain of every link between two tank stages, from the smoothed decay d (0 to 1):
// 0.4 + 0.59 (1 - (d - 1)^2), a parabola that rises fast from 0.4 and flattens toward 0.99, so a link
// never amplifies. The q27 form squares in 64 bits and floors each product; the float form rounds each
// step to single precision in the order written.

#include "turbozerb/number_formats.h"

#include <cstdint>

namespace qelm::turbozerb {

inline constexpr q27 decay_gain_floor_q27 = 53687091; // 0.4
inline constexpr q27 decay_gain_span_q27 = 79188459;  // 0.59

[[nodiscard]] constexpr q27 decay_gain_q27(q27 decay) noexcept
{
    std::int64_t const below_one = std::int64_t{decay} - q27_one;
    auto const square = static_cast<q27>((below_one * below_one) >> 27);
    std::int64_t const rise = std::int64_t{q27_one} - square;
    return wrap_add(static_cast<q27>((rise * decay_gain_span_q27) >> 27), decay_gain_floor_q27);
}

[[nodiscard]] constexpr float decay_gain_float(float decay) noexcept
{
    float const below_one = decay + -1.0f;
    return (below_one * below_one) * -0.59f + 0.99f;
}

} // namespace qelm::turbozerb
