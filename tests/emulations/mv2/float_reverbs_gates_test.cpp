// MV2's reverbs 12, 13, 21 and 22, slow gate 32 and fast gates 35 to 37 and 39 on float memory, as the
// float runner calls them out of line: the first answers to an impulse in every read kind and at the
// sizes' extremes, the values carried through the diffusers, the words read back within one sample, the
// allpass slots each kind takes, the gates' energy envelopes and the offsets' wrap.

#include "emulations/mv2/mv2_words.h"

#include "emulations/mv2/programs.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using unit_rig::stereo;
using rig = mv2_words::rig;

constexpr int full_float = 8;
constexpr int allpass_modtype = 0, cubic_modtype = 8, linear_modtype = 16, hold_modtype = 24;

// Program `program` in "Full Float" without modulation, answering an input of `first` followed by
// silence from cleared memory.
std::vector<stereo> impulse_response(int program, std::size_t n, float size_percent = 100.0f,
                                     int modtype = hold_modtype, float first = 1.0f)
{
    rig r;
    r.program(program).mode(full_float).modtype(modtype).mod_amount(0.0f).size(size_percent);
    std::vector<float> in(n, 0.0f);
    in.front() = first;
    return mv2_words::run_conditioned(r, in);
}

// The first device sample at which `side` differs from 0, or the length.
std::size_t first_answer(std::vector<stereo> const& out, std::size_t side)
{
    auto const it = std::find_if(out.begin(), out.end(), [side](stereo const& o) { return o[side] != 0.0f; });
    return static_cast<std::size_t>(it - out.begin());
}

// Both channels' energy over consecutive blocks of `block` samples.
std::vector<double> block_energies(std::vector<stereo> const& out, std::size_t block)
{
    std::vector<double> e(out.size() / block, 0.0);
    for (std::size_t i = 0; i < e.size() * block; ++i)
        e[i / block] += static_cast<double>(out[i][0]) * out[i][0] + static_cast<double>(out[i][1]) * out[i][1];
    return e;
}

double db(double ratio)
{
    return 10.0 * std::log10(ratio);
}

TEST(mv2_float_out_of_line, each_program_first_answers_an_impulse_on_the_sample_and_value_of_its_network)
{
    juce::ScopedNoDenormals flushed;
    // One row per program and size: the first non-zero sample of out[0] and out[1], with its value.
    struct case_ {
        int program;
        float size;
        std::size_t left, right;
        float left_value, right_value;
    };
    float const warm = 0.1001129150390625f;     // 0.75 of the loop's first arrival on line 1
    float const diffused = -0.0889892578125f;    // 0.75 x -0.5 x 0.75^5, the diffuser's first output
    float const slow_gate = 15625.0f / 16777216.0f;
    float const fast_gate = 0.0263671875f;
    case_ const cases[] = {
        {12, 100.0f, 821, 488, warm, warm},
        {13, 100.0f, 488, 488, warm, warm},
        {21, 100.0f, 130, 121, diffused, diffused},
        {22, 100.0f, 130, 270, diffused, 0.0f},
        {32, 100.0f, 56, 123, slow_gate, slow_gate},
        {35, 100.0f, 232, 232, fast_gate, fast_gate},
        {36, 100.0f, 1663, 1663, -0.01171875f, -0.01171875f},
        {37, 100.0f, 1510, 1510, fast_gate, fast_gate},
        {39, 100.0f, 230, 230, 0.0f, 0.0f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << " at " << c.size << " %");
        auto const out = impulse_response(c.program, std::max(c.left, c.right) + 40, c.size);
        ASSERT_EQ(first_answer(out, 0), c.left);
        ASSERT_EQ(first_answer(out, 1), c.right);
        if (c.left_value != 0.0f) {
            EXPECT_EQ(out[c.left][0], c.left_value);
        }
        if (c.right_value != 0.0f) {
            EXPECT_EQ(out[c.right][1], c.right_value);
        }
    }
}

