// MV2's slow gates 30, 31, 33 and 34, the fast gate 38 and the blooms 45 and 49 on float memory, run from
// their generated tables. With the hold kind and no modulation every modulated read is the word L(N) below
// its base, so an input of one traced through a table answers with exact values on exact samples; one
// device sample run on a memory of the test's own shows a single law (a burst, a read-back, a delay) where
// the whole unit would mix it with the rest of the network.

#include "emulations/mv2/mv2_words.h"

#include "emulations/mv2/programs.h"
#include "emulations/modulated_tap_read.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace {

using namespace qelm::sarvek;
using unit_rig::stereo;
using rig = mv2_words::rig;

constexpr int full_float = 8;
constexpr int hold_modtype = 24; // "Zohl/Mod1"
constexpr std::uint64_t size_25 = 0x2000, size_100 = 0x8000, size_200 = 0x10000;

// One device sample of a tabled program on a memory of its own, unmodulated, in the hold kind.
struct one_sample {
    int program;
    std::uint64_t size = size_100;
    std::uint32_t write_pos = 0;
    std::vector<float> memory = std::vector<float>(delay_words, 0.0f);
    std::vector<float> slots = std::vector<float>(allpass_slots, 0.0f);

    float& at(std::int32_t offset) { return memory[word_index(write_pos, offset)]; }

    output_pair<float> run(float x)
    {
        std::variant<std::span<std::int16_t>, std::span<float>> const allpass{std::span<float>(slots)};
        std::array<std::uint32_t, 4> const lfo_out{0x8000, 0x8000, 0x8000, 0x8000};
        auto reader = make_tap_reader<float>(hold_modtype, allpass, lfo_out, write_pos);
        run_context<float> context{0, size, memory.data(), 0};
        switch (program) {
        case 30: return mv2::table_program<30>(reader, context, write_pos, x);
        case 31: return mv2::table_program<31>(reader, context, write_pos, x);
        case 33: return mv2::table_program<33>(reader, context, write_pos, x);
        case 34: return mv2::table_program<34>(reader, context, write_pos, x);
        case 38: return mv2::table_program<38>(reader, context, write_pos, x);
        case 45: return mv2::table_program<45>(reader, context, write_pos, x);
        case 49: return mv2::table_program<49>(reader, context, write_pos, x);
        default: ADD_FAILURE() << "no table for program " << program; return {};
        }
    }
};

// An input of 1 on the first device sample after clear_state, then silence, held and unmodulated.
std::vector<stereo> impulse_response(int program, std::size_t samples, float size_percent = 100.0f)
{
    rig r;
    r.program(program).mode(full_float).modtype(hold_modtype).mod_amount(0.0f).size(size_percent);
    std::vector<float> x(samples, 0.0f);
    x.front() = 1.0f;
    return mv2_words::run_conditioned(r, x);
}

struct answer {
    std::size_t at;
    float value;
};

answer first_nonzero(std::vector<stereo> const& out, std::size_t side)
{
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i][side] != 0.0f)
            return {i, out[i][side]};
    return {out.size(), 0.0f};
}

