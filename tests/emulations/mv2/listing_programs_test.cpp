// MV2's delays 70 to 89, regenerated delays 97 to 99, and the ambient, pan, thickener and stereo programs
// 90, 91 and 94 to 96 on 16-bit memory. With the hold kind and no modulation every modulated read is the
// word L(N) below its base, so one input word traced through each listing gives exact answers at exact
// places.

#include "emulations/mv2/mv2_words.h"

#include "emulations/mv2/programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace {

using mv2_words::word_pair;
using rig = mv2_words::rig;

constexpr int hold_modtype = 24;

// The programs of this file, all run from their listings.
constexpr int programs[] = {70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83,
                            84, 85, 86, 87, 88, 89, 90, 91, 94, 95, 96, 97, 98, 99};

// One unmodulated device sample after clear_state holds `word`; the rest is silence.
std::vector<word_pair> impulse_response(int program, float size_percent, std::size_t samples, std::int32_t word = 10000)
{
    rig r;
    r.program(program).mode(2).modtype(hold_modtype).mod_amount(0.0f).size(size_percent);
    return mv2_words::run(r, mv2_words::impulse(word, samples));
}

struct first_answer {
    std::size_t at;
    std::int32_t value;
};

// Where one side first answers, and with what.
first_answer first_nonzero(std::vector<word_pair> const& out, std::size_t side)
{
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i][side] != 0)
            return {i, out[i][side]};
    return {out.size(), 0};
}

TEST(mv2_delays, each_echo_arrives_after_its_line_length)
{
    struct case_ {
        int program;
        float size;
        std::size_t length; // L(N): N / 2 at 100 %, N / 8 at 25 %
    };
    case_ const cases[] = {
        {70, 100.0f, 1172}, {71, 100.0f, 1758},  {72, 100.0f, 2344},  {73, 100.0f, 3516},  {74, 100.0f, 4688},
        {75, 100.0f, 4922}, {76, 100.0f, 5156},  {77, 100.0f, 5391},  {78, 100.0f, 5625},  {79, 100.0f, 5859},
        {80, 100.0f, 6094}, {81, 100.0f, 6328},  {82, 100.0f, 6563},  {83, 100.0f, 6797},  {84, 100.0f, 7031},
        {85, 100.0f, 7500}, {86, 100.0f, 7969},  {87, 100.0f, 9141},  {88, 100.0f, 11719}, {89, 100.0f, 14063},
        {70, 25.0f, 293},   {89, 200.0f, 28126}, // the longest stays inside the memory
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << " at " << c.size << " %");
        auto const out = impulse_response(c.program, c.size, c.length + 20);
        for (std::size_t side : {0u, 1u}) {
            auto const first = first_nonzero(out, side);
            EXPECT_EQ(first.at, c.length);
            EXPECT_EQ(first.value, 10000);
        }
        EXPECT_EQ(std::count_if(out.begin(), out.end(), [](word_pair const& o) { return o != word_pair{0, 0}; }), 1)
            << "one echo, nothing after it";
    }
}

TEST(mv2_regenerated_delays, each_repeat_halves_one_loop_later_and_inverted)
{
    struct case_ {
        int program;
        std::size_t loop; // L(N) at 100 %
    };
    for (auto const& c : {case_{97, 5859}, case_{98, 8789}, case_{99, 11718}}) {
        SCOPED_TRACE(c.program);
        // The input reaches the loop L(4) = 2 samples late; each repeat halves, truncating, until 0.
        std::vector<std::int32_t> expected_levels;
        for (std::int32_t v = 10000; v != 0; v /= 2)
            expected_levels.push_back(-v);
        std::size_t const samples = 2 + c.loop * (expected_levels.size() + 1) + 10;
        auto const out = impulse_response(c.program, 100.0f, samples);
        std::vector<std::size_t> at;
        std::vector<std::int32_t> levels;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (out[i] != word_pair{0, 0}) {
                ASSERT_EQ(out[i][0], out[i][1]) << i;
                at.push_back(i);
                levels.push_back(out[i][0]);
            }
        }
        EXPECT_EQ(levels, expected_levels);
        for (std::size_t k = 0; k < at.size(); ++k)
            EXPECT_EQ(at[k], 2 + c.loop * (k + 1)) << "repeat " << k;
    }
}

TEST(mv2_regenerated_delays, the_stored_loop_word_saturates_before_it_repeats)
{
    // A second 32767 meets the first repeat in the loop's input: 32767 + 32767 / 2 stores 32767 (a
    // wrapped word would answer +16386), and the repeat after that halves the stored word.
    constexpr std::size_t loop = 5859;
    rig r;
    r.program(97).mode(2).modtype(hold_modtype).mod_amount(0.0f).size(100.0f);
    std::vector<std::int32_t> words(3 * loop + 20, 0);
    words[0] = 32767;
    words[loop] = 32767; // R(0, 4) hands it to the loop at loop + 2, as the first repeat returns
    auto const out = mv2_words::run(r, words);
    EXPECT_EQ(out[2 + loop], (word_pair{-32767, -32767}));
    EXPECT_EQ(out[2 + 2 * loop], (word_pair{-32767, -32767}));
    EXPECT_EQ(out[2 + 3 * loop], (word_pair{-16383, -16383}));
}

