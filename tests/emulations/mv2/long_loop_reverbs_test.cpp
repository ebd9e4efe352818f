// MV2's "12. Large Warm 1.0 Sec" and "13. Large Warm 1.1 Sec" on 16-bit memory: a predelay tap and a
// six-stage diffuser into one loop of eight allpass sections closed by a lowpass. Their reads in step
// order, the first arrivals of one input word, the sums that go on whole past a clamping write and the
// one place that takes a stored word, the unlimited output sums, the lines at the extreme sizes and the
// allpass slots of repeated reads.

#include "emulations/mv2/loop_reverb_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace qelm::sarvek;

// Every modulated read of one device sample, as the step tables write them.
std::string const program_12_reads =
    "T(-3580, 672, 2) T(-4808, 908, 0) T(-6324, 956, ~1) T(-13120, 1138, ~1) T(-14994, 998, ~1) "
    "T(-16960, 1446, ~1) T(-18706, 782, 0) "
    "T(-1934, 740, ~3) T(-3580, 460, ~1) T(-4808, 914, ~1) T(-6324, 954, 0) T(-13120, 1138, ~1) "
    "T(-14994, 416, 0) T(-16960, 446, 0) T(-18706, 1782, ~1) "
    "T(0, 902, ~1) "
    "T(-1030, 150, ~3) T(-1184, 270, ~1) T(-1030, 150, ~3) T(-1458, 472, ~3) T(-1184, 270, ~1) T(-1458, 472, ~3) "
    "T(-1934, 1642, 0) T(-1934, 1644, ~1) T(-8284, 1578, 2) T(-8284, 1578, 2) "
    "T(-3580, 1224, ~3) T(-3580, 1226, 0) T(-9866, 824, 0) T(-9866, 824, 0) "
    "T(-4808, 1512, 2) T(-4808, 1514, ~3) T(-10694, 1356, 2) T(-10694, 1356, 2) "
    "T(-6324, 1956, 2) T(-12054, 1062, 0) T(-12054, 1062, 0) "
    "T(-13120, 1870, 2) T(-21130, 1224, 2) T(-21130, 1224, 2) "
    "T(-14994, 1962, 2) T(-14994, 1964, ~3) T(-22358, 762, 0) T(-22358, 762, 0) "
    "T(-16960, 1742, 2) T(-23124, 1068, 2) T(-23124, 1068, 2) "
    "T(-18706, 2420, 2) T(-24196, 864, 0) T(-24196, 864, 0)";

std::string const program_13_reads =
    "T(-3180, 472, ~1) T(-4008, 908, 0) T(-4924, 956, ~1) T(-12606, 1138, ~1) T(-14480, 998, 0) "
    "T(-16446, 1446, ~1) T(-18192, 782, 0) "
    "T(-3180, 460, 0) T(-4008, 914, 2) T(-4924, 954, 0) T(-12606, 1138, ~1) T(-14480, 1016, ~1) "
    "T(-16446, 446, 0) T(-18192, 1782, ~1) "
    "T(0, 902, ~1) "
    "T(-1030, 150, ~1) T(-1184, 270, ~3) T(-1030, 150, ~1) T(-1458, 472, ~1) T(-1184, 270, ~3) T(-1458, 472, ~1) "
    "T(-1934, 1242, 2) T(-1934, 1244, ~3) T(-6084, 1578, 2) T(-6084, 1578, 2) "
    "T(-3180, 824, 2) T(-3180, 826, ~3) T(-7666, 1824, 0) T(-7666, 1824, 0) "
    "T(-4008, 912, ~1) T(-4008, 914, 2) T(-9494, 2042, 2) T(-9494, 2042, 2) "
    "T(-4924, 1156, 2) T(-11540, 1062, 0) T(-11540, 1062, 0) "
    "T(-12606, 1870, 2) T(-20616, 1424, 2) T(-20616, 1424, 2) "
    "T(-14480, 1962, 2) T(-14480, 1964, ~3) T(-22044, 762, 0) T(-22044, 762, 0) "
    "T(-16446, 1742, 2) T(-22810, 1268, 2) T(-22810, 1268, 2) "
    "T(-18192, 2420, 2) T(-24082, 1664, 0) T(-24082, 1664, 0)";

