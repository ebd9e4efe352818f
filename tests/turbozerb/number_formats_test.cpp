// The three number formats of the TurboZerb engines: q27 conversions and products, the companded16
// words with their error feedback, and the packed_float16 words, on the formats' worked values and on
// the laws they follow over whole ranges.

#include "turbozerb/number_formats.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using turbozerb_test::flushed;

class q27_format : public flushed {};
class companded16_format : public flushed {};
class packed_float16_format : public flushed {};

TEST_F(q27_format, float_conversion_rounds_the_single_precision_value_half_away_from_zero)
{
    struct case_ {
        float x;
        q27 expected;
    };
    // 0.27f and 0.99f land above the q27 of their exact decimals (36238787, 132875551).
    for (auto [x, expected] : {case_{0.1f, 13421773}, case_{0.27f, 36238788}, case_{0.99f, 132875552},
             case_{-0.16f, -21474836}, case_{0.3f, 40265320}, case_{1e-9f, 0}, case_{-0.5f, -67108864},
             case_{0.99951171875f, 134152192}, case_{-0.99951171875f, -134152192}, case_{0.0f, 0},
             case_{-0.0f, 0}, case_{0x1p-28f, 1}, case_{-0x1p-28f, -1}, case_{0x1p-29f, 0}})
        EXPECT_EQ(to_q27(x), expected) << x;
    EXPECT_EQ(to_float(40265320), 0.3f);
    EXPECT_EQ(static_cast<double>(to_float(40265320)), 0.30000001192092896);
}

TEST_F(q27_format, runs_convert_as_value_after_value)
{
    // Floats of every magnitude the engines take (below 16), with halves of a q27 step, signed zeros and
    // subnormals; q27 values across the whole range. Every run length from 0 to 13.
    std::vector<float> x;
    turbozerb_test::noise source(5);
    for (int k = 0; k < 2000; ++k)
        x.push_back(source.next(15.9f) * std::exp2(-static_cast<float>(k % 34)));
    for (float v : {0.0f, -0.0f, 1e-40f, -1e-40f, 0x1p-28f, -0x1p-28f, 0x1p-29f, 3 * 0x1p-28f, -3 * 0x1p-28f,
             0.99951171875f, -0.99951171875f, 15.999999f, -15.999999f})
        x.insert(x.begin() + static_cast<std::ptrdiff_t>(x.size() / 3), {v, v, v, v, v});
    std::vector<q27> n;
    std::uint32_t s = 3;
    for (int k = 0; k < 2000; ++k) {
        s = s * 1664525u + 1013904223u;
        n.push_back(static_cast<q27>(s) >> (k % 31));
    }
    for (q27 v : {0, 1, -1, (1 << 24) + 1, (1 << 24) + 3, std::numeric_limits<q27>::min(), std::numeric_limits<q27>::max()})
        n.insert(n.begin() + 100, v);
    for (std::size_t count = 0; count <= 13; ++count) {
        for (std::size_t at = 0; at + count <= x.size(); at += 17 + count) {
            std::vector<q27> got(count);
            to_q27_run(got.data(), x.data() + at, count);
            for (std::size_t j = 0; j < count; ++j)
                ASSERT_EQ(got[j], to_q27(x[at + j])) << x[at + j];
        }
        for (std::size_t at = 0; at + count <= n.size(); at += 17 + count) {
            std::vector<float> got(count);
            to_float_run(got.data(), n.data() + at, count);
            for (std::size_t j = 0; j < count; ++j)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[j]), std::bit_cast<std::uint32_t>(to_float(n[at + j])))
                    << n[at + j];
        }
    }
}

TEST_F(q27_format, back_to_float_rounds_to_nearest)
{
    // 2^24 + 1 steps need 25 significant bits: once-rounded they tie to even, 2^24 steps.
    EXPECT_EQ(to_float((1 << 24) + 1), 0.125f);
    EXPECT_EQ(to_float((1 << 24) + 3), static_cast<float>(((1 << 24) + 4) * 0x1p-27));
    EXPECT_EQ(to_float(-q27_one), -1.0f);
    EXPECT_EQ(to_float(std::numeric_limits<q27>::min()), -16.0f);
}

