// MV2's "40. Reverse 400 Msec" on 16-bit memory, one device sample at a time: the halved input line, the
// four banks in cascade with their unlimited shares and their one-pole words, the chains' first section
// and the unlimited outputs, an impulse through each bank at each tap's delay.

#include "emulations/mv2/reverse_rig.h"

#include "emulations/mv2/program_40.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace qelm::sarvek {
namespace {

TEST(mv2_reverse_400, the_input_line_takes_half_the_input_truncated_toward_zero)
{
    for (auto const& [x, stored] : {std::pair{-1, 0}, std::pair{32767, 16383}, std::pair{-32768, -16384},
                                   std::pair{40000, 20000}, std::pair{-40000, -20000}, std::pair{-70000, -32768}}) {
        reverse_rig b(40);
        (void)b.step(x);
        EXPECT_EQ(b.last(-4), stored) << x;
        EXPECT_EQ(b.last(0), 0) << "nothing at M[0]";
    }
}

// R(22, 4) and R(4596, 102) at -32768: t1 = -32768 stores 32767, and t1/2 = -16384 enters the next
// section, t2 = -16384 + 32768.
TEST(mv2_reverse_400, the_first_section_passes_on_its_unlimited_value)
{
    reverse_rig b(40);
    b.word(22 - 2) = -32768;
    b.word(4596 - 51) = -32768;
    (void)b.step(0);
    EXPECT_EQ(b.last(4596), 32767);
    EXPECT_EQ(b.last(4490), 16384);
    EXPECT_EQ(b.last(3794), 16384); // chain B's first section: -(-16384)
}

// t11 = 5 x 4095 + 3142 + 16383 = 40000: the bank-1 word holds 32767, bank 2 takes 3 x 40000 / 32 = 3750,
// bank 3 3 x 3750 / 8 and bank 4 -(3 x 1406) / 4.
TEST(mv2_reverse_400, each_bank_passes_its_unlimited_sum_on_to_the_next)
{
    reverse_rig b(40);
    auto const line = [&](std::uint32_t n) -> std::int16_t& { return b.word(-4 - static_cast<std::int32_t>(n / 2)); };
    for (std::uint32_t n : {2462u, 2864u, 3480u, 3720u, 6068u}) // +r/8 rows
        line(n) = 32767;
    line(4294) = 3142 * 8; // the sixth +r/8 row
    b.word(3070 - 1) = 32767; // R(3070, 2) at 100 %
    (void)b.step(0);
    EXPECT_EQ(b.last(3070), 32767);
    EXPECT_EQ(b.last(3064), 3750);
    EXPECT_EQ(b.last(3058), 1406);
    EXPECT_EQ(b.last(22), -1054);
}

// t9 = t10 = -32768 with t8 = 0 (T(3666, 210, ~3) at 21845 cancels half of T(3452, 378, ~1) and the
// section before): out[0] = -(9 x -32768)/4 twice, far beyond 16 bits.
TEST(mv2_reverse_400, the_outputs_leave_unlimited)
{
    reverse_rig b(40);
    b.word(3666 - 105) = 21845;
    b.word(3452 - 189) = -32768;
    b.word(-4 - 11316) = -32768; // the long tap T(-4, 22632, ~3)
    auto const out = b.step(0);
    EXPECT_EQ(b.last(3452), 0);
    EXPECT_EQ(out.left, 147456);
    EXPECT_EQ(out.right, 73728);
}

// Each output is 9/8 of its chain's last section value less 9/4 of that line's second read and 9/4 of
// the long tap: a last line at -32768 gives a section value of -16384 (stored negated) and
// -18432 + 73728; the long tap alone at 1000 gives -2250.
TEST(mv2_reverse_400, each_output_weighs_its_last_section_its_last_line_and_the_long_tap)
{
    struct case_ {
        std::int32_t offset; // the word set
        std::int16_t value;
        std::int32_t section; // the line whose store shows the section value, or 0
        std::int32_t left;
        std::int32_t right;
    };
    for (case_ const& c : {case_{3452 - 189, -32768, 3452, 55296, 0}, case_{4224 - 213, -32768, 4224, 0, 55296},
                           case_{-4 - 11316, 1000, 0, -2250, -2250}}) {
        SCOPED_TRACE(c.offset);
        reverse_rig b(40);
        b.word(c.offset) = c.value;
        auto const out = b.step(0);
        if (c.section != 0) {
            EXPECT_EQ(b.last(c.section), 16384);
        }
        EXPECT_EQ(out.left, c.left);
        EXPECT_EQ(out.right, c.right);
    }
}

// An impulse at depth 0 in hold reaches each bank at its taps' delays (N/2 at 100 %) with their terms; the
// banks' words follow the cascade with one-pole smoothing, modelled here sample by sample from the words
// one sample back (R(B, 2) at 100 %).
TEST(mv2_reverse_400, an_impulse_runs_through_the_banks_in_cascade)
{
    using namespace mv2;
    using namespace mv2::program_40;
    constexpr std::int32_t x = 32767;
    std::int32_t const head = x / 2;
    std::array<std::map<std::size_t, std::int32_t>, 4> terms;
    auto const add = [&](std::size_t k, auto const& bank) {
        for (bank_row const& row : bank)
            terms[k][row.n / 2] += (row.divisor < 0 ? -1 : 1) * (head / std::abs(row.divisor));
    };
    add(0, bank_1);
    add(1, bank_2);
    add(2, bank_3);
    add(3, bank_4);
    auto const term = [&](std::size_t k, std::size_t t) {
        auto const at = terms[k].find(t);
        return at == terms[k].end() ? 0 : at->second;
    };
    auto const limited = [](std::int32_t v) { return std::clamp(v, -32768, 32767); };

    reverse_rig b(40);
    std::array<std::int32_t, 3> words{};
    std::size_t nonzero = 0;
    for (std::size_t t = 0; t < 11300; ++t) {
        (void)b.step(t == 0 ? x : 0);
        std::int32_t const t11 = term(0, t) + words[0] / 2;
        std::int32_t const t12 = term(1, t) + words[1] / 2 + 3 * t11 / 32;
        std::int32_t const t13 = term(2, t) + words[2] / 2 + 3 * t12 / 8;
        std::int32_t const t14 = term(3, t) - 3 * t13 / 4;
        words = {limited(t11), limited(t12), limited(t13)};
        ASSERT_EQ(b.last(3070), words[0]) << t;
        ASSERT_EQ(b.last(3064), words[1]) << t;
        ASSERT_EQ(b.last(3058), words[2]) << t;
        ASSERT_EQ(b.last(22), limited(t14)) << t;
        nonzero += t14 != 0;
    }
    EXPECT_GT(nonzero, 500u);
}

} // namespace
} // namespace qelm::sarvek