// The plain reads (the output taps on loop line 1, diffuser stages 1 to 3, the lowpass) and the lowest
// word at 200 %: the lowpass's read, whose half the lowpass stores two words above it.
std::vector<loop_reverb_facts> const facts = {
    {12, program_12_reads, {{-1934, 74}, {-906, 14}, {-924, 30}, {-958, 68}, {-25076, 2}}, -25078, -25076, 500},
    {13, program_13_reads, {{-1934, 74}, {-906, 14}, {-924, 30}, {-958, 68}, {-25762, 2}}, -25764, -25762, 500},
};

TEST(mv2_long_loop_reverbs, every_read_in_step_order_each_on_its_own_slot)
{
    EXPECT_EQ(step_table_reads(facts[0].reads).size(), 50u);
    EXPECT_EQ(step_table_reads(facts[1].reads).size(), 49u) << "the left tap on loop line 1 is a plain read";
    for (auto const& f : facts)
        expect_reads_in_step_order(f);
}

TEST(mv2_long_loop_reverbs, one_input_word_returns_through_the_predelay_and_the_diffuser)
{
    // 10000 comes back through T(0, 902, ~1) 451 samples late; the diffuser leaves w6 = 1185 and loop
    // line 1 takes 9 w6 / 8 = 1333, of which the taps of L(74) = 37 and L(740) = 370 answer 3/4.
    expect_first_arrivals(12, 100.0f, {821, 999}, {488, 999});
    expect_first_arrivals(13, 100.0f, {488, 999}, {488, 999}); // both sides read loop line 1 plainly
}

TEST(mv2_long_loop_reverbs, the_first_stage_writes_its_clamped_sum_and_hands_on_the_whole_one)
{
    // D(-906, 14) and the predelay tap at 32767: w1 = -24575 - 16383 = -40958, stored as -32768; stage 2
    // takes -3 w1 / 4 = 30718 whole: w2 = -32767 + 30718 = -2049 (from a clamped w1 it would be -8191).
    for (int program : {12, 13}) {
        SCOPED_TRACE(program);
        loop_reverb_rig b(program);
        b.word(-906 - 7) = 32767;
        b.word(-451) = 32767;
        b.step(0);
        EXPECT_EQ(b.last(-906), -32768);
        EXPECT_EQ(b.last(-924), -2049);
    }
}

TEST(mv2_long_loop_reverbs, loop_line_1_takes_the_stored_lowpass_word)
{
    // Program 12, one sample: section 8 reads a = 32767 and d = -32768 (both of its reads), so w =
    // -24575 + 16384 = -8191; the lowpass's own word is 32767. z = 2047 + 16383 + 16384 = 34814 is stored
    // as 32767, and loop line 1 takes that stored word: with the diffuser's stage 6 at -16000 (3 d6 / 2 =
    // -24000, w6 = 12000, 9 w6 / 8 = 13500) it receives -10500 + 32767 = 22267, not 24314.
    loop_reverb_rig b(12);
    b.word(-18706 - 1210) = 32767;
    b.word(-24196 - 432) = -32768;
    b.word(-25076 - 1) = 32767;
    b.word(-1458 - 236) = -16000;
    b.step(0);
    EXPECT_EQ(b.last(-24196), -8191);
    EXPECT_EQ(b.last(-1458), 12000);
    EXPECT_EQ(b.last(-25076), 32767);
    EXPECT_EQ(b.last(-1934), 22267);
}

