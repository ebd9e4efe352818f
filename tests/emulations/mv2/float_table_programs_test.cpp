// MV2's delays 70 to 89, regenerated delays 97 to 99, and the ambient, pan, thickener and stereo programs
// 90, 91 and 94 to 96 on float memory, run from their generated tables. With the hold kind and no
// modulation every modulated read is the word L(N) below its base, so an input of one traced through each
// table gives exact answers at exact places; in the allpass kind each program's reads take their slots in
// the order of the reference rows.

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

using qelm::sarvek::tap_trace_entry;
using unit_rig::stereo;
using rig = mv2_words::rig;

constexpr int full_float = 8;
constexpr int hold_modtype = 24; // "Zohl/Mod1"

// One unmodulated device sample of 1 after clear_state, then silence, in "Full Float".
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

TEST(mv2_float_tables, one_input_answers_where_and_as_the_tables_say)
{
    juce::ScopedNoDenormals flushed;
    struct case_ {
        int program;
        answer left, right;
    };
    case_ const cases[] = {
        {70, {1172, 1.0f}, {1172, 1.0f}},
        {89, {14063, 1.0f}, {14063, 1.0f}},
        {97, {5861, -1.0f}, {5861, -1.0f}},           // L(4) + L(11718)
        {95, {300, 1.0f}, {150, 1.0f}},
        {90, {7853, 0.125f}, {7853, 0.125f}},         // through M(0, 15706, 1) and three halving sections
        {91, {5460, -0.65625f}, {10919, -0.65625f}},
        {94, {1, 0.015625f}, {1, -0.015625f}},        // R(0, 2) through six sections of one half
        {96, {4, -0.002197265625f}, {4, -0.002197265625f}}, // L(6) + L(2): the chain ends stored before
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

TEST(mv2_float_tables, each_delay_returns_its_input_once_after_its_line_length)
{
    struct case_ {
        int program;
        float size;
        std::size_t length;
    };
    case_ const cases[] = {
        {70, 100.0f, 1172}, {71, 100.0f, 1758},  {72, 100.0f, 2344},  {73, 100.0f, 3516},  {74, 100.0f, 4688},
        {75, 100.0f, 4922}, {76, 100.0f, 5156},  {77, 100.0f, 5391},  {78, 100.0f, 5625},  {79, 100.0f, 5859},
        {80, 100.0f, 6094}, {81, 100.0f, 6328},  {82, 100.0f, 6563},  {83, 100.0f, 6797},  {84, 100.0f, 7031},
        {85, 100.0f, 7500}, {86, 100.0f, 7969},  {87, 100.0f, 9141},  {88, 100.0f, 11719}, {89, 100.0f, 14063},
        {70, 25.0f, 293},   {89, 200.0f, 28126},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << " at " << c.size << " %");
        auto const out = impulse_response(c.program, c.length + 20, c.size);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], (i == c.length ? stereo{1.0f, 1.0f} : stereo{0.0f, 0.0f})) << i;
    }
}

TEST(mv2_float_tables, each_regenerated_repeat_halves_one_loop_later_and_inverted)
{
    juce::ScopedNoDenormals flushed;
    struct case_ {
        int program;
        std::size_t loop;
    };
    for (auto const& c : {case_{97, 5859}, case_{98, 8789}, case_{99, 11718}}) {
        SCOPED_TRACE(c.program);
        auto const out = impulse_response(c.program, 2 + 4 * c.loop + 10);
        float level = -1.0f;
        for (std::size_t k = 1; k <= 3; ++k, level *= 0.5f)
            EXPECT_EQ(out[2 + k * c.loop], (stereo{level, level})) << "repeat " << k;
        std::size_t nonzero = 0;
        for (auto const& o : out)
            nonzero += o != stereo{0.0f, 0.0f} ? 1 : 0;
        EXPECT_EQ(nonzero, 4u) << "nothing between the repeats";
    }
}

// Part of the reference rows: the complete reads of one device sample as B/N/k (outputs 1 and 3 inverted).
struct reference_read {
    std::int32_t b;
    std::uint32_t n;
    std::uint8_t k;
};

struct reference_rows {
    int program;
    std::vector<reference_read> reads;
};

