#pragma once

// Element-wise block arithmetic of the TurboZerb engines: gain, accumulation, sum, difference and
// crossfade, in q27 (mode "16-bit fixed") and in single precision (the float modes). Element i of every
// operand is read before element i of the destination is written, so a destination may be one of its
// operands. The q27 forms floor every product by itself and wrap every sum; nothing saturates.

#include "turbozerb/number_formats.h"

#include <cstddef>

namespace qelm::turbozerb {

// block[i] = block[i] x gain[i]
void apply_gain_q27(q27* block, q27 const* gain, std::size_t count) noexcept;
void apply_gain_float(float* block, float const* gain, std::size_t count) noexcept;

// destination[i] = destination[i] + source[i]
void accumulate_q27(q27* destination, q27 const* source, std::size_t count) noexcept;
void accumulate_float(float* destination, float const* source, std::size_t count) noexcept;

// destination[i] = first[i] + second[i]
void sum_q27(q27* destination, q27 const* first, q27 const* second, std::size_t count) noexcept;
void sum_float(float* destination, float const* first, float const* second, std::size_t count) noexcept;

// destination[i] = first[i] - second[i]
void subtract_float(float* destination, float const* first, float const* second, std::size_t count) noexcept;

// destination[i] = first[i] at control 0, second[i] at control 1 (2^27 in q27); controls outside that
// range extrapolate. The q27 form is a (1 - t) + b t, two floored products; the float form is
// a + (b - a) t, one product.
void crossfade_q27(q27* destination, q27 const* first, q27 const* second, q27 const* control,
    std::size_t count) noexcept;
void crossfade_float(float* destination, float const* first, float const* second, float const* control,
    std::size_t count) noexcept;

} // namespace qelm::turbozerb