TEST(mv2_long_loop_reverbs, each_section_forms_its_input_as_its_kind_says)
{
    // One word of 1000 on a section's first input read, nothing else: its allpass stores the input it
    // forms (d = 0), and the next loop line half of that.
    struct case_ {
        std::int32_t read_at; // the word the section's first input read finds (hold, depth 0, 100 %)
        std::int32_t allpass, next;
        std::int16_t w;
    };
    case_ const cases[] = {
        {-1934 - 821, -8284, -3580, -500},    // section 1: -a/2 - b/2, b finds 0
        {-1934 - 822, -8284, -3580, -500},    // ... and its second read b, a finding 0
        {-4808 - 756, -10694, -6324, 375},    // section 3: 3a/8 + 3b/8
        {-4808 - 757, -10694, -6324, 375},    // ... through b
        {-14994 - 982, -22358, -16960, 375},  // section 6 through b
        {-6324 - 978, -12054, -13120, -500},  // section 4: -a/2
        {-13120 - 935, -21130, -14994, -750}, // section 5: -3a/4
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.allpass);
        loop_reverb_rig b(12);
        b.word(c.read_at) = 1000;
        b.step(0);
        EXPECT_EQ(b.last(c.allpass), c.w);
        EXPECT_EQ(b.last(c.next), c.w / 2);
    }
}

TEST(mv2_long_loop_reverbs, the_outputs_sum_three_quarters_of_each_tap_unlimited)
{
    struct case_ {
        std::int16_t word;
        std::int32_t sum;
    };
    for (auto const& c : {case_{32767, 196600}, case_{-1, 0}, case_{-2, -8}}) {
        SCOPED_TRACE(c.word);
        // Program 12: 15 modulated output taps and D(-1934, 74); program 13: 14 and the plain one.
        auto const twelve = outputs_with_taps_at(12, 15, {{-1934, 74}}, c.word);
        EXPECT_EQ(twelve.left, c.sum);
        EXPECT_EQ(twelve.right, c.sum);
        auto const thirteen = outputs_with_taps_at(13, 14, {{-1934, 74}}, c.word);
        EXPECT_EQ(thirteen.left, c.sum);
        EXPECT_EQ(thirteen.right, c.sum);
    }
}

TEST(mv2_long_loop_reverbs, an_input_beyond_16_bits_enters_only_as_its_stored_word)
{
    expect_wide_input_heard_as_stored(12);
    expect_wide_input_heard_as_stored(13);
}

TEST(mv2_long_loop_reverbs, no_read_reaches_another_line_and_none_lies_below_the_lowest_word)
{
    for (auto const& f : facts)
        expect_lines_apart(f);
}

TEST(mv2_long_loop_reverbs, silence_stays_silent_and_the_block_length_changes_nothing)
{
    expect_silence_and_block_independence(12);
    expect_silence_and_block_independence(13);
}

TEST(mv2_long_loop_reverbs, repeated_reads_agree_from_cleared_slots_and_part_when_seeded)
{
    // The two output reads of T(-13120, 1138, ~1) take slots 3 and 11 in program 12. From cleared slots
    // they agree; seeded 1000 and -1000 on silent words they answer floor(11329 s / 65536), 172 and -173,
    // each kept in its own slot, so the outputs part by 3 (172) / 4 - 3 (-173) / 4 = 258.
    loop_reverb_rig cleared(12, allpass_modtype);
    cleared.word(-13120 - 569) = 4000;
    auto const same = cleared.step(0);
    EXPECT_EQ(cleared.reads[3].n, 1138u);
    EXPECT_EQ(cleared.reads[11].n, 1138u);
    EXPECT_EQ(cleared.allpass[3], cleared.allpass[11]);
    EXPECT_EQ(same.left, same.right);

    loop_reverb_rig b(12, allpass_modtype);
    b.allpass[3] = 1000;
    b.allpass[11] = -1000;
    auto const out = b.step(0);
    EXPECT_EQ(b.allpass[3], 172);
    EXPECT_EQ(b.allpass[11], -173);
    EXPECT_EQ(out.right, 129);
    EXPECT_EQ(out.left, -129);
}

} // namespace
