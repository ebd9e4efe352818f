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
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <emmintrin.h>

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

// `count` floats to q27, as `to_q27` each, and back, as `to_float` each, four to a loop step. The
// products by 2^27 and 2^-27 are exact in double, so only the rounding steps are the scalar ones: the
// half with the product's sign added and the sum truncated, and the one conversion to float.
inline void to_q27_run(q27* out, float const* in, std::size_t count) noexcept
{
    __m128d const scale = _mm_set1_pd(0x1p27);
    __m128d const half = _mm_set1_pd(0.5);
    __m128d const sign = _mm_set1_pd(-0.0);
    auto const rounded = [&](__m128 two) noexcept {
        __m128d const scaled = _mm_mul_pd(_mm_cvtps_pd(two), scale);
        return _mm_cvttpd_epi32(_mm_add_pd(scaled, _mm_or_pd(_mm_and_pd(scaled, sign), half)));
    };
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {
        __m128 const v = _mm_loadu_ps(in + j);
        __m128i const low = rounded(v);
        __m128i const high = rounded(_mm_movehl_ps(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_unpacklo_epi64(low, high));
    }
    for (; j < count; ++j)
        out[j] = to_q27(in[j]);
}

inline void to_float_run(float* out, q27 const* in, std::size_t count) noexcept
{
    __m128d const scale = _mm_set1_pd(0x1p-27);
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {
        __m128i const v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in + j));
        __m128 const low = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(v), scale));
        __m128 const high = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(v, 0xEE)), scale));
        _mm_storeu_ps(out + j, _mm_movelh_ps(low, high));
    }
    for (; j < count; ++j)
        out[j] = to_float(in[j]);
}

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

    // (4096 w)^2 / 2^27 is w^2 / 8, and w^2 is at most 2^30: the square fits 32 bits.
    [[nodiscard]] static constexpr q27 decode(companded16 w) noexcept
    {
        std::int32_t const word = w.bits;
        q27 const magnitude = (word * word) >> 3;
        return word < 0 ? -magnitude : magnitude;
    }

    // `count` samples encoded in order, exactly as `encode` one after another, the line's residue
    // carried through and updated.
    static void encode_run(companded16* out, q27 const* x, std::uint32_t count, std::uint16_t& residue) noexcept;
    // `count` words read back, as `decode` each.
    static void decode_run(q27* out, companded16 const* words, std::uint32_t count) noexcept;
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

    // `count` samples encoded, and `count` words read back, as `encode` and `decode` each.
    static void encode_run(packed_float16* out, float const* x, std::uint32_t count) noexcept;
    static void decode_run(float* out, packed_float16 const* words, std::uint32_t count) noexcept;
};

// The roots four to a vector (the square root of a double is correctly rounded in either form); the
// residue after word k is the first residue plus the roots up to k, modulo 4096, so the carries of four
// words come from one running sum, which may wrap at 32 bits since 4096 divides 2^32.
inline void companded16::encode_run(companded16* out, q27 const* x, std::uint32_t count,
    std::uint16_t& residue) noexcept
{
    __m128d const to_unit = _mm_set1_pd(0x1p-27);
    __m128d const from_unit = _mm_set1_pd(0x1p27);
    __m128d const half = _mm_set1_pd(0.5);
    __m128d const magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    __m128i const highest = _mm_set1_epi32(largest_root);
    __m128i const lowest = _mm_set1_epi32(smallest_root);
    __m128i const mask = _mm_set1_epi32(residue_mask);
    // The root rounded half away from zero; it is never negative, so adding the half and truncating
    // is the rounding (a zero root gives 0 either way).
    auto const rounded_roots = [&](__m128i v) noexcept {
        __m128d const scaled = _mm_and_pd(_mm_mul_pd(_mm_cvtepi32_pd(v), to_unit), magnitude);
        return _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_sqrt_pd(scaled), from_unit), half));
    };
    __m128i sum = _mm_set1_epi32(residue);
    std::uint32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        __m128i const v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(x + j));
        __m128i const roots = _mm_unpacklo_epi64(rounded_roots(v), rounded_roots(_mm_shuffle_epi32(v, 0xEE)));
        __m128i const sign = _mm_srai_epi32(v, 31);
        __m128i r = _mm_sub_epi32(_mm_xor_si128(roots, sign), sign);
        __m128i const above = _mm_cmpgt_epi32(r, highest);
        r = _mm_or_si128(_mm_and_si128(above, highest), _mm_andnot_si128(above, r));
        __m128i const below = _mm_cmplt_epi32(r, lowest);
        r = _mm_or_si128(_mm_and_si128(below, lowest), _mm_andnot_si128(below, r));
        __m128i prefix = _mm_add_epi32(r, _mm_slli_si128(r, 4));
        prefix = _mm_add_epi32(prefix, _mm_slli_si128(prefix, 8));
        __m128i const through = _mm_add_epi32(sum, prefix);
        __m128i const before = _mm_and_si128(_mm_sub_epi32(through, r), mask);
        __m128i const words = _mm_srai_epi32(_mm_add_epi32(r, before), 12);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packs_epi32(words, words));
        sum = _mm_shuffle_epi32(through, 0xFF);
    }
    auto carried = static_cast<std::uint16_t>(static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum)) & residue_mask);
    for (; j < count; ++j)
        out[j] = encode(x[j], carried);
    residue = carried;
}