TEST(mv2_float_gates_blooms, one_input_first_answers_where_and_as_the_tables_say)
{
    juce::ScopedNoDenormals flushed;
    struct case_ {
        int program;
        answer left, right;
    };
    float const gate = 15625.0f * 0x1p-24f; // 5^6 / 2^24: the input through the sections it meets first
    case_ const cases[] = {
        {30, {1, gate}, {5, gate}},
        {31, {126, gate}, {123, gate}},
        {33, {126, -2.0f * gate}, {123, -2.0f * gate}},
        {34, {126, gate}, {123, gate}},
        {38, {162, 3.0f / 256.0f}, {162, 3.0f / 256.0f}},
        {45, {3, -0x1p-19f}, {3, -0x1p-19f}},
        {49, {2002, -0x1p-19f}, {2002, -0x1p-19f}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        auto const out = impulse_response(c.program, std::max(c.left.at, c.right.at) + 10);
        auto const left = first_nonzero(out, 0), right = first_nonzero(out, 1);
        EXPECT_EQ(left.at, c.left.at);
        EXPECT_EQ(left.value, c.left.value);
        EXPECT_EQ(right.at, c.right.at);
        EXPECT_EQ(right.value, c.right.value);
    }
}

TEST(mv2_float_gates_blooms, program_38_stays_below_a_thousandth_of_its_peak_once_its_window_has_passed)
{
    juce::ScopedNoDenormals flushed;
    auto const out = impulse_response(38, 9000);
    float peak = 0.0f;
    for (auto const& o : out)
        peak = std::max({peak, std::fabs(o[0]), std::fabs(o[1])});
    std::size_t last = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (std::max(std::fabs(out[i][0]), std::fabs(out[i][1])) >= peak / 1000.0f)
            last = i;
    // The window's last tap L(7116) = 3558 behind the line, L(16) + L(4) on the way in, then the chains ring.
    EXPECT_EQ(last + 1, 5373u);
}

// With the word that the first section reads back from its own line cleared before each device sample,
// that section's store holds the burst S alone: -(S x -0.0625 + S x -0.25) = 0.3125 S.
TEST(mv2_float_gates_blooms, the_burst_of_33_and_34_is_eighteen_copies_of_the_input_and_then_nothing)
{
    std::uint32_t const taps[] = {490,  1782,  3136,  3974,  5492,  6490,  7356,  8464,  9960,
                                  10246, 11530, 12690, 14090, 15178, 16490, 17062, 17842};
    struct case_ {
        int program;
        std::uint64_t size;
        std::size_t last;
    };
    for (auto const& c : {case_{33, size_100, 8921}, case_{34, size_100, 8921}, case_{33, size_25, 2230},
                          case_{34, size_200, 17842}}) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << " at size " << c.size);
        std::vector<std::size_t> expected{0};
        for (auto n : taps)
            expected.push_back(line_length(c.size, n));
        one_sample b{c.program, c.size};
        auto const own_read = 14764 - static_cast<std::int32_t>(line_length(c.size, 490));
        std::vector<std::size_t> nonzero;
        for (std::uint32_t p = 0; p < c.last + 100; ++p) {
            b.write_pos = p;
            b.at(own_read) = 0.0f;
            (void)b.run(p == 0 ? 1.0f : 0.0f);
            float const word = b.at(14764);
            if (word != 0.0f) {
                nonzero.push_back(p);
                EXPECT_EQ(word, 0.3125f) << p;
            }
        }
        EXPECT_EQ(nonzero, expected);
        EXPECT_EQ(nonzero.back(), c.last);
    }
}

TEST(mv2_float_gates_blooms, the_slow_gate_chains_read_back_the_word_each_section_has_just_stored)
{
    // One input of 1 on cleared memory: R(0) returns it, and each section's read-back of the word before
    // makes its word -0.625 times that one (step 33 and on); reading before the store would leave -0.125.
    for (int program : {33, 34}) {
        SCOPED_TRACE(program);
        one_sample b{program};
        (void)b.run(1.0f);
        float word = 0.3125f;
        for (std::int32_t line : {14764, 14270, 13888, 13594, 13344}) {
            EXPECT_EQ(b.at(line), word) << line;
            word *= -0.625f;
        }
    }
    // Programs 30 and 31 sum the input's own word into the window and carry each stored word on as a value.
    for (int program : {30, 31}) {
        SCOPED_TRACE(program);
        one_sample b{program};
        (void)b.run(1.0f);
        float word = 0.3125f;
        for (std::int32_t line : {14764, 14270, 13888, 13594, 13344}) {
            EXPECT_EQ(b.at(line), word) << line;
            word *= -0.625f;
        }
    }
}

// The window sums in the grouping their tables write: one word of 2^24 among words of 1, where each 1 added
// to 2^24 alone is lost and a partial sum of them is not, so another order of the same terms gives another
// float. Each expected value spells the table's grouping out.
TEST(mv2_float_gates_blooms, the_window_sums_keep_the_grouping_written)
{
    float const big = 0x1p24f;
    {
        // Program 30, step 18: (8) + (1) + (9) + ... + (16), from the left, (1) being the input.
        one_sample b{30};
        for (std::uint32_t n : {490u, 1046u, 1782u, 2400u, 3136u, 3974u, 5134u, 5786u, 6208u})
            b.at(-static_cast<std::int32_t>(line_length(size_100, n))) = 1.0f;
        (void)b.run(big);
        float s = 1.0f + big;
        for (int i = 0; i < 8; ++i)
            s = s + 1.0f;
        float const v19 = s * -0.25f + (0.0f * 0.625f + s * -0.0625f);
        EXPECT_EQ(b.at(14764), -v19);
    }
    {
        // Programs 33 and 34, step 29: R(0) and six taps, then the other eleven as a sum of their own.
        for (int program : {33, 34}) {
            one_sample b{program};
            for (std::uint32_t n : {490u, 1782u, 3136u, 3974u, 5492u, 6490u, 7356u, 8464u, 9960u, 10246u, 11530u,
                                    12690u, 14090u, 15178u, 16490u, 17062u, 17842u})
                b.at(-static_cast<std::int32_t>(line_length(size_100, n))) = 1.0f;
            (void)b.run(big);
            float first = big;
            for (int i = 0; i < 6; ++i)
                first = first + 1.0f;
            float second = 1.0f;
            for (int i = 0; i < 10; ++i)
                second = second + 1.0f;
            float const s = first + second;
            float const v30 = 0.0f * 0.625f + s * -0.0625f + s * -0.25f;
            EXPECT_EQ(b.at(14764), -v30) << program;
        }
    }
    {
        // Program 38, step 46: the 25 taps nested from the innermost (22) + (21) outwards, (21) being 2^24.
        one_sample b{38};
        std::uint32_t const taps[] = {304,  444,  802,  1046, 1500, 1728, 2108, 2216, 2444, 2846, 3088, 3462, 3702,
                                      4070, 4276, 4490, 4864, 5136, 5420, 5724, 6050, 6220, 6512, 6880, 7116};
        for (auto n : taps)
            b.at(-22 - static_cast<std::int32_t>(line_length(size_100, n))) = n == 304 ? big : 1.0f;
        (void)b.run(0.0f);
        float const one = 1.0f;
        float const v21 = big;
        float const nested =
            one + one + one +
            (one + one + one + one + one + one +
             (one + one + one + one + one + (one + one + one + one + (one + one + one + (one + one + (one + v21))))));
        EXPECT_EQ(b.at(22), nested * -0.5f);
    }
}