TEST(mv2_ambient_pan_stereo, one_input_word_answers_where_and_as_the_listings_say)
{
    struct case_ {
        int program;
        first_answer left, right;
    };
    case_ const cases[] = {
        {90, {7853, 1250}, {7853, 1250}},   // through T(0, 15706, ~1) and three halving sections each
        {91, {5460, -6562}, {10919, -6562}}, // the short taps, -(10000 x 21 / 32)
        {94, {1, 156}, {1, -156}},          // R(0, 2) through six sections of one half
        {95, {300, 10000}, {150, 10000}},   // one tap for each side
        {96, {4, -22}, {4, -22}},           // L(6) + L(2): the stored chain ends of the sample before
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        auto const out = impulse_response(c.program, 100.0f, 12000);
        auto const left = first_nonzero(out, 0), right = first_nonzero(out, 1);
        EXPECT_EQ(left.at, c.left.at);
        EXPECT_EQ(left.value, c.left.value);
        EXPECT_EQ(right.at, c.right.at);
        EXPECT_EQ(right.value, c.right.value);
    }
}

TEST(mv2_ambient_pan_stereo, program_91s_longest_tap_spans_4094_samples_at_25_percent)
{
    auto const out = impulse_response(91, 25.0f, 4200);
    // 10920 and 21838 at 25 %: 1365 and 2729 samples, each side -(10000 x 21 / 32).
    EXPECT_EQ(first_nonzero(out, 0).at, 1365u);
    EXPECT_EQ(first_nonzero(out, 1).at, 2729u);
    // The longest reaches both sides at half weight: -(5000 x 21 / 32).
    EXPECT_EQ(out[4094], (word_pair{-3281, -3281}));
    EXPECT_EQ(out[4093], (word_pair{0, 0}));
}

TEST(mv2_ambient_pan_stereo, program_94_stores_its_saturated_sum_and_negates_the_whole_one)
{
    // Words that make row 21 sum to 40000, hold kind without modulation at 100 %:
    // T(32458, 178, 2) = 32767, T(32276, 202, 0) = -32768, T(32070, 240, ~1) = 28758.
    using namespace qelm::sarvek;
    std::vector<std::int16_t> memory(delay_words), slots(allpass_slots);
    std::variant<std::span<std::int16_t>, std::span<float>> const allpass{std::span<std::int16_t>(slots)};
    std::array<std::uint32_t, 4> const lfo_out{0x8000, 0x8000, 0x8000, 0x8000};
    std::uint32_t const write_pos = 5000;
    auto const at = [&](std::int32_t offset) -> std::int16_t& { return memory[word_index(write_pos, offset)]; };
    at(32458 - 89) = 32767;
    at(32276 - 101) = -32768;
    at(32070 - 120) = 28758;
    auto reader = make_tap_reader<std::int16_t>(24, allpass, lfo_out, write_pos);
    run_context<std::int16_t> context{0, 0x8000, memory.data(), 0};
    auto const out = mv2::program_94(reader, context, write_pos, std::int32_t{0});
    EXPECT_EQ(out.left, 32767);
    EXPECT_EQ(out.right, -40000);
    EXPECT_EQ(at(10), 32767) << "the loop word holds the saturated sum";
}

TEST(mv2_listing_programs, silence_stays_silent_in_every_kind)
{
    for (int program : programs) {
        for (int modtype : {0, 11, 18, 29}) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", modtype " << modtype);
            rig r;
            r.program(program).mode(2).modtype(modtype).mod_amount(100.0f).size(200.0f).clear_dc();
            auto const out = r.run(std::vector<float>(3000, 0.0f));
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](unit_rig::stereo const& o) {
                return o[0] == 0.0f && o[1] == 0.0f;
            }));
            EXPECT_TRUE(std::all_of(r.words16().begin(), r.words16().end(), [](std::int16_t w) { return w == 0; }));
            if (auto const* slots = std::get_if<std::span<std::int16_t>>(&r->allpass_state)) {
                EXPECT_TRUE(std::all_of(slots->begin(), slots->end(), [](std::int16_t w) { return w == 0; }));
            }
        }
    }
}

TEST(mv2_listing_programs, two_reads_of_one_tap_keep_their_own_allpass_slots)
{
    // From cleared slots the two reads of program 70 agree; seeded apart, each filters against its own
    // slot: with no excursion the coefficient is -11329, and on silent words y = floor(11329 s / 65536).
    rig r;
    r.program(70).mode(2).modtype(0).mod_amount(0.0f).size(100.0f);
    auto& slots = std::get<std::span<std::int16_t>>(r->allpass_state);
    slots[0] = 1000;
    slots[1] = -1000;
    auto const out = mv2_words::run(r, {0, 0});
    EXPECT_EQ(out[0], (word_pair{-173, 172})) << "OutL from the second read, OutR from the first";
    // Each slot kept its own answer: floor(11329 x -173 / 65536), floor(11329 x 172 / 65536).
    EXPECT_EQ(out[1], (word_pair{-30, 29}));
    EXPECT_EQ(slots[0], 29);
    EXPECT_EQ(slots[1], -30);
}

TEST(mv2_listing_programs, the_dispatch_runs_every_program_of_the_listings_here)
{
    for (int program : programs) {
        EXPECT_TRUE(qelm::sarvek::mv2::runs_listing(program)) << program;
        EXPECT_TRUE(qelm::sarvek::mv2::has_listing(program)) << program;
    }
    EXPECT_FALSE(qelm::sarvek::mv2::runs_listing(92));
    EXPECT_FALSE(qelm::sarvek::mv2::runs_listing(93));
}

} // namespace
