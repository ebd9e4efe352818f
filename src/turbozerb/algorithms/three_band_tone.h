#pragma once

// A tone control whose settings are computed in single precision once per call: the three-band
// equaliser in place, in float, or in q27 with each setting rounded half away from zero.

#include "turbozerb/filter_blocks.h"
#include "turbozerb/number_formats.h"

#include <array>
#include <cstdint>

namespace qelm::turbozerb {

inline void three_band_tone(q27* x, std::uint32_t count, three_band_settings<float> const& f,
    std::array<q27, 2>& state) noexcept
{
    three_band_eq_q27(x, x, count, {to_q27(f.c0), to_q27(f.c1), to_q27(f.g0), to_q27(f.g1), to_q27(f.g2)}, state);
}

inline void three_band_tone(float* x, std::uint32_t count, three_band_settings<float> const& f,
    std::array<float, 2>& state) noexcept
{
    three_band_eq_float(x, x, count, f, state);
}

} // namespace qelm::turbozerb
