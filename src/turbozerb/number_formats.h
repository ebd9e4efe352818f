#pragma once

// The number formats of the TurboZerb engines: q27, the fixed-point sample of mode "16-bit fixed", and the
// two 16-bit delay-memory words, companded16 (a square-root compander with error feedback, mode "16-bit
// fixed") and packed_float16 (a truncated small float, mode "16-bit float"). Every rounding step below is
// part of the format: the engines' outputs depend on it bit for bit.
//
// The constants of the description tables and of the engines' laws are written as the integers the
// engines were tuned with. Most are the q27 of their single-precision decimal, but not all (one engine's
// 0.3 is 40265318, not 40265320), so no engine derives a constant with `to_q27`: it serves values
// computed at run time only.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb {

// n stands for n / 2^27: one is 2^27, the range -16 to 16 - 2^-27.
using q27 = std::int32_t;

inline constexpr q27 q27_one = 1 << 27;

// The largest magnitude the shell lets into an engine, and the limit of a packed_float16 word.
inline constexpr float largest_engine_sample = 0.99951171875f;

// Float to q27: widened to double, scaled, rounded half away from zero. The float must be finite and
// below 16 in magnitude: callers convert bounded coefficients and clamped samples only.
[[nodiscard]] inline q27 to_q27(float x) noexcept
{
    double const scaled = static_cast<double>(x) * 0x1p27;
    return static_cast<q27>(scaled > 0.0 ? scaled + 0.5 : scaled - 0.5);
}

// q27 to float: exact in double, then one rounding to single precision.
[[nodiscard]] inline float to_float(q27 n) noexcept { return static_cast<float>(static_cast<double>(n) * 0x1p-27); }

// The q27 product: exact in 64 bits, shifted with its sign (floor), low 32 bits kept. No rounding term
// and no saturation, so one negative step times one half is -1 and an overflow wraps.
[[nodiscard]] constexpr q27 q27_mul(q27 a, q27 b) noexcept
{
    return static_cast<q27>((static_cast<std::int64_t>(a) * b) >> 27);
}

// Two's-complement sums and differences that wrap at 32 bits instead of overflowing.
[[nodiscard]] constexpr q27 wrap_add(q27 a, q27 b) noexcept
{
    return static_cast<q27>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
[[nodiscard]] constexpr q27 wrap_sub(q27 a, q27 b) noexcept
{
    return static_cast<q27>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// A word w holds sign(x) * sqrt(|x|) * 2^15 and reads back as sign(w) * floor(w^2 / 8) in q27: fine steps
// near zero, coarse ones near full scale. The low 12 bits of each rounded root are carried to the next
// write to the same line (first-order error feedback), so a held value dithers between neighbouring words.
struct companded16 {
    std::int16_t bits = 0;

    static constexpr q27 largest_root = 32766 * 4096; // reads back as 134201344
    static constexpr q27 smallest_root = -q27_one;    // reads back as -1.0
    static constexpr std::uint16_t residue_mask = 4095;

    // Encodes x with the line's residue (0 to 4095), which it updates.
    [[nodiscard]] static companded16 encode(q27 x, std::uint16_t& residue) noexcept
    {
        double const root = std::sqrt(std::fabs(static_cast<double>(x) * 0x1p-27)) * 0x1p27;
        auto const rounded = static_cast<q27>(root > 0.0 ? root + 0.5 : root - 0.5);
        q27 const signed_root = std::clamp(x < 0 ? -rounded : rounded, smallest_root, largest_root);
        q27 const carried = signed_root + residue;
        residue = static_cast<std::uint16_t>(carried & residue_mask);
        return {static_cast<std::int16_t>(carried >> 12)};
    }

    [[nodiscard]] static constexpr q27 decode(companded16 w) noexcept
    {
        std::int64_t const scaled = static_cast<std::int64_t>(w.bits) * 4096;
        auto const magnitude = static_cast<q27>((scaled * scaled) >> 27);
        return w.bits < 0 ? -magnitude : magnitude;
    }
};

// Sign, a 5-bit exponent code k (the float's biased exponent minus 95; 0 is a signed zero) and the 10 top
// mantissa bits, truncated: magnitudes from 2^-31 to 0.99951171875, no infinity, NaN or denormal.
struct packed_float16 {
    std::uint16_t bits = 0;

    [[nodiscard]] static packed_float16 encode(float x) noexcept
    {
        // Each step keeps x only when its comparison holds, so a NaN leaves as the lower limit.
        x = x > -largest_engine_sample ? x : -largest_engine_sample;
        x = x < largest_engine_sample ? x : largest_engine_sample;
        auto const f = std::bit_cast<std::uint32_t>(x);
        std::uint32_t const sign = (f >> 16) & 0x8000u;
        std::uint32_t const exponent = (f >> 23) & 0xFFu;
        std::uint32_t const magnitude = exponent >= 96 ? ((exponent - 95) << 10) | ((f & 0x7FFFFFu) >> 13) : 0u;
        return {static_cast<std::uint16_t>(sign | magnitude)};
    }

    [[nodiscard]] static constexpr float decode(packed_float16 w) noexcept
    {
        std::uint32_t const sign = static_cast<std::uint32_t>(w.bits & 0x8000u) << 16;
        std::uint32_t const code = (w.bits >> 10) & 31u;
        if (code == 0)
            return std::bit_cast<float>(sign);
        return std::bit_cast<float>(sign | ((code + 95) << 23) | (static_cast<std::uint32_t>(w.bits & 0x3FFu) << 13));
    }
};

// What a line of words W holds as samples: q27 for companded16, floats for the float modes.
template <class W>
using sample_of = std::conditional_t<std::is_same_v<W, companded16>, q27, float>;

} // namespace qelm::turbozerb