TEST(mv2_float_gates_blooms, a_window_sum_of_38_reaches_the_chains_one_line_of_four_later)
{
    for (auto size : {size_25, size_100, size_200}) {
        SCOPED_TRACE(size);
        one_sample b{38, size};
        std::size_t stored = 0, heard = 0;
        for (std::uint32_t p = 0; p < 12000 && heard == 0; ++p) {
            b.write_pos = p;
            auto const out = b.run(p == 0 ? 1.0f : 0.0f);
            if (stored == 0 && b.at(22) != 0.0f)
                stored = p;
            if (out.left != 0.0f || out.right != 0.0f)
                heard = p;
        }
        // The smoothed input enters the window's line L(16) late and meets the shortest tap L(304) later.
        EXPECT_EQ(stored, line_length(size, 16) + line_length(size, 304));
        EXPECT_EQ(heard - stored, line_length(size, 4));
    }
}

TEST(mv2_float_gates_blooms, a_blooms_outputs_are_its_output_words_of_one_sample_before_negated)
{
    struct case_ {
        int program;
        std::int32_t left_word, right_word;
        std::uint64_t size;
    };
    for (auto const& c : {case_{45, 4374, 4380, size_100}, case_{45, 4374, 4380, size_200},
                          case_{49, 376, 382, size_100}, case_{49, 376, 382, size_200}}) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << " at size " << c.size);
        one_sample b{c.program, c.size};
        auto const behind = static_cast<std::int32_t>(line_length(c.size, 2)); // 1, and 2 at 200 %
        b.at(c.left_word - behind) = 0.25f;
        b.at(c.right_word - behind) = -0.125f;
        b.at(c.left_word - 3) = 8.0f; // beyond either length: never heard
        auto const out = b.run(1.0f);
        EXPECT_EQ(out.left, -0.25f);
        EXPECT_EQ(out.right, 0.125f);
    }
}

TEST(mv2_float_gates_blooms, the_blooms_input_reaches_the_lowpass_one_sample_or_a_line_of_4000_late)
{
    struct case_ {
        int program;
        std::int32_t lowpass;
        std::uint64_t size;
        std::size_t late;
    };
    for (auto const& c : {case_{45, 4386, size_100, 1}, case_{45, 4386, size_200, 2}, case_{49, 388, size_100, 2000},
                          case_{49, 388, size_25, 500}}) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << " at size " << c.size);
        one_sample b{c.program, c.size};
        std::size_t first = 0;
        for (std::uint32_t p = 0; p < 2100 && first == 0; ++p) {
            b.write_pos = p;
            (void)b.run(p == 0 ? 1.0f : 0.0f);
            if (b.at(c.lowpass) != 0.0f) {
                first = p;
                EXPECT_EQ(b.at(c.lowpass), 0.5f);
            }
        }
        EXPECT_EQ(first, c.late);
    }
}

TEST(mv2_float_gates_blooms, the_left_chain_of_a_bloom_starts_from_the_feedback_word_just_stored)
{
    // Only the fifteenth section's line holds a word v: the chain ends in (65) = v - v/4, stored at word 22
    // as -(65); step 76 reads that store back, and the left chain's first word is -(76) = (65).
    struct case_ {
        int program;
        std::int32_t last_section, left_first;
    };
    for (auto const& c : {case_{45, 9706, 4888}, case_{49, 5708, 890}}) {
        SCOPED_TRACE(c.program);
        one_sample b{c.program};
        b.at(c.last_section - static_cast<std::int32_t>(line_length(size_100, 4166))) = 1.0f;
        (void)b.run(0.0f);
        EXPECT_EQ(b.at(22), -0.75f);
        EXPECT_EQ(b.at(c.left_first), 0.75f);
    }
}

} // namespace