TEST_F(q27_format, product_floors_and_wraps)
{
    struct case_ {
        q27 a, b, expected;
    };
    q27 const half = 1 << 26;
    q27 const int_min = std::numeric_limits<q27>::min();
    for (auto [a, b, expected] : {case_{-1, half, -1}, case_{1, half, 0}, case_{3, half, 1}, case_{-3, half, -2},
             case_{q27_one, q27_one, q27_one}, case_{int_min, -q27_one, int_min}, case_{-q27_one, -q27_one, q27_one},
             case_{int_min, int_min, 0}})
        EXPECT_EQ(q27_mul(a, b), expected) << a << " x " << b;
    EXPECT_EQ(wrap_add(std::numeric_limits<q27>::max(), 1), int_min);
    EXPECT_EQ(wrap_sub(int_min, 1), std::numeric_limits<q27>::max());
}

TEST_F(companded16_format, worked_writes_from_residue_zero)
{
    struct case_ {
        q27 x;
        std::int16_t word;
        std::uint16_t residue;
        q27 read_back;
    };
    for (auto c : {case_{67108864, 23170, 1946, 67106112}, case_{-33554432, -16384, 0, -33554432},
             case_{134217728, 32766, 0, 134201344}, case_{-134217728, -32768, 0, -134217728},
             case_{-201326592, -32768, 0, -134217728}, case_{1000, 89, 1813, 990}, case_{1, 2, 3393, 0},
             case_{0, 0, 0, 0}}) {
        std::uint16_t residue = 0;
        companded16 const w = companded16::encode(c.x, residue);
        EXPECT_EQ(w.bits, c.word) << c.x;
        EXPECT_EQ(residue, c.residue) << c.x;
        EXPECT_EQ(companded16::decode(w), c.read_back) << c.x;
    }
}

TEST_F(companded16_format, error_feedback_dithers_a_held_value)
{
    std::int16_t const words[] = {89, 89, 90, 89, 90, 89, 90, 89};
    std::uint16_t const residues[] = {1813, 3626, 1343, 3156, 873, 2686, 403, 2216};
    std::uint16_t residue = 0;
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(companded16::encode(1000, residue).bits, words[k]) << k;
        EXPECT_EQ(residue, residues[k]) << k;
    }

    // Nothing of the rounded root is lost: over any run the words (x 4096) and the last residue add up
    // to the roots written plus the first residue, for a root of each sign.
    for (q27 x : {1000, -1000, 67108864, -5, 7777777}) {
        auto const root = static_cast<std::int64_t>(std::llround(std::sqrt(std::fabs(double(x)) * 0x1p27)));
        std::int64_t const signed_root = x < 0 ? -root : root;
        std::uint16_t carried = 1234;
        std::int64_t stored = 0;
        for (int k = 0; k < 1000; ++k)
            stored += 4096 * std::int64_t{companded16::encode(x, carried).bits};
        EXPECT_EQ(stored + carried, 1000 * signed_root + 1234) << x;
    }
}

TEST_F(companded16_format, limits_keep_the_residue)
{
    // The roots beyond 32766 x 4096 and below -2^27 are limited to exactly those, so the residue passes
    // through unchanged.
    for (std::uint16_t e : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{2048}, std::uint16_t{4095}}) {
        for (q27 x : {134201344, 134217728, 1 << 30, std::numeric_limits<q27>::max()}) {
            std::uint16_t residue = e;
            EXPECT_EQ(companded16::encode(x, residue).bits, 32766) << x;
            EXPECT_EQ(residue, e);
        }
        for (q27 x : {-134217728, -134217729, -(1 << 30), std::numeric_limits<q27>::min()}) {
            std::uint16_t residue = e;
            EXPECT_EQ(companded16::encode(x, residue).bits, -32768) << x;
            EXPECT_EQ(residue, e);
        }
        std::uint16_t residue = e;
        EXPECT_EQ(companded16::encode(0, residue).bits, 0);
        EXPECT_EQ(residue, e);
    }
}

