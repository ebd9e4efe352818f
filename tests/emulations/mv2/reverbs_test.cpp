// MV2's inline reverbs 4 to 8, 14, 16 to 20, 23 to 26, 28 and 29 and the blooms 45 and 49 on 16-bit
// memory. With the hold kind and no modulation every modulated read is the word L(N) below its base, so
// one input word traced through each listing answers at exact places with exact values; single device
// samples on placed words check the arithmetic of single rows.

#include "emulations/mv2/mv2_words.h"
#include "emulations/mv2/one_sample.h"

#include "emulations/mv2/programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <span>
#include <variant>
#include <vector>

namespace {

using mv2_one_sample::sample_rig;
using mv2_words::word_pair;
using rig = mv2_words::rig;

constexpr int hold_modtype = 24;

constexpr int programs[] = {4, 5, 6, 7, 8, 14, 16, 17, 18, 19, 20, 23, 24, 25, 26, 28, 29, 45, 49};

// One unmodulated device sample after clear_state holds `word`; the rest is silence.
std::vector<word_pair> impulse_response(int program, float size_percent, std::size_t samples, std::int32_t word = 10000)
{
    rig r;
    r.program(program).mode(2).modtype(hold_modtype).mod_amount(0.0f).size(size_percent);
    return mv2_words::run(r, mv2_words::impulse(word, samples));
}

struct first_answer {
    std::size_t at;
    std::optional<std::int32_t> value; // none where only the place is derived
};

first_answer first_nonzero(std::vector<word_pair> const& out, std::size_t side)
{
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i][side] != 0)
            return {i, out[i][side]};
    return {out.size(), 0};
}

TEST(mv2_reverbs, one_input_word_first_answers_where_and_as_the_listings_say)
{
    struct case_ {
        int program;
        float size;
        first_answer left, right;
    };
    case_ const cases[] = {
        {4, 100.0f, {577, 65}, {362, 65}},
        {5, 100.0f, {130, -1333}, {121, -1333}},
        {8, 100.0f, {130, -666}, {121, -666}}, // half the low-passed input: the one-pole's first word
        {16, 100.0f, {130, -1333}, {121, -1333}},
        {14, 100.0f, {131, -666}, {122, -666}}, // the smoother's word, one sample later
        {6, 100.0f, {785, -428}, {445, -856}},
        {7, 100.0f, {786, -213}, {888, -213}},
        {17, 100.0f, {668, 131}, {668, 131}},
        {18, 100.0f, {1102, 65}, {212, 65}},
        {19, 100.0f, {178, 7500}, {511, 7500}},
        {20, 100.0f, {25, -1464}, {173, 915}},
        {23, 100.0f, {1191, 131}, {568, 131}},
        {25, 100.0f, {1192, 65}, {569, 65}},
        {24, 100.0f, {1568, 65}, {1568, 65}},
        {26, 100.0f, {568, 131}, {568, 131}},
        {28, 100.0f, {1011, 21}, {22, 21}},
        {29, 100.0f, {1011, 21}, {22, 21}},
        {45, 100.0f, {1111, -1}, {1038, -1}},
        {49, 100.0f, {1111 + 1999, -1}, {1038 + 1999, -1}},
        // The lines scale with the size.
        {5, 25.0f, {33, std::nullopt}, {31, std::nullopt}},
        {17, 25.0f, {166, std::nullopt}, {166, std::nullopt}},
        {20, 25.0f, {7, std::nullopt}, {44, std::nullopt}},
        {17, 200.0f, {1336, std::nullopt}, {1336, std::nullopt}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << " at " << c.size << " %");
        auto const out = impulse_response(c.program, c.size, std::max(c.left.at, c.right.at) + 2);
        for (std::size_t side : {0u, 1u}) {
            auto const expected = side == 0 ? c.left : c.right;
            auto const first = first_nonzero(out, side);
            EXPECT_EQ(first.at, expected.at) << "side " << side;
            if (expected.value) {
                EXPECT_EQ(first.value, expected.value) << "side " << side;
            }
        }
    }
}

