// The block arithmetic in q27 and float: floor rounding and wrap of the q27 forms, the two-product q27
// crossfade against the one-product float crossfade, count 0, and in-place use.

#include "turbozerb/block_arithmetic.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using turbozerb_test::flushed;
using turbozerb_test::noise;

// Feeds hand-picked or generated operands to the block routines and compares every result with
// exact equality, never a tolerance. The q27 tests use literal expected words, while the float
// test recomputes each expression beside the call. Routines that overwrite their first argument
// get a copy, so the original operands stay available for the expected value. The last test checks
// the routines against themselves, comparing an aliased call with one that writes elsewhere.
class turbozerb_block_arithmetic : public flushed {};

constexpr q27 int_min = std::numeric_limits<q27>::min();
constexpr q27 int_max = std::numeric_limits<q27>::max();

TEST_F(turbozerb_block_arithmetic, q27_gain_floors_and_wraps)
{
    struct case_ {
        q27 sample, gain, expected;
    };
    // With 27 fractional bits, 1 << 26 is a gain of one half: 3 gives 1.5, floored to 1, and -3
    // gives -1.5, floored to -2, where truncation would give -1. Negating int_min has no
    // representable result and wraps back to int_min. The last case shows that a gain above one is
    // not clamped.
    std::vector<case_> const cases{{1, 1 << 26, 0}, {-1, 1 << 26, -1}, {3, 1 << 26, 1}, {-3, 1 << 26, -2},
        {12345, -q27_one, -12345}, {int_max, -q27_one, -int_max}, {int_min, -q27_one, int_min},
        {-98765, q27_one, -98765}, {int_min, q27_one, int_min}, {int_max, 0, 0}, {q27_one, 3 * q27_one, 3 * q27_one}};
    std::vector<q27> block;
    std::vector<q27> gain;
    for (auto const& c : cases) {
        block.push_back(c.sample);
        gain.push_back(c.gain);
    }
    // All cases go through one call, which overwrites the samples; the failure message therefore
    // prints the input from cases, not from block.
    apply_gain_q27(block.data(), gain.data(), block.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(block[i], cases[i].expected) << cases[i].sample << " x " << cases[i].gain;
}

TEST_F(turbozerb_block_arithmetic, q27_sums_wrap)
{
    std::array<q27, 3> a{int_max, int_min, -5};
    std::array<q27, 3> b{1, -1, 7};
    std::array<q27, 3> const expected{int_min, int_max, 2};
    std::array<q27, 3> sum{};
    sum_q27(sum.data(), a.data(), b.data(), 3);
    EXPECT_EQ(sum, expected);
    // This has to follow sum_q27, because it replaces a with the sums.
    accumulate_q27(a.data(), b.data(), 3);
    EXPECT_EQ(a, expected);
}

TEST_F(turbozerb_block_arithmetic, q27_crossfade_floors_each_product)
{
    // a (1 - t) + b t with both products floored: a + (b - a) t would give 1 for the first case.
    struct case_ {
        q27 first, second, control, expected;
    };
    // Controls outside 0 to 1 extrapolate. 1 << 28 is 2.0, so 0 x -1 + 0.5 x 2 gives q27_one;
    // -q27_one makes the first weight 1 - (-1) = 2, giving 2 * q27_one.
    std::vector<case_> const cases{{1, 1, 1 << 26, 0}, {3, 0, 1 << 26, 1}, {0, 1 << 26, 1 << 28, q27_one},
        {-777, 555, 0, -777}, {-777, 555, q27_one, 555}, {int_max, int_min, q27_one, int_min},
        {int_max, int_min, 0, int_max}, {q27_one, 0, -q27_one, 2 * q27_one}};
    for (auto const& c : cases) {
        q27 out = 0;
        crossfade_q27(&out, &c.first, &c.second, &c.control, 1);
        EXPECT_EQ(out, c.expected) << c.first << " to " << c.second << " at " << c.control;
    }
}

TEST_F(turbozerb_block_arithmetic, float_forms_round_in_their_written_order)
{
    noise source(21);
    auto const a = source.floats<32>(3.0f);
    auto const b = source.floats<32>(3.0f);
    auto const t = source.floats<32>(1.5f);
    std::array<float, 32> gain = a;
    std::array<float, 32> acc = a;
    std::array<float, 32> sum{};
    std::array<float, 32> difference{};
    std::array<float, 32> fade{};
    apply_gain_float(gain.data(), b.data(), 32);
    accumulate_float(acc.data(), b.data(), 32);
    sum_float(sum.data(), a.data(), b.data(), 32);
    subtract_float(difference.data(), a.data(), b.data(), 32);
    crossfade_float(fade.data(), a.data(), b.data(), t.data(), 32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(gain[i], b[i] * a[i]);
        EXPECT_EQ(acc[i], a[i] + b[i]);
        EXPECT_EQ(sum[i], a[i] + b[i]);
        EXPECT_EQ(difference[i], a[i] - b[i]);
        // Three roundings in this order: difference, product, sum. Fusing the multiply and add on
        // only one side would drop a rounding and could break the exact match.
        EXPECT_EQ(fade[i], (b[i] - a[i]) * t[i] + a[i]) << i;
    }

    // Control 0 keeps the first operand exactly; control 1 gives (b - a) + a, not always b.
    std::array<float, 32> zero{};
    std::array<float, 32> one{};
    one.fill(1.0f);
    crossfade_float(fade.data(), a.data(), b.data(), zero.data(), 32);
    EXPECT_EQ(fade, a);
    float const first = 1.0f;
    // 2^-25 - 1 lies halfway between two floats and rounds to even, to -1. Adding first then gives
    // 0, so the small second operand is lost even at control 1.
    float const second = 0x1p-25f;
    float const control = 1.0f;
    float out = 0.0f;
    crossfade_float(&out, &first, &second, &control, 1);
    EXPECT_EQ(out, (second - first) + first);
    EXPECT_NE(out, second);
}

TEST_F(turbozerb_block_arithmetic, count_zero_and_in_place)
{
    noise source(23);
    auto const a_q = source.q27s<32>(2.0f);
    auto const b_q = source.q27s<32>(2.0f);
    auto const t_q = source.q27s<32>(1.0f);
    auto const a_f = source.floats<32>(2.0f);
    auto const b_f = source.floats<32>(2.0f);
    auto const t_f = source.floats<32>(1.0f);

    // (destination, first, count) with the destination the first operand, against a separate one.
    auto check = [](auto const& first, auto run, char const* what) {
        auto untouched = first;
        run(untouched.data(), first.data(), std::size_t{0});
        EXPECT_EQ(untouched, first) << what;
        auto separate = first;
        // Cleared so that a routine which writes nothing cannot pass by leaving the copied operand
        // in place.
        separate.fill({});
        run(separate.data(), first.data(), std::size_t{32});
        auto in_place = first;
        // Destination and first operand are the same memory here, so a routine that stored a
        // partial result before its last read of first[i] would differ from the separate run.
        run(in_place.data(), in_place.data(), std::size_t{32});
        EXPECT_EQ(in_place, separate) << what;
    };
    // Only the first operand is aliased; the captured second operand and control stay in their own
    // arrays.
    check(a_q, [&](q27* d, q27 const* f, std::size_t n) { sum_q27(d, f, b_q.data(), n); }, "sum_q27");
    check(a_q, [&](q27* d, q27 const* f, std::size_t n) { crossfade_q27(d, f, b_q.data(), t_q.data(), n); },
        "crossfade_q27");
    check(a_f, [&](float* d, float const* f, std::size_t n) { sum_float(d, f, b_f.data(), n); }, "sum_float");
    check(a_f, [&](float* d, float const* f, std::size_t n) { subtract_float(d, f, b_f.data(), n); },
        "subtract_float");
    check(a_f, [&](float* d, float const* f, std::size_t n) { crossfade_float(d, f, b_f.data(), t_f.data(), n); },
        "crossfade_float");

    // The in-place operations: nothing moves on count 0.
    auto gain_q = a_q;
    // Both calls act on the same copy, so the single comparison after them covers the pair.
    apply_gain_q27(gain_q.data(), b_q.data(), 0);
    accumulate_q27(gain_q.data(), b_q.data(), 0);
    EXPECT_EQ(gain_q, a_q);
    auto gain_f = a_f;
    apply_gain_float(gain_f.data(), b_f.data(), 0);
    accumulate_float(gain_f.data(), b_f.data(), 0);
    EXPECT_EQ(gain_f, a_f);
}

} // namespace
