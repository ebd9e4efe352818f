/*
 * Runs one independent pass per call over caller-owned arrays, with no state kept between calls
 * and no length or pointer checks, so a count of 0 touches nothing.
 */
#include "turbozerb/block_arithmetic.h"

#include <cstdint>

namespace qelm::turbozerb {

void apply_gain_q27(q27* block, q27 const* gain, std::size_t count) noexcept
{
    // Flooring goes toward minus infinity: -1 at gain 2^26 (0.5) stays -1, so a small negative
    // value never decays to 0.
    for (std::size_t i = 0; i < count; ++i)
        block[i] = q27_mul(block[i], gain[i]);
}

void apply_gain_float(float* block, float const* gain, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        block[i] = gain[i] * block[i];
}

void accumulate_q27(q27* destination, q27 const* source, std::size_t count) noexcept
{
    // q27 spans -16 to just under 16, so 8.0 + 8.0 (2^30 + 2^30) wraps to -16.0.
    for (std::size_t i = 0; i < count; ++i)
        destination[i] = wrap_add(destination[i], source[i]);
}

void accumulate_float(float* destination, float const* source, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        destination[i] = source[i] + destination[i];
}

void sum_q27(q27* destination, q27 const* first, q27 const* second, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        destination[i] = wrap_add(first[i], second[i]);
}

void sum_float(float* destination, float const* first, float const* second, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        destination[i] = second[i] + first[i];
}

void subtract_float(float* destination, float const* first, float const* second, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        destination[i] = first[i] - second[i];
}

void crossfade_q27(q27* destination, q27 const* first, q27 const* second, q27 const* control,
    std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i) {
        // 1 - t in 64 bits, so no control overflows it.
        std::int64_t const rest = std::int64_t{q27_one} - control[i];
        auto const kept = static_cast<q27>((first[i] * rest) >> 27);
        q27 const taken = q27_mul(second[i], control[i]);
        // The two floors can lose a unit even between equal inputs: 1 and 1 at control 2^26 give 0
        // + 0. At control 0 or 2^27 the chosen input comes back exactly.
        destination[i] = wrap_add(kept, taken);
    }
}

void crossfade_float(float* destination, float const* first, float const* second, float const* control,
    std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i) {
        float const a = first[i];
        // Equal finite inputs come back exactly, but control 1 may miss `second` through rounding:
        // from 1e8 to 1 the step rounds to -1e8 and the result is 0.
        float const step = (second[i] - a) * control[i];
        destination[i] = step + a;
    }
}

} // namespace qelm::turbozerb