TEST(mv2_float_out_of_line, the_warm_reverbs_answer_with_their_line_lengths_at_25_and_200_percent)
{
    juce::ScopedNoDenormals flushed;
    struct case_ {
        int program;
        float size;
        std::size_t left, right;
    };
    case_ const cases[] = {
        {12, 200.0f, 1642, 976}, {13, 200.0f, 976, 976},
        {12, 25.0f, 204, 121},   {13, 25.0f, 121, 121},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << " at " << c.size << " %");
        auto const out = impulse_response(c.program, c.left + 10, c.size);
        EXPECT_EQ(first_answer(out, 0), c.left);
        EXPECT_EQ(first_answer(out, 1), c.right);
    }
}

TEST(mv2_float_out_of_line, the_diffused_input_first_reaches_the_warm_loops_first_line_at_451)
{
    // 0.5 x 0.75^5 x 1.125: the predelay's half through five stages of 3/4 while their lines hold zeros,
    // and the last node's 9/8 (the stage's own output is still 0).
    for (int program : {12, 13}) {
        rig r;
        r.program(program).mode(full_float).modtype(hold_modtype).mod_amount(0.0f).size(100.0f);
        std::vector<float> in(452, 0.0f);
        in.front() = 1.0f;
        (void)mv2_words::run_conditioned(r, in); // samples 0 to 451
        EXPECT_EQ(r.word(-1934 - 1), 0.13348388671875f) << program;
        EXPECT_EQ(r.word(-1934 - 2), 0.0f) << program;
    }
}

TEST(mv2_float_out_of_line, the_two_loop_reverbs_echo_again_19_samples_after_their_first_answer)
{
    juce::ScopedNoDenormals flushed;
    auto const out = impulse_response(21, 200);
    float const next = -0.051910400390625f;
    EXPECT_EQ(out[121 + 19][1], next);
    EXPECT_EQ(out[130 + 19][0], next);
    for (std::size_t i = 122; i < 121 + 19; ++i)
        EXPECT_EQ(out[i][1], 0.0f) << i;
}

TEST(mv2_float_out_of_line, the_fast_gates_answer_a_sample_earlier_where_the_read_interpolates_ahead)
{
    juce::ScopedNoDenormals flushed;
    // Cubic and allpass reads at depth 0 reach half a word ahead of the hold and linear reads' word.
    struct case_ {
        int program;
        int modtype;
        std::size_t first;
        float value; // 0: not fixed here
    };
    case_ const cases[] = {
        {35, hold_modtype, 232, 0.0263671875f},  {35, linear_modtype, 232, 0.0263671875f},
        {35, cubic_modtype, 231, 0.0263671875f}, {35, allpass_modtype, 231, 0.0f},
        {39, hold_modtype, 230, 0.0f},           {39, linear_modtype, 230, 0.0f},
        {39, cubic_modtype, 229, 0.0f},          {39, allpass_modtype, 229, 0.0f},
        {37, linear_modtype, 1510, 0.0263671875f}, {37, 31, 1510, 0.0263671875f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << ", modtype " << c.modtype);
        auto const out = impulse_response(c.program, c.first + 5, 100.0f, c.modtype);
        ASSERT_EQ(first_answer(out, 0), c.first);
        EXPECT_EQ(first_answer(out, 1), c.first);
        EXPECT_EQ(out[c.first][0], out[c.first][1]);
        if (c.value != 0.0f) {
            EXPECT_EQ(out[c.first][0], c.value);
        }
    }
}

TEST(mv2_float_out_of_line, program_35_low_passes_its_input_word_in_place)
{
    rig r;
    r.program(35).mode(full_float).modtype(hold_modtype).mod_amount(0.0f).size(100.0f);
    (void)mv2_words::run_conditioned(r, {1.0f}); // the impulse's sample
    EXPECT_EQ(r.word(-1), 0.5f);
    (void)r.run({0.0f});
    EXPECT_EQ(r.word(-1), 0.25f);
    EXPECT_EQ(r.word(-2), 0.5f);
}