std::vector<reference_rows> const references = {
    {90, {{0, 31410, 2}, {0, 15706, 1}, {574, 390, 3}, {574, 390, 3}, {0, 31410, 2}, {0, 15706, 1}, {1252, 228, 1},
          {1252, 228, 1}, {1020, 356, 3}, {1020, 356, 3}}},
    {91, {{0, 10920, 1}, {0, 32756, 0}, {0, 21838, 2}, {0, 32756, 0}}},
    {94, {{32596, 134, 0}, {32596, 134, 0}, {32458, 178, 2}, {32458, 178, 2}, {32276, 202, 0}, {32276, 202, 0},
          {32070, 240, 1}, {32070, 240, 1}}},
    {95, {{0, 300, 1}, {0, 600, 2}}},
    {96, {{29994, 210, 2}, {29994, 210, 2}, {29780, 298, 0}, {29780, 298, 0}, {29478, 426, 2}, {29478, 426, 2},
          {29048, 516, 0}, {29048, 516, 0}, {30146, 148, 0}, {30146, 148, 0}, {31814, 176, 0}, {31814, 176, 0},
          {31634, 246, 2}, {31634, 246, 2}, {31384, 348, 0}, {31384, 348, 0}, {31032, 608, 2}, {31032, 608, 2}}},
    {97, {{32760, 11718, 3}, {32760, 11718, 3}, {32760, 11718, 3}}},
    {98, {{32760, 17578, 3}, {32760, 17578, 3}, {32760, 17578, 3}}},
    {99, {{32760, 23436, 3}, {32760, 23436, 3}, {32760, 23436, 3}}},
};

std::vector<tap_trace_entry> traced_sample(int program, int modtype)
{
    rig r;
    r.program(program).mode(full_float).modtype(modtype).mod_amount(60.0f).size(100.0f);
    return r.run_traced({0.25f, 0.25f, 0.25f})[2].taps;
}

TEST(mv2_float_tables, the_reads_take_their_allpass_slots_as_the_reference_rows_list_them)
{
    std::vector<reference_rows> rows = references;
    std::uint32_t const delays[] = {2344, 3516, 4688, 7032, 9376, 9844, 10312, 10782, 11250, 11718,
                                    12188, 12656, 13126, 13594, 14062, 15000, 15938, 18282, 23438, 28126};
    for (int p = 70; p <= 89; ++p)
        rows.push_back({p, {{0, delays[p - 70], 1}, {0, delays[p - 70], 1}}});
    for (auto const& row : rows) {
        SCOPED_TRACE(row.program);
        auto const trace = traced_sample(row.program, 0);
        ASSERT_EQ(trace.size(), row.reads.size());
        for (std::size_t i = 0; i < trace.size(); ++i) {
            auto const& r = row.reads[i];
            EXPECT_EQ(trace[i], (tap_trace_entry{r.n, r.b, r.k, r.k == 1 || r.k == 3, i}));
        }
        auto const generated = qelm::sarvek::mv2::table_reads(row.program);
        EXPECT_EQ(generated.size(), row.reads.size());
        // The other kinds read the same taps and take no slot.
        auto const cubic = traced_sample(row.program, 13);
        ASSERT_EQ(cubic.size(), row.reads.size());
        for (auto const& t : cubic)
            EXPECT_EQ(t.slot, 0u);
    }
    for (int p : {0, 50, 59, 60, 69}) {
        EXPECT_TRUE(traced_sample(p, 0).empty()) << p;
        EXPECT_TRUE(qelm::sarvek::mv2::table_reads(p).empty()) << p;
    }
}

TEST(mv2_float_tables, both_engines_read_the_same_taps_in_the_same_order)
{
    // Program 38 runs out of line on 16 bits: its traces are compared in the read-order test.
    for (int p = 0; p < 100; ++p) {
        if (!qelm::sarvek::mv2::runs_table(p) || !qelm::sarvek::mv2::runs_listing(p))
            continue;
        SCOPED_TRACE(p);
        EXPECT_TRUE(qelm::sarvek::mv2::has_table(p));
        auto const f = qelm::sarvek::mv2::table_reads(p);
        auto const i = qelm::sarvek::mv2::listing_reads(p);
        ASSERT_EQ(f.size(), i.size());
        for (std::size_t k = 0; k < f.size(); ++k) {
            EXPECT_EQ(f[k].n, i[k].n) << k;
            EXPECT_EQ(f[k].b, i[k].b) << k;
            EXPECT_EQ(f[k].k, i[k].k) << k;
            EXPECT_EQ(f[k].inverted, i[k].inverted) << k;
        }
    }
}

