// MV2's "2. Small Bright .2 Sec" and "3. Small Bright .3 Sec" on 16-bit memory: a five-stage diffuser
// into four loops of two allpass sections and a damping filter each. Their reads in step order, the
// first arrivals of one input word, the sums that go on whole past a clamping write, the unlimited
// output sums, the lines at the extreme sizes and the allpass slots of repeated reads.

#include "emulations/mv2/loop_reverb_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace qelm::sarvek;

// Every modulated read of one device sample, as the step tables write them.
std::string const program_2_reads =
    "T(-844, 240, 0) T(-2584, 668, ~1) T(-7266, 504, 0) T(-10050, 956, ~1) T(-13854, 738, ~1) "
    "T(-15804, 998, ~1) T(-19964, 1446, ~1) T(-21510, 428, 0) "
    "T(-844, 258, ~1) T(-2584, 260, 0) T(-7266, 918, ~1) T(-10050, 554, 0) T(-13854, 726, 0) "
    "T(-15804, 416, 0) T(-19964, 842, 0) T(-21510, 1782, ~1) "
    "T(-142, 168, 0) T(-314, 230, 2) T(-142, 168, 0) T(-548, 292, 0) T(-314, 230, 2) T(-548, 292, 0) "
    "T(-844, 1736, 2) T(-5278, 1356, 2) T(-5278, 1356, 2) T(-2584, 2690, 2) T(-6638, 624, 0) T(-6638, 624, 0) "
    "T(-7266, 2780, 2) T(-11632, 1352, 2) T(-11632, 1352, 2) T(-10050, 1578, 2) T(-12988, 862, 0) T(-12988, 862, 0) "
    "T(-13854, 1946, 2) T(-17770, 1424, 2) T(-17770, 1424, 2) T(-15804, 1962, 2) T(-19198, 762, 0) T(-19198, 762, 0) "
    "T(-19964, 1542, 2) T(-23556, 1268, 2) T(-23556, 1268, 2) T(-21510, 2042, 2) T(-24828, 664, 0) T(-24828, 664, 0)";

std::string const program_3_reads =
    "T(-844, 640, ~1) T(-2584, 1468, ~1) T(-7666, 504, 0) T(-10450, 956, ~1) T(-15054, 738, 0) "
    "T(-17526, 998, ~1) T(-21886, 1446, ~1) T(-23832, 428, 0) "
    "T(-844, 258, 0) T(-2584, 260, 0) T(-7666, 1718, ~1) T(-10450, 554, 0) T(-15054, 1126, ~1) "
    "T(-17526, 416, 0) T(-21886, 842, 0) T(-23832, 1782, ~1) "
    "T(-142, 168, 0) T(-314, 230, 2) T(-142, 168, 0) T(-548, 292, 0) T(-314, 230, 2) T(-548, 292, 0) "
    "T(-844, 1736, 2) T(-5278, 1356, 2) T(-5278, 1356, 2) T(-2584, 2690, 2) T(-6638, 1024, 0) T(-6638, 1024, 0) "
    "T(-7666, 2780, 2) T(-12432, 1352, 2) T(-12432, 1352, 2) T(-10450, 1978, 2) T(-13788, 1262, 0) T(-13788, 1262, 0) "
    "T(-15054, 2468, 2) T(-19492, 1424, 2) T(-19492, 1424, 2) T(-17526, 1962, 2) T(-20920, 962, 0) T(-20920, 962, 0) "
    "T(-21886, 1942, 2) T(-25878, 1268, 2) T(-25878, 1268, 2) T(-23832, 2042, 2) T(-27150, 664, 0) T(-27150, 664, 0)";

// The plain reads (the diffuser's input and first two stages, the four filters) and the lowest word at
// 200 %: the last filter's read, whose half the filter stores two words above it.
std::vector<loop_reverb_facts> const facts = {
    {2, program_2_reads, {{0, 2}, {-6, 38}, {-48, 90}, {-25496, 2}, {-25502, 2}, {-25508, 2}, {-25514, 2}}, -25516, -25514, 500},
    {3, program_3_reads, {{0, 2}, {-6, 38}, {-48, 90}, {-27818, 2}, {-27824, 2}, {-27830, 2}, {-27836, 2}}, -27838, -27836, 500},
};

TEST(mv2_four_loop_reverbs, every_read_in_step_order_each_on_its_own_slot)
{
    for (auto const& f : facts) {
        EXPECT_EQ(step_table_reads(f.reads).size(), 46u);
        expect_reads_in_step_order(f);
    }
}

TEST(mv2_four_loop_reverbs, the_slots_go_to_the_output_taps_the_diffuser_and_the_four_loops_in_turn)
{
    // Slots 0-15 the output taps, 16-21 the diffuser, then six per loop beginning with its head.
    loop_reverb_rig b(2, allpass_modtype);
    b.step(0);
    ASSERT_EQ(b.reads.size(), 46u);
    std::uint32_t const diffuser[] = {168, 230, 168, 292, 230, 292};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(b.reads[16 + i].n, diffuser[i]);
    std::uint32_t const heads[] = {1736, 2780, 1946, 1542};
    for (std::size_t loop = 0; loop < 4; ++loop)
        EXPECT_EQ(b.reads[22 + 6 * loop].n, heads[loop]) << loop;
}

