// MV2's "21. Large Warm 2.2 Sec" and "22. Large Warm 1.75 Sec" on 16-bit memory: a five-stage diffuser
// into two loops of four allpass blocks, the later two fed the mean of two taps of N and N + 2. Their
// reads in step order, the first arrivals of one input word, the blocks' inputs and the lengths they
// fall to at 25 %, the unlimited output sums, the lines at the extreme sizes and the allpass slots of
// repeated reads.

#include "emulations/mv2/loop_reverb_rig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace qelm::sarvek;

// Every modulated read of one device sample, as the step tables write them.
std::string const program_21_reads =
    "T(-1124, 240, 0) T(-2864, 1268, ~1) T(-4958, 1104, 0) T(-7230, 956, ~3) T(-16318, 738, ~3) "
    "T(-18404, 416, 2) T(-20370, 1446, 2) "
    "T(-1124, 258, ~1) T(-2864, 260, 0) T(-4958, 718, ~3) T(-7230, 554, 2) T(-16318, 726, 2) "
    "T(-18404, 998, ~3) T(-22576, 1782, 2) "
    "T(-142, 168, 0) T(-314, 250, 2) T(-142, 168, 0) T(-568, 552, 0) T(-314, 250, 2) T(-568, 552, 0) "
    "T(-1124, 1736, 2) T(-9168, 1756, 0) T(-9168, 1756, 0) "
    "T(-2864, 2090, 2) T(-10928, 1424, 2) T(-10928, 1424, 2) "
    "T(-4958, 2268, ~1) T(-4958, 2270, 2) T(-12356, 1912, 0) T(-12356, 1912, 0) "
    "T(-7230, 1934, 0) T(-7230, 1936, ~1) T(-14272, 2042, 2) T(-14272, 2042, 2) "
    "T(-16318, 2082, 0) T(-24600, 1624, 0) T(-24600, 1624, 0) "
    "T(-18404, 1962, 0) T(-26228, 1962, 2) T(-26228, 1962, 2) "
    "T(-20370, 2202, ~3) T(-20370, 2204, 0) T(-28194, 1868, 0) T(-28194, 1868, 0) "
    "T(-22576, 2020, ~3) T(-22576, 2022, 0) T(-30066, 1968, 2) T(-30066, 1968, 2)";

std::string const program_22_reads =
    "T(-1124, 840, ~1) T(-3534, 1268, ~1) T(-5628, 1104, 0) T(-7900, 956, ~3) T(-14570, 538, 2) "
    "T(-16656, 416, 2) T(-18622, 1446, 2) "
    "T(-1124, 258, 0) T(-3534, 260, 0) T(-5628, 718, ~3) T(-7900, 554, 2) T(-14570, 726, ~3) "
    "T(-16656, 998, ~3) T(-20828, 1782, 2) "
    "T(-142, 168, 0) T(-314, 250, 2) T(-142, 168, 0) T(-568, 552, 0) T(-314, 250, 2) T(-568, 552, 0) "
    "T(-1124, 2406, 2) T(-9838, 1156, 0) T(-9838, 1156, 0) "
    "T(-3534, 2090, 2) T(-10998, 1424, 2) T(-10998, 1424, 2) "
    "T(-5628, 2268, ~1) T(-5628, 2270, 2) T(-12426, 1512, 0) T(-12426, 1512, 0) "
    "T(-7900, 1934, 0) T(-7900, 1936, ~1) T(-13942, 624, 2) T(-13942, 624, 2) "
    "T(-14570, 2082, 0) T(-22852, 1224, 0) T(-22852, 1224, 0) "
    "T(-16656, 1962, 0) T(-24080, 1562, 2) T(-24080, 1562, 2) "
    "T(-18622, 2202, ~3) T(-18622, 2204, 0) T(-25646, 1268, 0) T(-25646, 1268, 0) "
    "T(-20828, 2020, ~3) T(-20828, 2022, 0) T(-26918, 608, 2) T(-26918, 608, 2)";

// The plain reads (the diffuser's input and first two stages) and the lowest word at 200 %: loop B's
// last allpass, which stores -1000/2 from a word of 1000 there.
std::vector<loop_reverb_facts> const facts = {
    {21, program_21_reads, {{0, 2}, {-6, 38}, {-48, 90}}, -32034, -30066, -500},
    {22, program_22_reads, {{0, 2}, {-6, 38}, {-48, 90}}, -27526, -26918, -500},
};

TEST(mv2_averaging_loop_reverbs, every_read_in_step_order_each_on_its_own_slot)
{
    for (auto const& f : facts) {
        EXPECT_EQ(step_table_reads(f.reads).size(), 48u);
        expect_reads_in_step_order(f);
    }
}

TEST(mv2_averaging_loop_reverbs, one_input_word_reaches_each_side_through_the_first_lines)
{
    // 10000 enters the diffuser one sample late as 5000 and leaves it as y = -3 (1581) / 4 = -1185; both
    // loops' line 1 store it, and the first taps on them answer 3/4 of it.
    expect_first_arrivals(21, 100.0f, {130, -888}, {121, -888});
    // Program 22's right tap on loop A line 1 is longer: the right side first hears loop B's line 1.
    expect_first_arrivals(22, 100.0f, {130, -888}, {270, -888});
}