TEST(mv2_float_tables, two_reads_of_one_tap_keep_their_own_allpass_slots)
{
    // Seeded apart, each read of program 70 filters against its own slot: with no excursion r = 1, so on
    // silent words y = (0 - s) (0.582 - 1) / (1 + 1.418).
    rig r;
    r.program(70).mode(full_float).modtype(0).mod_amount(0.0f).size(100.0f);
    auto& slots = std::get<std::span<float>>(r->allpass_state);
    slots[0] = 0.5f;
    slots[1] = -0.25f;
    auto const out = mv2_words::run_conditioned(r, {0.0f, 0.0f});
    auto const y = [](float s) { return ((0.0f - s) * (0.582f - 1.0f)) / (1.0f + 1.418f) + 0.0f; };
    EXPECT_EQ(out[0], (stereo{y(-0.25f), y(0.5f)})) << "left from the second read, right from the first";
    EXPECT_EQ(out[1], (stereo{y(y(-0.25f)), y(y(0.5f))}));
    EXPECT_EQ(slots[0], y(y(0.5f)));
}

TEST(mv2_float_tables, program_94_stores_its_whole_sum_and_negates_it_on_the_right)
{
    // Words that make the last section's sum exceed the 16-bit scale: floats keep it whole on both sides.
    using namespace qelm::sarvek;
    std::vector<float> memory(delay_words, 0.0f), slots(allpass_slots, 0.0f);
    std::variant<std::span<std::int16_t>, std::span<float>> const allpass{std::span<float>(slots)};
    std::array<std::uint32_t, 4> const lfo_out{0x8000, 0x8000, 0x8000, 0x8000};
    std::uint32_t const write_pos = 5000;
    auto const at = [&](std::int32_t offset) -> float& { return memory[word_index(write_pos, offset)]; };
    at(-698 - 120) = 3.0f; // M(-698, 240, 1) in hold, read twice
    auto reader = make_tap_reader<float>(hold_modtype, allpass, lfo_out, write_pos);
    run_context<float> context{0, 0x8000, memory.data(), 0};
    auto const out = mv2::table_program_94(reader, context, write_pos, 0.0f);
    // (30) - (28) x 0.5 with (28) = (27) x 0.5 + (26) = 1.5: 3 - 0.75.
    EXPECT_EQ(out.left, 2.25f);
    EXPECT_EQ(out.right, -2.25f);
    EXPECT_EQ(at(10), 2.25f) << "the loop word, read back at step 3 one or two samples later";
    EXPECT_EQ(at(-698), -1.5f);
}

TEST(mv2_float_tables, a_negated_zero_sum_is_stored_as_minus_zero)
{
    rig r;
    r.program(90).mode(full_float).modtype(hold_modtype).mod_amount(0.0f);
    (void)mv2_words::run_conditioned(r, {0.0f});
    // Step 6 stores -(((2) + (4)) x 0.5 + (3)) of silent words: the sign bit set.
    EXPECT_TRUE(std::signbit(r.word(660 - 1)));
    EXPECT_EQ(r.word(660 - 1), 0.0f);
    EXPECT_FALSE(std::signbit(r.word(-1))) << "the input word itself";
}

// The float allpass read forms r = 1 - f once from the exact difference, so fractions that differ from 0
// or from one half by less than a single-precision step still move it.
TEST(mv2_float_tap_read, the_allpass_fraction_rounds_once_from_the_exact_difference)
{
    struct case_ {
        std::uint32_t fraction;
        float r;
    };
    case_ const cases[] = {
        {0u, 1.0f},
        {128u, 1.0f},
        {129u, 1.0f - 0x1p-24f},
        {0x80000000u, 0.5f},
        {0x80000041u, 0.5f - 0x1p-25f},
    };
    for (auto const& c : cases) {
        float slot = 0.0f;
        float const y = qelm::sarvek::allpass_interpolate(0.0f, 1.0f, c.fraction, slot);
        EXPECT_EQ(y, (1.0f * (0.582f - c.r)) / (c.r + 1.418f) + 0.0f) << c.fraction;
        EXPECT_EQ(slot, y);
    }
    // Subtracting a single-precision fraction from one would give one half at 2^31 + 65.
    EXPECT_EQ(1.0f - static_cast<float>(0x80000041u) * 0x1p-32f, 0.5f);
}

} // namespace