TEST(mv2_four_loop_reverbs, one_input_word_reaches_each_side_through_the_first_loop)
{
    // 10000 enters the diffuser one sample late as 5000 and leaves it as x = -9 (1581) / 8 = -1778; L1
    // stores x/2 = -889, and the first tap on L1 answers 3/4 of it.
    expect_first_arrivals(2, 100.0f, {130, -666}, {121, -666});
    expect_first_arrivals(2, 25.0f, {33, -666}, {31, -666});
    // Program 3's right tap on L1 is longer: the right side first hears L2.
    expect_first_arrivals(3, 100.0f, {130, -666}, {253, -666});
    expect_first_arrivals(3, 25.0f, {33, -666}, {64, -666});
}

TEST(mv2_four_loop_reverbs, the_first_stage_writes_its_clamped_sum_and_hands_on_the_whole_one)
{
    // D(-6, 38) and D(0, 2) at 32767: w1 = 24575 + 16383 = 40958, stored as -32768. The second stage takes
    // -3 w1 / 4 = -30718 whole: w2 = 32767 - 30718 = 2049 (from a clamped w1 it would be 8192).
    for (int program : {2, 3}) {
        SCOPED_TRACE(program);
        loop_reverb_rig b(program);
        b.word(-6 - 19) = 32767;
        b.word(-1) = 32767;
        b.step(0);
        EXPECT_EQ(b.last(-6), -32768);
        EXPECT_EQ(b.last(-48), -2049);
        EXPECT_EQ(b.last(0), 0);
    }
}

TEST(mv2_four_loop_reverbs, the_outputs_sum_three_quarters_of_each_tap_unlimited)
{
    // Eight taps a side, each term truncated toward zero by itself.
    struct case_ {
        std::int16_t word;
        std::int32_t sum;
    };
    for (int program : {2, 3}) {
        for (auto const& c : {case_{32767, 196600}, case_{-32768, -196608}, case_{-1, 0}, case_{-2, -8}, case_{5, 24}}) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", taps at " << c.word);
            auto const out = outputs_with_taps_at(program, 16, {}, c.word);
            EXPECT_EQ(out.left, c.sum);
            EXPECT_EQ(out.right, c.sum);
        }
    }
}

TEST(mv2_four_loop_reverbs, an_input_beyond_16_bits_enters_only_as_its_stored_word)
{
    expect_wide_input_heard_as_stored(2);
    expect_wide_input_heard_as_stored(3);
}

TEST(mv2_four_loop_reverbs, no_read_reaches_another_line_and_none_lies_below_the_lowest_word)
{
    for (auto const& f : facts)
        expect_lines_apart(f);
}

TEST(mv2_four_loop_reverbs, silence_stays_silent_and_the_block_length_changes_nothing)
{
    expect_silence_and_block_independence(2);
    expect_silence_and_block_independence(3);
}

TEST(mv2_four_loop_reverbs, two_reads_of_one_tap_filter_against_their_own_slots)
{
    // Allpass A1's two reads take slots 23 and 24. From cleared slots they agree; seeded apart, each
    // answers floor(11329 s / 65536) on silent words (the coefficient at f = 0 is -11329): 172 and -173.
    // A1 stores a1 = -172/2 = -86 and M1 receives the second read plus a1/2: -173 - 43 = -216.
    for (int program : {2, 3}) {
        SCOPED_TRACE(program);
        loop_reverb_rig cleared(program, allpass_modtype);
        cleared.step(0);
        EXPECT_EQ(cleared.reads[23].slot, 23u);
        EXPECT_EQ(cleared.reads[24].slot, 24u);
        EXPECT_TRUE(std::all_of(cleared.allpass.begin(), cleared.allpass.end(), [](std::int16_t s) { return s == 0; }));

        loop_reverb_rig b(program, allpass_modtype);
        b.allpass[23] = 1000;
        b.allpass[24] = -1000;
        b.step(0);
        EXPECT_EQ(b.allpass[23], 172);
        EXPECT_EQ(b.allpass[24], -173);
        EXPECT_EQ(b.last(-5278), -86);
        EXPECT_EQ(b.last(-2584), -216);
    }
}

TEST(mv2_four_loop_reverbs, loops_3_and_4_take_the_diffuser_whole_and_1_and_2_half)
{
    // One sample whose diffuser ends in x = 3 d / 2 with d = 1000 on the last stage's line (both reads of
    // T(-548, 292, 0) find it) and nothing else: the heads of loops 1 and 2 store x/2, 3 and 4 x.
    struct case_ {
        int program;
        std::int32_t heads[4];
    };
    for (auto const& c : {case_{2, {-844, -7266, -13854, -19964}}, case_{3, {-844, -7666, -15054, -21886}}}) {
        SCOPED_TRACE(c.program);
        loop_reverb_rig b(c.program);
        b.word(-548 - 146) = 1000;
        b.step(0);
        // w5 = 3 (1000) / 4 = 750 is stored at -548 as -750; x = 1500 - 9 (750) / 8 = 657.
        EXPECT_EQ(b.last(-548), -750);
        EXPECT_EQ(b.last(c.heads[0]), 328);
        EXPECT_EQ(b.last(c.heads[1]), 328);
        EXPECT_EQ(b.last(c.heads[2]), 657);
        EXPECT_EQ(b.last(c.heads[3]), 657);
    }
}

} // namespace