TEST(mv2_reverbs, the_next_answers_of_24_and_26_and_where_28_and_29_part)
{
    auto const at_nonzero = [](std::vector<word_pair> const& out, std::size_t side, std::size_t count) {
        std::vector<std::pair<std::size_t, std::int32_t>> found;
        for (std::size_t i = 0; i < out.size() && found.size() < count; ++i)
            if (out[i][side] != 0)
                found.emplace_back(i, out[i][side]);
        return found;
    };
    // Program 24: 65, then 32, 15 and 6 on both sides, as each tap of the line halves once more.
    auto const p24 = impulse_response(24, 100.0f, 1800);
    std::vector<std::int32_t> values;
    for (auto const& [at, v] : at_nonzero(p24, 0, 4))
        values.push_back(v);
    EXPECT_EQ(values, (std::vector<std::int32_t>{65, 32, 15, 6}));
    EXPECT_EQ(at_nonzero(p24, 0, 4), at_nonzero(p24, 1, 4));
    // Program 26 feeds its chain from the previous input: 131, then 198 at 722.
    auto const p26 = impulse_response(26, 100.0f, 800);
    auto const first26 = at_nonzero(p26, 0, 2);
    ASSERT_EQ(first26.size(), 2u);
    EXPECT_EQ(first26[1], (std::pair<std::size_t, std::int32_t>{722, 198}));
    // 28 and 29 share their chain and their output lengths; the longer loop of 29 tells first at 1042.
    auto const p28 = impulse_response(28, 100.0f, 1100), p29 = impulse_response(29, 100.0f, 1100);
    auto const parting = std::mismatch(p28.begin(), p28.end(), p29.begin()).first - p28.begin();
    EXPECT_EQ(parting, 1042);
}

TEST(mv2_blooms, the_second_bloom_is_the_first_heard_1999_samples_later)
{
    // Bloom 2 reads its input through T(0, 4000, ~1): 2000 samples instead of the one of R(0, 2).
    auto const p45 = impulse_response(45, 100.0f, 14000);
    auto const p49 = impulse_response(49, 100.0f, 14000 + 1999);
    EXPECT_TRUE(std::all_of(p49.begin(), p49.begin() + 1999, [](word_pair const& o) { return o == word_pair{0, 0}; }));
    EXPECT_TRUE(std::equal(p45.begin(), p45.end(), p49.begin() + 1999));
    // The bloom: a quiet first second, its first |value| of 100 at 8215, its peak at 12857.
    std::size_t loud = 0;
    while (std::abs(p45[loud][0]) < 100 && std::abs(p45[loud][1]) < 100)
        ++loud;
    EXPECT_EQ(loud, 8215u);
    EXPECT_EQ(p45[loud][1], -113);
    auto const peak = std::max_element(p45.begin(), p45.end(), [](word_pair const& a, word_pair const& b) {
        return std::max(std::abs(a[0]), std::abs(a[1])) < std::max(std::abs(b[0]), std::abs(b[1]));
    });
    EXPECT_EQ(peak - p45.begin(), 12857);
    EXPECT_EQ((*peak)[0], -267);
}

TEST(mv2_reverbs, the_one_pole_and_the_input_read_look_back_one_sample_below_200_percent_and_two_at_it)
{
    // Program 4's rows 8 and 9: the low-pass word takes half the input word of L(2) samples before.
    struct case_ {
        std::uint64_t size;
        std::int16_t expected;
    };
    for (auto const& c : {case_{0x2000, 500}, case_{0x8000, 500}, case_{0xffff, 500}, case_{0x10000, 1500}}) {
        SCOPED_TRACE(c.size);
        sample_rig b{4};
        b.size = c.size;
        b.at(-1) = 1000;
        b.at(-2) = 3000;
        b.run(0);
        EXPECT_EQ(b.at(7214), c.expected);
    }
}

TEST(mv2_reverbs, program_4_reads_its_first_section_before_the_store_of_the_same_sample)
{
    // Row 12 reads R(32762, 72) again after row 11 stored -s8 at 32762: the same word as row 10.
    sample_rig b{4};
    b.at(32762 - 36) = 1000;
    b.run(0);
    EXPECT_EQ(b.at(32762), -500);
    EXPECT_EQ(b.at(32686), -750) << "s9 = 500 / 2 - 1000; the new word would give +750";
}

TEST(mv2_reverbs, a_negated_store_saturates_after_the_negation)
{
    // s8 = -32768 / 2 + -32768 / 2: its negation, 32768, stores 32767.
    sample_rig b{4};
    b.at(7214 - 1) = -32768;
    b.at(-1) = -32768;
    b.at(32762 - 36) = -32768;
    b.run(0);
    EXPECT_EQ(b.at(7214), -32768);
    EXPECT_EQ(b.at(32762), 32767);
}