TEST_F(companded16_format, read_back_is_the_signed_square)
{
    struct case_ {
        std::int16_t word;
        q27 value;
    };
    for (auto [word, value] : {case_{-2, 0}, case_{-1, 0}, case_{0, 0}, case_{1, 0}, case_{2, 0}, case_{3, 1},
             case_{-3, -1}, case_{32767, 134209536}, case_{32766, 134201344}, case_{-32768, -134217728}})
        EXPECT_EQ(companded16::decode({word}), value) << word;

    // Every word: floor(w^2 / 8) with the word's sign. Where w^2 / 8 is whole (w a multiple of 4) the
    // root is exactly w x 4096, so an encode of that value from residue 0 gives the word back.
    for (int w = -32768; w <= 32766; ++w) {
        std::int64_t const square = std::int64_t{w} * w / 8;
        q27 const value = static_cast<q27>(w < 0 ? -square : square);
        ASSERT_EQ(companded16::decode({static_cast<std::int16_t>(w)}), value) << w;
        if (w % 4 == 0) {
            std::uint16_t residue = 0;
            EXPECT_EQ(companded16::encode(value, residue).bits, w) << w;
            EXPECT_EQ(residue, 0) << w;
        }
    }
}

TEST_F(companded16_format, runs_encode_and_decode_as_word_after_word)
{
    // Samples across the whole q27 range, at the limits and at small magnitudes, every run length from 0
    // to 37 (the vector steps and their tails) from residues at both ends and between.
    std::vector<q27> x;
    std::uint32_t s = 99;
    for (int k = 0; k < 2000; ++k) {
        s = s * 1664525u + 1013904223u;
        auto const v = static_cast<q27>(s);
        x.push_back(k % 4 == 0 ? v : k % 4 == 1 ? v >> 4 : k % 4 == 2 ? v >> 20 : v >> 28);
    }
    for (q27 v : {0, 1, -1, 3, q27_one, -q27_one, q27_one + 1, -q27_one - 1, 134201344, 134205440, 134209536,
             std::numeric_limits<q27>::max(), std::numeric_limits<q27>::min()})
        x.insert(x.begin() + 5 * (v & 7), v);
    for (std::uint16_t first : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{2047}, std::uint16_t{4095}}) {
        for (std::uint32_t n = 0; n <= 37; ++n) {
            for (std::size_t at = 0; at + n <= x.size(); at += 37 + n) {
                std::uint16_t one_by_one = first;
                std::uint16_t as_run = first;
                std::vector<companded16> expected(n), got(n);
                for (std::uint32_t j = 0; j < n; ++j)
                    expected[j] = companded16::encode(x[at + j], one_by_one);
                companded16::encode_run(got.data(), x.data() + at, n, as_run);
                ASSERT_EQ(as_run, one_by_one) << n << " at " << at;
                for (std::uint32_t j = 0; j < n; ++j)
                    ASSERT_EQ(got[j].bits, expected[j].bits) << n << " at " << at << ", word " << j;
            }
        }
    }

    std::vector<companded16> every;
    for (int w = -32768; w <= 32767; ++w)
        every.push_back({static_cast<std::int16_t>(w)});
    for (std::uint32_t n : {0u, 1u, 7u, 8u, 9u, 31u, 65536u}) {
        std::vector<q27> got(n);
        companded16::decode_run(got.data(), every.data() + (65536 - n) / 2, n);
        for (std::uint32_t j = 0; j < n; ++j)
            ASSERT_EQ(got[j], companded16::decode(every[(65536 - n) / 2 + j])) << n << ", word " << j;
    }
}

TEST_F(packed_float16_format, worked_words)
{
    struct case_ {
        float x;
        std::uint16_t word;
        float decoded;
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    for (auto [x, word, decoded] : {case_{0.5f, 0x7C00, 0.5f}, case_{-0.25f, 0xF800, -0.25f},
             case_{0.75f, 0x7E00, 0.75f}, case_{0.3f, 0x78CC, 0.2998046875f}, case_{1.0f, 0x7FFF, 0.99951171875f},
             case_{-1.0f, 0xFFFF, -0.99951171875f}, case_{0x1p-31f, 0x0400, 0x1p-31f}, case_{1e-10f, 0x0000, 0.0f},
             case_{-1e-10f, 0x8000, -0.0f}, case_{nan, 0xFFFF, -0.99951171875f}, case_{-nan, 0xFFFF, -0.99951171875f},
             case_{0.1f, 0x7266, 0.0999755859375f}, case_{-0.0f, 0x8000, -0.0f}, case_{0.0f, 0x0000, 0.0f},
             case_{std::nextafter(0x1p-31f, 0.0f), 0x0000, 0.0f}, case_{-std::nextafter(0x1p-31f, 0.0f), 0x8000, -0.0f},
             case_{std::numeric_limits<float>::infinity(), 0x7FFF, 0.99951171875f}}) {
        packed_float16 const w = packed_float16::encode(x);
        EXPECT_EQ(w.bits, word) << x;
        float const back = packed_float16::decode(w);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(decoded)) << x;
    }
}