TEST(mv2_float_out_of_line, the_gates_energy_holds_for_their_span_and_then_falls)
{
    juce::ScopedNoDenormals flushed;
    {
        auto const e = block_energies(impulse_response(32, 16000), 1000);
        double const peak = *std::max_element(e.begin(), e.end());
        EXPECT_EQ(e[2], peak) << "the third block";
        for (std::size_t b = 1; b < 8; ++b)
            EXPECT_GT(db(e[b] / peak), -4.0) << "program 32, block " << b + 1;
        EXPECT_NEAR(db(e[15] / peak), -35.0, 3.0) << "program 32, the sixteenth block";
    }
    {
        auto const e = block_energies(impulse_response(36, 8000), 1000);
        double const peak = *std::max_element(e.begin(), e.end());
        EXPECT_EQ(e[0], 0.0);
        for (std::size_t b = 2; b < 5; ++b)
            EXPECT_GT(db(e[b] / peak), -0.2) << "program 36, block " << b + 1;
        EXPECT_NEAR(db(e[6] / peak), -36.0, 3.0) << "program 36, the seventh block";
        EXPECT_NEAR(db(e[7] / peak), -72.0, 4.0) << "program 36, the eighth block";
    }
}

TEST(mv2_float_out_of_line, allpass_reads_take_the_programs_slots_and_the_other_kinds_none)
{
    struct case_ {
        int program;
        std::uint64_t slots;
    };
    case_ const cases[] = {{12, 50}, {13, 49}, {21, 48}, {22, 48}, {32, 49}, {35, 71}, {36, 32}, {37, 70}, {39, 71}};
    for (auto const& c : cases) {
        for (int modtype : {allpass_modtype, 7, cubic_modtype, linear_modtype, hold_modtype}) {
            SCOPED_TRACE(testing::Message() << "program " << c.program << ", modtype " << modtype);
            rig r;
            r.program(c.program).mode(full_float).modtype(modtype).mod_amount(50.0f).size(100.0f);
            auto const frames = r.run_traced({0.5f, 0.25f});
            bool const allpass = modtype < 8;
            EXPECT_EQ(frames[1].taps.size(), c.slots) << "modulated reads";
            EXPECT_EQ(frames[1].slots_after, allpass ? c.slots : 0u);
            for (std::size_t i = 0; i < frames[1].taps.size(); ++i)
                ASSERT_EQ(frames[1].taps[i].slot, allpass ? i : 0u) << i;
        }
    }
}

TEST(mv2_float_out_of_line, a_store_at_minus_22_wraps_below_word_0)
{
    // Program 35 stores 3/8 of its input line's word of L(20) samples ago at -22: from write_pos 10 that
    // word is word 0, and the store lands in word 32756.
    rig r;
    r.program(35).mode(full_float).modtype(hold_modtype).mod_amount(0.0f).size(100.0f);
    r->write_pos = 10;
    r.words_float()[0] = 1.0f;
    (void)r.run({0.0f});
    EXPECT_EQ(r.words_float()[32756], 0.375f);
}

TEST(mv2_float_out_of_line, program_37_reads_its_input_copy_before_the_smoother_overwrites_that_word)
{
    // At 200 % the input copy's read D(-4, 4) is the smoother's own word mem[-8]: the word that step 10
    // stored four samples earlier, before step 11 stores the new smoothed value there.
    rig r;
    r.program(37).mode(full_float).modtype(hold_modtype).mod_amount(0.0f).size(200.0f);
    r->write_pos = 1000;
    r.words_float()[1000 - 8] = 0.75f;   // stored at mem[-4] four samples ago
    r.words_float()[1000 - 10] = 0.125f; // the smoother's word L(2) = 2 samples ago
    (void)r.run({0.0f});
    EXPECT_EQ(r.words_float()[1000 - 8], (0.125f + 0.75f) * 0.5f);
}

} // namespace
