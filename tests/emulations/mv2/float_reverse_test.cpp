// MV2's reverse programs 40 to 44 and 46 on float memory, one device sample at a time: the first answers
// of an impulse and the long tap's return, the words that constant inputs settle to, unlimited values,
// and the separate allpass slots of a tap read twice. Gains are powers of two and the inputs binary fractions, so most values are exact.

#include "emulations/mv2/program_rig.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace qelm::sarvek {
namespace {

// An impulse of 1 into cleared memory, hold kind at depth 0 unless stated: the first sample on which each
// output answers, and its value.
TEST(mv2_float_reverse, an_impulse_first_answers_where_its_shortest_tap_and_the_chains_put_it)
{
    struct case_ {
        int program;
        std::uint8_t modtype;
        std::uint64_t size;
        std::size_t first;
        float value; // on both outputs
    };
    constexpr std::uint8_t hold = float_program_rig::hold, cubic = float_program_rig::cubic,
                           linear = float_program_rig::linear;
    case_ const cases[] = {
        // b1 at L(462) = 231, then R(22, 4): 0.5 x -1/16 x 3/32 x 3/8 x -3/4 through the chains' 9/64.
        {40, hold, 0x8000, 233, 243.0f / 2097152.0f},
        // The bank's 1/32 through the chains' -1/16.
        {41, hold, 0x8000, 1067, -0.001953125f},
        {42, hold, 0x8000, 165, -0.001953125f},
        {42, linear, 0x2000, 41, -0.001953125f},
        {42, hold, 0x10000, 330, -0.001953125f},
        {43, hold, 0x8000, 165, -0.001953125f},
        {43, cubic, 0x8000, 164, -0.001953125f}, // the cubic read of a word sits one sample nearer
        {44, hold, 0x8000, 165, -0.001953125f},
        {44, cubic, 0x8000, 164, -0.001953125f},
        {44, linear, 0x2000, 41, -0.001953125f},
        // L(4000) + L(20) + L(4), through -3/32, 3/32, 3/8, 3/4 and the chains' 9/64.
        {46, hold, 0x8000, 2012, -729.0f / 2097152.0f},
        {46, linear, 0x2000, 503, -729.0f / 2097152.0f},
        {46, hold, 0x10000, 4024, -729.0f / 2097152.0f},
        {46, cubic, 0x8000, 2011, -729.0f / 2097152.0f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << ", modtype " << int{c.modtype} << ", size "
                                        << c.size);
        float_program_rig b(c.program, c.modtype, c.size);
        auto const out = b.impulse(1.0f, c.first + 1);
        for (std::size_t t = 0; t < c.first; ++t)
            ASSERT_TRUE(out[t].left == 0.0f && out[t].right == 0.0f) << t;
        EXPECT_EQ(out[c.first].left, c.value);
        EXPECT_EQ(out[c.first].right, c.value);
    }
}

// The next answers of the same impulse: the one-pole stages of 40 halve their words, 41 feeds 3/32 of its
// left output into M[22], and the first sections of 42 return on each side after their own lines.
TEST(mv2_float_reverse, the_impulse_goes_on_through_the_stages_and_the_first_sections)
{
    {
        float_program_rig b(40);
        auto const out = b.impulse(1.0f, 235);
        EXPECT_EQ(out[234].left, 729.0f / 4194304.0f);
        EXPECT_EQ(out[234].right, 729.0f / 4194304.0f);
    }
    {
        float_program_rig b(41);
        (void)b.impulse(1.0f, 1068);
        EXPECT_EQ(b.last(22), -0.00018310546875f);
    }
    {
        float_program_rig b(42);
        auto const out = b.impulse(1.0f, 198);
        for (std::size_t t = 165; t <= 185; ++t)
            ASSERT_EQ(out[t].left, out[t].right) << t;
        EXPECT_EQ(out[186].right, -0.0029296875f);
        EXPECT_EQ(out[186].left, 0.0f);
        EXPECT_EQ(out[197].left, -0.0029296875f);
        EXPECT_EQ(out[197].right, 0.0f);
    }
}

// The long tap alone: a word where it reads, everything else cleared, comes out on both sides with the
// output's gain.
TEST(mv2_float_reverse, the_long_tap_brings_the_input_back_with_its_gain)
{
    struct case_ {
        int program;
        std::uint64_t size;
        std::int32_t at;   // the word the long tap reads
        float word;        // what the input left there
        float out;         // both outputs
    };
    case_ const cases[] = {
        {40, 0x8000, -4 - 11316, 0.5f, -1.125f},   // x/2 at M[-4], -9/4 of it
        {41, 0x8000, -14000, 1.0f, 1.0f},
        {41, 0x4000, -7000, 1.0f, 1.0f},
        {42, 0x8000, -11718, 1.0f, 1.0f},
        {43, 0x8000, -9375, 1.0f, -1.0f},
        {44, 0x8000, -7031, 1.0f, -1.0f},
        {46, 0x8000, -22 - 11307, 0.5f, -1.125f}, // the reverse line holds h/2
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        float_program_rig b(c.program, float_program_rig::hold, c.size);
        b.word(c.at) = c.word;
        auto const out = b.step(0.0f);
        EXPECT_EQ(out.left, c.out);
        EXPECT_EQ(out.right, c.out);
    }
}

// A constant input of 1 settles every line; the sums are of binary fractions and the feedback halves, so
// the settled values are exact but for the allpass reads' approach, which may rest an ulp away.
TEST(mv2_float_reverse, a_constant_input_settles_to_the_gains_sum_in_every_kind)
{
    juce::ScopedNoDenormals flushed;
    struct case_ {
        int program;
        std::int32_t word; // a settled word to check
        float word_value;
        float out; // both outputs
    };
    case_ const cases[] = {
        {44, 22, -1.78125f, -1.890625f},
        {46, 22, -1.4521484375f, -2.7586669921875f},
    };
    for (auto const& c : cases) {
        for (std::uint8_t modtype : {0, 8, 16, 24}) {
            SCOPED_TRACE(testing::Message() << "program " << c.program << ", modtype " << int{modtype});
            float_program_rig b(c.program, modtype);
            output_pair<float> out{};
            for (int t = 0; t < 26000; ++t)
                out = b.step(1.0f);
            EXPECT_FLOAT_EQ(b.last(c.word), c.word_value);
            EXPECT_FLOAT_EQ(out.left, c.out);
            EXPECT_FLOAT_EQ(out.right, c.out);
        }
    }
}

// 42's bank sum on a constant 1: every tap but the longest from L(22370) on, all of them from L(22508).
TEST(mv2_float_reverse, the_bank_sum_of_42_steps_when_its_longest_tap_arrives)
{
    float_program_rig b(42);
    for (std::size_t t = 0; t <= 11254; ++t) {
        (void)b.step(1.0f);
        if (t == 11184) {
            EXPECT_NE(b.last(22), 5.53125f);
        }
        if (t == 11185 || t == 11253) {
            EXPECT_EQ(b.last(22), 5.53125f) << t;
        }
    }
    EXPECT_EQ(b.last(22), 6.03125f);
}

// Nothing is limited: 100000 is stored as it is and comes back through 44's long tap, negated, on top of
// the swell.
TEST(mv2_float_reverse, a_value_beyond_the_units_range_is_stored_and_carried_unlimited)
{
    float_program_rig b(44);
    std::vector<output_pair<float>> out{b.step(100000.0f)};
    EXPECT_EQ(b.last(0), 100000.0f);
    while (out.size() < 7032)
        out.push_back(b.step(0.0f));
    EXPECT_NEAR(out[7031].left, -100000.0f, 1000.0f);
    EXPECT_NEAR(out[7031].right, -100000.0f, 1000.0f);
    std::size_t peak = 0;
    for (std::size_t t = 0; t < out.size(); ++t)
        if (std::fabs(out[t].left) > std::fabs(out[peak].left))
            peak = t;
    EXPECT_EQ(peak, 7031u);

    float_program_rig c(46);
    (void)c.step(100000.0f);
    EXPECT_EQ(c.last(6332), -100000.0f);
}

// A tap read twice takes two allpass slots. From cleared slots both reads see the same words and agree;
// a slot seeded with s makes its read return p0 + eta (p1 - s), here eta (0 - s) on cleared memory, and
// only that read's output moves, by the output's gain on it.
TEST(mv2_float_reverse, each_read_of_a_tap_read_twice_has_its_own_allpass_slot)
{
    constexpr float seed = 0.75f;
    float const read = ((0.0f - seed) * (0.582f - 1.0f)) / (1.0f + 1.418f) + 0.0f;
    struct case_ {
        int program;
        std::size_t slot;
        bool left;  // the output that takes the read
        float gain; // on it
    };
    case_ const cases[] = {
        {40, 3, false, -2.25f}, {40, 9, true, -2.25f}, // the last sections' second reads, the long tap's
        {41, 1, false, 1.0f},   {41, 7, true, 1.0f},
        {42, 1, false, 1.0f},   {42, 7, true, 1.0f},
        {43, 1, false, -1.0f},  {43, 7, true, -1.0f},
        {44, 1, false, -1.0f},  {44, 7, true, -1.0f},
        {46, 4, false, -2.25f}, {46, 10, true, -2.25f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << ", slot " << c.slot);
        float_program_rig b(c.program, 0);
        b.allpass[c.slot] = seed;
        auto const out = b.step(0.0f);
        EXPECT_EQ(b.allpass[c.slot], read);
        EXPECT_EQ(c.left ? out.left : out.right, c.gain * read);
        EXPECT_EQ(c.left ? out.right : out.left, 0.0f);
        for (std::size_t j = 0; j < b.allpass.size(); ++j) {
            if (j != c.slot) {
                ASSERT_EQ(b.allpass[j], 0.0f) << j;
            }
        }
    }
}

// From cleared slots the two reads of each tap agree in the allpass kind too, so the two outputs of a
// word under the long tap stay equal.
TEST(mv2_float_reverse, from_cleared_slots_both_reads_of_a_tap_agree)
{
    for (auto const& [program, at] : {std::pair{41, -14000}, std::pair{44, -7031}, std::pair{46, -22 - 11307}}) {
        float_program_rig b(program, 0);
        b.word(at) = 1.0f;
        b.word(at + 1) = 0.5f;
        auto const out = b.step(0.0f);
        EXPECT_NE(out.left, 0.0f) << program;
        EXPECT_EQ(out.left, out.right) << program;
    }
}

} // namespace
} // namespace qelm::sarvek