inline void companded16::decode_run(q27* out, companded16 const* words, std::uint32_t count) noexcept
{
    // Each word widened beside a zero, so a pair product gives its square.
    __m128i const zero = _mm_setzero_si128();
    std::uint32_t j = 0;
    for (; j + 8 <= count; j += 8) {
        __m128i const w = _mm_loadu_si128(reinterpret_cast<__m128i const*>(words + j));
        for (int part = 0; part < 2; ++part) {
            __m128i const wide = part == 0 ? _mm_unpacklo_epi16(w, zero) : _mm_unpackhi_epi16(w, zero);
            __m128i const both = part == 0 ? _mm_unpacklo_epi16(w, w) : _mm_unpackhi_epi16(w, w);
            __m128i const sign = _mm_srai_epi32(both, 31);
            __m128i const m = _mm_srai_epi32(_mm_madd_epi16(wide, wide), 3);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 4 * part), _mm_sub_epi32(_mm_xor_si128(m, sign), sign));
        }
    }
    for (; j < count; ++j)
        out[j] = decode(words[j]);
}

// Four words to a vector. Within the limits the biased exponent is at most 126, so the code and the
// mantissa's top bits are the magnitude's bits shifted down by 13 less 95 in the code's place; the
// words are moved to the signed 16-bit range for the pack and back.
inline void packed_float16::encode_run(packed_float16* out, float const* x, std::uint32_t count) noexcept
{
    __m128 const high = _mm_set1_ps(largest_engine_sample);
    __m128 const low = _mm_set1_ps(-largest_engine_sample);
    __m128i const sign_bit = _mm_set1_epi32(0x8000);
    __m128i const magnitude_bits = _mm_set1_epi32(0x7FFFFFFF);
    __m128i const code_offset = _mm_set1_epi32(95 << 10);
    __m128i const smallest_exponent = _mm_set1_epi32(95);
    std::uint32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        __m128 v = _mm_loadu_ps(x + j);
        __m128 const above_low = _mm_cmpgt_ps(v, low);
        v = _mm_or_ps(_mm_and_ps(above_low, v), _mm_andnot_ps(above_low, low));
        __m128 const below_high = _mm_cmplt_ps(v, high);
        v = _mm_or_ps(_mm_and_ps(below_high, v), _mm_andnot_ps(below_high, high));
        __m128i const f = _mm_castps_si128(v);
        __m128i const sign = _mm_and_si128(_mm_srli_epi32(f, 16), sign_bit);
        __m128i const exponent = _mm_srli_epi32(_mm_and_si128(f, magnitude_bits), 23);
        __m128i const kept = _mm_cmpgt_epi32(exponent, smallest_exponent);
        __m128i const magnitude =
            _mm_and_si128(kept, _mm_sub_epi32(_mm_srli_epi32(_mm_and_si128(f, magnitude_bits), 13), code_offset));
        __m128i const word = _mm_or_si128(sign, magnitude);
        __m128i const as_signed = _mm_srai_epi32(_mm_slli_epi32(word, 16), 16);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packs_epi32(as_signed, as_signed));
    }
    for (; j < count; ++j)
        out[j] = encode(x[j]);
}

// Eight words to a vector: the code and mantissa moved up into place with 95 added to the code, or
// only the sign where the code is 0.
inline void packed_float16::decode_run(float* out, packed_float16 const* words, std::uint32_t count) noexcept
{
    __m128i const zero = _mm_setzero_si128();
    __m128i const sign_bit = _mm_set1_epi32(0x8000);
    __m128i const body_bits = _mm_set1_epi32(0x7FFF);
    __m128i const code_bits = _mm_set1_epi32(0x7C00);
    __m128i const bias = _mm_set1_epi32(95 << 23);
    std::uint32_t j = 0;
    for (; j + 8 <= count; j += 8) {
        __m128i const w = _mm_loadu_si128(reinterpret_cast<__m128i const*>(words + j));
        for (int part = 0; part < 2; ++part) {
            __m128i const wide = part == 0 ? _mm_unpacklo_epi16(w, zero) : _mm_unpackhi_epi16(w, zero);
            __m128i const sign = _mm_slli_epi32(_mm_and_si128(wide, sign_bit), 16);
            __m128i const body = _mm_add_epi32(_mm_slli_epi32(_mm_and_si128(wide, body_bits), 13), bias);
            __m128i const zero_code = _mm_cmpeq_epi32(_mm_and_si128(wide, code_bits), zero);
            __m128i const bits = _mm_or_si128(sign, _mm_andnot_si128(zero_code, body));
            _mm_storeu_ps(out + j + 4 * part, _mm_castsi128_ps(bits));
        }
    }
    for (; j < count; ++j)
        out[j] = decode(words[j]);
}

// What a line of words W holds as samples: q27 for companded16, floats for the float modes.
template <class W>
using sample_of = std::conditional_t<std::is_same_v<W, companded16>, q27, float>;

} // namespace qelm::turbozerb
