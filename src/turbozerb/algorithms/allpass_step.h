#pragma once

// The allpass step most TurboZerb algorithms are built from, one frame at a time: the node
// v = x + g d goes into the line and y = d - g v leaves, d being the line's read at the allpass's delay.
// The q27 form floors each product by itself and keeps the node exact in 64 bits for the second
// product, so only what is stored and what leaves wrap to 32 bits. The float form rounds each product
// and sum to single precision in that order (the sources are built without contraction).

#include "turbozerb/number_formats.h"

#include <cstdint>

namespace qelm::turbozerb {

template <class S>
struct allpass_result {
    S node;   // what the line stores
    S output; // what goes on
};

[[nodiscard]] constexpr allpass_result<q27> allpass_step_q27(q27 x, q27 d, q27 g) noexcept
{
    std::int64_t const node = std::int64_t{x} + q27_mul(d, g);
    auto const fed_back = static_cast<q27>((node * g) >> 27);
    return {static_cast<q27>(static_cast<std::uint32_t>(node)), wrap_sub(d, fed_back)};
}

[[nodiscard]] constexpr allpass_result<float> allpass_step_float(float x, float d, float g) noexcept
{
    float const node = x + g * d;
    return {node, d - g * node};
}

} // namespace qelm::turbozerb