TEST(mv2_reverbs, a_saturated_low_pass_word_feeds_its_loop_at_half_the_stored_word)
{
    // The section's tap word and the low-pass word at full scale sum to 40959: the low-pass line stores
    // 32767 and the loop's first line receives 16383, not 20479.
    struct case_ {
        int program;
        std::int32_t section_word; // the word both reads of the last section see
        std::int32_t low_pass;     // the low-pass line, read L(2) back and stored again
        std::int32_t loop_line;
    };
    case_ const cases[] = {
        {4, 10442 - 1612, 7208, 29770},  {5, 23156 - 331, 13618, 31904}, {5, 14092 - 232, 13612, 22490},
        {8, 23156 - 331, 13618, 31904},  {8, 14092 - 232, 13612, 22490}, {17, 9946 - 1212, 7512, 26674},
        {18, 9858 - 1512, 6824, 27586},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << ", line " << c.loop_line);
        sample_rig b{c.program};
        b.at(c.section_word) = 32767;
        b.at(c.low_pass - 1) = 32767;
        b.run(0);
        EXPECT_EQ(b.at(c.low_pass), 32767);
        EXPECT_EQ(b.at(c.loop_line), 16383);
    }
}

TEST(mv2_reverbs, programs_6_and_7_take_their_input_through_a_tap_of_half_its_factor)
{
    // T(0, 200, ~1) at depth 0 in the hold kind: the input word of L(200) samples before, halved into the
    // first section (program 6) or the smoother (program 7).
    struct case_ {
        std::uint64_t size;
        std::int32_t back;
    };
    for (auto const& c : {case_{0x2000, 25}, case_{0x8000, 100}, case_{0x10000, 200}}) {
        SCOPED_TRACE(c.back);
        sample_rig six{6}, seven{7};
        for (sample_rig* b : {&six, &seven}) {
            b->size = c.size;
            b->at(-c.back) = 1234;
            b->run(0);
        }
        EXPECT_EQ(six.at(32564), -617);
        EXPECT_EQ(seven.at(326), 617);
    }
}

TEST(mv2_reverbs, program_25_feeds_its_diffuser_from_line_2296_and_23_from_the_input)
{
    // Row 9 reads R(0, 2) in program 23 and R(2296, 2), the word row 8 stored a sample earlier, in 25;
    // the first section stores -(s7 / 2).
    for (auto const& [program, expected] : {std::pair{23, -300}, std::pair{25, -500}}) {
        SCOPED_TRACE(program);
        sample_rig b{program};
        b.at(-1) = 600;
        b.at(2296 - 1) = 1000;
        b.run(0);
        EXPECT_EQ(b.at(32762), expected);
        EXPECT_EQ(b.at(2296), 800) << "both programs keep the line up to date";
    }
}

TEST(mv2_reverbs, each_output_term_is_scaled_and_truncated_before_the_sum)
{
    // Program 28's outputs: three taps at 9/8 each. 9 x 4 / 8 = 4.5 truncates to 4, so three words of 4
    // give 12 and three of -4 give -12 (13 and -13 if the sum were scaled once).
    for (std::int16_t v : {std::int16_t{4}, std::int16_t{-4}}) {
        sample_rig b{28};
        for (std::int32_t offset : {26682 - 1010, 18642 - 890, 10472 - 671, 26682 - 21, 18642 - 1891, 10472 - 2003})
            b.at(offset) = v;
        auto const out = b.run(0);
        EXPECT_EQ(out.left, 3 * v);
        EXPECT_EQ(out.right, 3 * v);
    }
}

TEST(mv2_blooms, the_outputs_are_the_negated_words_of_the_branch_lines)
{
    struct case_ {
        int program;
        std::uint64_t size;
        std::int32_t left_line, right_line, back;
    };
    case_ const cases[] = {
        {45, 0x8000, 4374, 4380, 1}, {45, 0x10000, 4374, 4380, 2}, {49, 0x8000, 376, 382, 1}, {49, 0x2000, 376, 382, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << ", size " << c.size);
        sample_rig b{c.program};
        b.size = c.size;
        b.at(c.left_line - c.back) = 1000;
        b.at(c.right_line - c.back) = -2000;
        auto const out = b.run(30000);
        EXPECT_EQ(out.left, -1000);
        EXPECT_EQ(out.right, 2000);
    }
}

} // namespace
