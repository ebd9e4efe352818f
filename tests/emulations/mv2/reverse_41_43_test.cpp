// MV2's "41. Reverse 450 Msec", "42. Reverse 250 Msec" and "43. Reverse 200 Msec" on 16-bit memory, one
// device sample at a time: the chains' unlimited values and stores, the unlimited outputs with their sign,
// each bank term truncated on its own, program 41's feedback, and an impulse through the bank to the late
// read.

#include "emulations/mv2/reverse_rig.h"

#include "emulations/mv2/programs_41_42_43.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace qelm::sarvek {
namespace {

struct program_case {
    int number;
    std::int32_t sign;
    std::uint32_t first_row_n; // bank row 1
    std::uint32_t late_n;      // L
};

constexpr program_case programs[] = {{41, 1, 2130, 28000}, {42, 1, 326, 23436}, {43, -1, 326, 18750}};

TEST(mv2_reverse_450_250_200, the_input_is_stored_unscaled_and_limited)
{
    for (program_case const& p : programs) {
        for (auto const& [x, stored] : {std::pair{40000, 32767}, std::pair{-40000, -32768}, std::pair{-32768, -32768},
                                        std::pair{-1, -1}}) {
            SCOPED_TRACE(testing::Message() << "program " << p.number << " input " << x);
            reverse_rig b(p.number);
            (void)b.step(x);
            EXPECT_EQ(b.last(0), stored);
        }
    }
}

// R(22, 4), R(4596, 42) and R(4550, 106) at -32768: t1 = -32768, t2 = 32768 (stored 32767), t3 = 16384 from
// the unlimited t2 (the stored word would give 16385), then chain B: 16384, -8192, 4096.
TEST(mv2_reverse_450_250_200, the_chains_pass_their_unlimited_values_on)
{
    for (program_case const& p : programs) {
        SCOPED_TRACE(p.number);
        reverse_rig b(p.number);
        b.word(22 - 2) = -32768;
        b.word(4596 - 21) = -32768;
        b.word(4550 - 53) = -32768;
        auto const out = b.step(0);
        EXPECT_EQ(b.last(4596), 32767);
        EXPECT_EQ(b.last(4550), 32767);
        EXPECT_EQ(b.last(4440), 16384);
        EXPECT_EQ(b.last(4090), 16384);
        EXPECT_EQ(b.last(4022), -8192);
        EXPECT_EQ(b.last(3868), 4096);
        EXPECT_EQ(out.left, p.sign * 2048);
        EXPECT_EQ(out.right, p.sign * 8192);
        EXPECT_EQ(b.last(22), p.number == 41 ? 3 * 2048 / 32 : 0) << "program 41 feeds 3/32 of its left back";
    }
}

TEST(mv2_reverse_450_250_200, the_outputs_leave_unlimited)
{
    for (program_case const& p : programs) {
        SCOPED_TRACE(p.number);
        reverse_rig b(p.number);
        b.word(3868 - 133) = 32767;                                     // M(3868, 266, kB), read twice
        b.word(-static_cast<std::int32_t>(p.late_n / 2)) = 32767;       // L, read twice
        auto const out = b.step(0);
        EXPECT_EQ(b.last(3868), -16383);
        EXPECT_EQ(out.left, p.sign * 57343);
        EXPECT_EQ(out.right, p.sign * 32767);
    }
}

// Each bank term truncates toward zero on its own: -33/32 is -1, 31/32 is 0, with the bank's sign.
TEST(mv2_reverse_450_250_200, a_bank_term_truncates_toward_zero)
{
    for (program_case const& p : programs) {
        for (auto const& [r, stored] : {std::pair{-33, -1}, std::pair{31, 0}, std::pair{33, 1}, std::pair{-31, 0}}) {
            SCOPED_TRACE(testing::Message() << "program " << p.number << " read " << r);
            reverse_rig b(p.number);
            b.word(-static_cast<std::int32_t>(p.first_row_n / 2)) = static_cast<std::int16_t>(r);
            (void)b.step(0);
            EXPECT_EQ(b.last(22), p.number == 43 ? -stored : stored);
        }
    }
}

// Program 41's feedback is 3 x out[0] truncated after the product: -10 gives -30/32 = 0, 11 gives 1.
TEST(mv2_reverse_450_250_200, program_41_feeds_three_thirty_seconds_of_its_left_output_back)
{
    for (auto const& [left, fed] : {std::pair{-10, 0}, std::pair{11, 1}, std::pair{-11, -1}, std::pair{32767, 3071}}) {
        SCOPED_TRACE(left);
        reverse_rig b(41);
        b.word(-14000) = static_cast<std::int16_t>(left); // L alone: out[0] = L
        auto const out = b.step(0);
        ASSERT_EQ(out.left, left);
        EXPECT_EQ(b.last(22), fed);
    }
}

// 100 %, depth 0, hold: 1000 reaches M[22] first through bank row 1 as 1000/32 with the bank's sign, and
// each bank word is the sum of the terms of the taps of that delay (program 41 adds its feedback from its
// first output on). The late read adds s x 1000 to both outputs at L(late_n): with that word taken out
// of the memory just before, each output is s x 1000 less.
TEST(mv2_reverse_450_250_200, an_impulse_swells_through_the_bank_and_returns_at_the_late_read)
{
    for (program_case const& p : programs) {
        SCOPED_TRACE(p.number);
        constexpr std::int32_t x = 1000;
        std::map<std::size_t, std::int32_t> terms;
        auto const add = [&](auto const& bank) {
            for (mv2::bank_row const& row : bank)
                terms[row.n / 2] += (row.divisor < 0 ? -1 : 1) * (x / std::abs(row.divisor));
        };
        if (p.number == 41)
            add(mv2::programs_41_42_43::bank_41);
        else if (p.number == 42)
            add(mv2::programs_41_42_43::bank_42);
        else
            add(mv2::programs_41_42_43::bank_43);

        std::size_t const late = p.late_n / 2;
        std::size_t const first = p.first_row_n / 2;
        reverse_rig b(p.number), without(p.number);
        bool answered = false;
        for (std::size_t t = 0; t <= late; ++t) {
            if (t == late)
                without.word(-static_cast<std::int32_t>(late)) = 0;
            auto const out = b.step(t == 0 ? x : 0);
            auto const out_without = without.step(t == 0 ? x : 0);
            if (t == first) {
                ASSERT_EQ(b.last(22), (p.number == 43 ? -1 : 1) * 31);
            }
            answered = answered || out.left != 0;
            if (p.number != 41 || !answered) {
                auto const at = terms.find(t);
                ASSERT_EQ(b.last(22), at == terms.end() ? 0 : at->second) << t;
            }
            if (t < late) {
                ASSERT_EQ(out.left, out_without.left) << t;
            } else {
                EXPECT_EQ(out.left - out_without.left, p.sign * x);
                EXPECT_EQ(out.right - out_without.right, p.sign * x);
            }
        }
        EXPECT_TRUE(answered);
    }
}

} // namespace
} // namespace qelm::sarvek
