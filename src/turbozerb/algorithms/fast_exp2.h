#pragma once

// The TurboZerb power of two, and the feedback gain of a comb from its decay time built on it:
// 2^(-K / (rate x T60)), with K = log2(1000) x the comb's delay, so a signal circling the comb falls by
// 60 dB in T60 seconds. The power of two is a short polynomial on the fraction, whose whole part
// (rounded to nearest, ties to even) is added into the float's exponent bits, with each step rounded to
// single precision in the order written; the algorithms write it in different groupings that are the
// same float operations, so every one uses this function, the fixed modes converting the result.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace qelm::turbozerb {

// 2^x for x from -125 to 0 (a normal result); the fraction runs from -0.5 to 0.5.
[[nodiscard]] inline float fast_exp2(float x) noexcept
{
    float const n = std::nearbyint(x); // the default rounding: to nearest, ties to even
    float const f = x - n;
    float const f2 = f * f;
    float a = 0.0013276472f * f + 0.009675541f;
    float b = 0.05550713f * f + 0.2402212f;
    a = a * f2;
    b = b + a;
    float q = f * 0.69314694f;
    b = b * f2;
    q = q + 1.0000001f;
    float const p = q + b;
    auto const bits = std::bit_cast<std::uint32_t>(p) + (static_cast<std::uint32_t>(static_cast<std::int32_t>(n)) << 23);
    return std::bit_cast<float>(bits);
}

// The gain of a comb whose exponent constant is `exponent` (log2(1000) x delay) at `rate` hertz for a
// decay time of `t60` seconds: 1 / (rate x T60) first, then the product with the negated constant.
[[nodiscard]] inline float comb_decay_gain(float exponent, std::uint32_t rate, float t60) noexcept
{
    float const per_frame = 1.0f / (static_cast<float>(rate) * t60);
    return fast_exp2(per_frame * -exponent);
}

// The combs' decay gains for decay time `t60` at `rate` hertz, each from its exponent constant
// (log2(1000) x its delay in single precision).
template <std::size_t N>
[[nodiscard]] std::array<float, N> comb_gains(std::array<float, N> const& exponents, std::uint32_t rate,
    float t60) noexcept
{
    std::array<float, N> g;
    for (std::size_t k = 0; k < N; ++k)
        g[k] = comb_decay_gain(exponents[k], rate, t60);
    return g;
}

} // namespace qelm::turbozerb