TEST(mv2_averaging_loop_reverbs, the_first_stage_writes_its_clamped_sum_and_hands_on_the_whole_one)
{
    // As in programs 2 and 3: w1 = 40958 is stored as -32768, and stage 2 stores -(32767 - 30718).
    for (int program : {21, 22}) {
        SCOPED_TRACE(program);
        loop_reverb_rig b(program);
        b.word(-6 - 19) = 32767;
        b.word(-1) = 32767;
        b.step(0);
        EXPECT_EQ(b.last(-6), -32768);
        EXPECT_EQ(b.last(-48), -2049);
    }
}

TEST(mv2_averaging_loop_reverbs, a_blocks_input_is_three_quarters_of_one_tap_or_the_mean_of_two)
{
    // One word of 1000 where a block's first tap finds it (hold, depth 0), nothing else: the block's
    // allpass stores its input w, and the next line d + w/2 = w/2. At 25 % the two taps of N and N + 2 of
    // loop A block 3 and loop B blocks 3 and 4 fall to one length and both find the word; those of loop A
    // block 4 (241 and 242) do not.
    struct case_ {
        int program;
        std::uint64_t size; // 16.16: 0x8000 at 100 %, 0x2000 at 25 %
        std::int32_t word_at;
        std::int32_t allpass, next;
        std::int16_t w;
    };
    case_ const cases[] = {
        {21, 0x8000, -1124 - 868, -9168, -2864, -750},   // block 1: -3a/4
        {21, 0x8000, -4958 - 1134, -12356, -7230, -500}, // block 3: only the tap of N 2268
        {21, 0x2000, -4958 - 283, -12356, -7230, -1000},  // both 2268 and 2270: 283
        {21, 0x2000, -20370 - 275, -28194, -22576, -1000}, // 2202 and 2204: 275
        {21, 0x2000, -7230 - 241, -14272, -1124, -500},   // 1934 and 1936: 241 and 242
        {22, 0x2000, -1124 - 300, -9838, -3534, -750},    // len(2406) = 300
        {22, 0x2000, -20828 - 252, -26918, -14570, -1000}, // 2020 and 2022: 252
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << ", size " << c.size << ", word at " << c.word_at);
        loop_reverb_rig b(c.program, hold_modtype, c.size);
        b.word(c.word_at) = 1000;
        b.step(0);
        EXPECT_EQ(b.last(c.allpass), c.w);
        EXPECT_EQ(b.last(c.next), c.w / 2);
    }
}

TEST(mv2_averaging_loop_reverbs, a_loop_closes_into_its_first_line_with_the_diffusers_output)
{
    // Program 22 at 25 %: loop B's last allpass is 76 words long. Its word of 1000 gives w8 = -500, and
    // loop B's line 1 receives d + w8/2 + y = 1000 - 250 + 0 = 750.
    loop_reverb_rig b(22, hold_modtype, 0x2000);
    b.word(-26918 - 76) = 1000;
    b.step(0);
    EXPECT_EQ(b.last(-26918), -500);
    EXPECT_EQ(b.last(-14570), 750);
}

TEST(mv2_averaging_loop_reverbs, the_outputs_sum_three_quarters_of_seven_taps_unlimited)
{
    struct case_ {
        std::int16_t word;
        std::int32_t sum;
    };
    for (int program : {21, 22}) {
        for (auto const& c : {case_{32767, 172025}, case_{-1, 0}, case_{-2, -7}}) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", taps at " << c.word);
            auto const out = outputs_with_taps_at(program, 14, {}, c.word);
            EXPECT_EQ(out.left, c.sum);
            EXPECT_EQ(out.right, c.sum);
        }
    }
}

TEST(mv2_averaging_loop_reverbs, an_input_beyond_16_bits_enters_only_as_its_stored_word)
{
    expect_wide_input_heard_as_stored(21);
    expect_wide_input_heard_as_stored(22);
}

TEST(mv2_averaging_loop_reverbs, no_read_reaches_another_line_and_none_lies_below_the_lowest_word)
{
    for (auto const& f : facts)
        expect_lines_apart(f);
}

TEST(mv2_averaging_loop_reverbs, silence_stays_silent_and_the_block_length_changes_nothing)
{
    expect_silence_and_block_independence(21);
    expect_silence_and_block_independence(22);
}

TEST(mv2_averaging_loop_reverbs, two_reads_of_one_tap_filter_against_their_own_slots)
{
    // Loop A block 1's allpass reads take slots 21 and 22. From cleared slots and silent words they agree;
    // seeded 1000 and -1000 they answer 172 and -173: the allpass stores w1 = -172/2 = -86 and line 2
    // receives -173 - 43 = -216.
    for (int program : {21, 22}) {
        SCOPED_TRACE(program);
        loop_reverb_rig b(program, allpass_modtype);
        b.allpass[21] = 1000;
        b.allpass[22] = -1000;
        b.step(0);
        EXPECT_EQ(b.reads[21].b, b.reads[22].b);
        EXPECT_EQ(b.allpass[21], 172);
        EXPECT_EQ(b.allpass[22], -173);
        std::int32_t const allpass = program == 21 ? -9168 : -9838;
        std::int32_t const line_2 = program == 21 ? -2864 : -3534;
        EXPECT_EQ(b.last(allpass), -86);
        EXPECT_EQ(b.last(line_2), -216);
    }
}

} // namespace