TEST_F(packed_float16_format, every_encodable_word_round_trips)
{
    for (std::uint32_t bits = 0; bits < 65536; ++bits) {
        packed_float16 const w{static_cast<std::uint16_t>(bits)};
        float const value = packed_float16::decode(w);
        std::uint32_t const code = (bits >> 10) & 31;
        if (code == 0) {
            // No encode makes a zero code with mantissa bits: those words read as a signed zero.
            EXPECT_EQ(value, 0.0f);
            EXPECT_EQ(std::signbit(value), (bits & 0x8000) != 0);
            continue;
        }
        // 2^(k - 32) x (1 + m / 1024) with the word's sign, and back to the same word.
        double const magnitude = std::ldexp(1.0 + (bits & 0x3FF) / 1024.0, static_cast<int>(code) - 32);
        ASSERT_EQ(static_cast<double>(value), (bits & 0x8000) ? -magnitude : magnitude) << bits;
        ASSERT_EQ(packed_float16::encode(value).bits, bits) << bits;
    }
}

TEST_F(packed_float16_format, runs_encode_and_decode_as_word_after_word)
{
    // Noise over 40 octaves, the limits and beyond them, signed zeros, subnormals, infinities and NaNs,
    // in every run length from 0 to 37 (the vector steps and their tails).
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    std::vector<float> x;
    turbozerb_test::noise source(11);
    for (int k = 0; k < 3000; ++k)
        x.push_back(source.next() * std::exp2(-static_cast<float>(k % 40)));
    for (float v : {0.0f, -0.0f, 1e-40f, -1e-41f, 0x1p-31f, -0x1p-31f, std::nextafter(0x1p-31f, 0.0f), 0.99951171875f,
             -0.99951171875f, std::nextafter(0.99951171875f, 1.0f), 1.0f, -1.0f, 3e38f, inf, -inf, nan, -nan})
        x.insert(x.begin() + static_cast<std::ptrdiff_t>(x.size() / 2), {v, v, v});
    for (std::uint32_t n = 0; n <= 37; ++n) {
        for (std::size_t at = 0; at + n <= x.size(); at += 23 + n) {
            std::vector<packed_float16> got(n);
            packed_float16::encode_run(got.data(), x.data() + at, n);
            for (std::uint32_t j = 0; j < n; ++j)
                ASSERT_EQ(got[j].bits, packed_float16::encode(x[at + j]).bits) << n << " at " << at << ", word " << j;
        }
    }

    std::vector<packed_float16> every;
    for (std::uint32_t bits = 0; bits < 65536; ++bits)
        every.push_back({static_cast<std::uint16_t>(bits)});
    for (std::uint32_t n : {0u, 1u, 7u, 8u, 9u, 31u, 65536u}) {
        std::vector<float> got(n);
        packed_float16::decode_run(got.data(), every.data() + (65536 - n) / 2, n);
        for (std::uint32_t j = 0; j < n; ++j)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[j]),
                std::bit_cast<std::uint32_t>(packed_float16::decode(every[(65536 - n) / 2 + j])))
                << n << ", word " << j;
    }
}

TEST_F(packed_float16_format, encode_truncates_toward_zero)
{
    // Inside the range each read-back lies less than one mantissa step (2^-10 relative) below the
    // magnitude written, never above it; below 2^-31 only the sign is kept.
    turbozerb_test::noise source(7);
    for (int k = 0; k < 100000; ++k) {
        float const x = source.next() * std::exp2(-static_cast<float>(k % 30));
        float const back = packed_float16::decode(packed_float16::encode(x));
        ASSERT_EQ(std::signbit(back), std::signbit(x)) << x;
        if (std::fabs(x) < 0x1p-31f) {
            ASSERT_EQ(back, 0.0f) << x;
            continue;
        }
        ASSERT_LE(std::fabs(back), std::fabs(x)) << x;
        ASSERT_GT(std::fabs(back), std::fabs(x) * (1.0f - 0x1p-10f)) << x;
    }
}

} // namespace
