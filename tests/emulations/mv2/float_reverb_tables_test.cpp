// MV2's reverbs with a diffuser and two or four loops on float memory (1 to 3, 5, 8 to 11, 14 to 16 and
// 27), run from their generated tables. With the hold kind and no modulation every modulated read is the
// word L(N) below its base, so one input of 1 traced through a table answers at an exact sample with an
// exact value; words placed by hand show which word each damping or low-pass read takes, and the float
// engine's reads are checked against the 16-bit engine's, read for read.

#include "emulations/mv2/mv2_words.h"

#include "emulations/mv2/programs.h"
#include "emulations/modulated_tap_read.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <variant>
#include <vector>

namespace {

using qelm::sarvek::tap_trace_entry;
using unit_rig::stereo;
using rig = mv2_words::rig;

constexpr int full_float = 8;
constexpr int hold_modtype = 24; // "Zohl/Mod1"

constexpr int programs[] = {1, 2, 3, 5, 8, 9, 10, 11, 14, 15, 16, 27};

// One unmodulated device sample of 1 after clear_state, then silence, in "Full Float".
std::vector<stereo> impulse_response(int program, std::size_t samples, float size_percent)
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
    bool operator==(answer const&) const = default;
};

std::ostream& operator<<(std::ostream& os, answer const& a)
{
    return os << a.value << " at " << a.at;
}

answer first_nonzero(std::vector<stereo> const& out, std::size_t side)
{
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i][side] != 0.0f)
            return {i, out[i][side]};
    return {out.size(), 0.0f};
}

constexpr float one_diffused = -0.13348388671875f; // 0.75 x -1.125 x 0.75^4 x 0.5 through the diffuser
constexpr float half_diffused = -0.066741943359375f;

TEST(mv2_float_reverbs, one_input_first_answers_where_and_as_the_tables_say)
{
    juce::ScopedNoDenormals flushed;
    struct case_ {
        int program;
        float size;
        answer left, right;
    };
    case_ const cases[] = {
        {1, 100.0f, {104, one_diffused}, {13, one_diffused}},
        {1, 200.0f, {208, one_diffused}, {26, one_diffused}},
        {2, 100.0f, {130, half_diffused}, {121, half_diffused}},
        {2, 200.0f, {260, half_diffused}, {242, half_diffused}},
        {3, 100.0f, {130, half_diffused}, {253, half_diffused}},
        {3, 200.0f, {260, half_diffused}, {506, half_diffused}},
        {5, 100.0f, {130, one_diffused}, {121, one_diffused}},
        {10, 100.0f, {130, one_diffused}, {121, one_diffused}},
        {11, 100.0f, {130, one_diffused}, {121, one_diffused}},
        {16, 100.0f, {130, one_diffused}, {121, one_diffused}},
        {8, 100.0f, {130, half_diffused}, {121, half_diffused}}, // the input low-pass halves it
        {9, 100.0f, {130, half_diffused}, {121, half_diffused}},
        {14, 100.0f, {131, half_diffused}, {122, half_diffused}}, // and reads its word one sample late
        {15, 100.0f, {130, one_diffused}, {370, one_diffused}},
        {27, 100.0f, {130, one_diffused}, {370, one_diffused}},
        {15, 25.0f, {33, one_diffused}, {93, one_diffused}},
        {27, 25.0f, {33, one_diffused}, {93, one_diffused}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << " at " << c.size << " %");
        auto const out = impulse_response(c.program, std::max(c.left.at, c.right.at) + 10, c.size);
        EXPECT_EQ(first_nonzero(out, 0), c.left);
        EXPECT_EQ(first_nonzero(out, 1), c.right);
    }
}

TEST(mv2_float_reverbs, the_input_is_taken_one_sample_back_below_200_percent_and_two_at_it)
{
    // Program 1's right answer is the diffuser's first output through R(-824, 24): L(24) + L(2).
    juce::ScopedNoDenormals flushed;
    struct case_ {
        float size;
        std::size_t at;
    };
    for (auto const& c : {case_{199.99f, 23 + 1}, case_{200.0f, 24 + 2}, case_{50.0f, 6 + 1}}) {
        SCOPED_TRACE(c.size);
        auto const out = impulse_response(1, 40, c.size);
        EXPECT_EQ(first_nonzero(out, 1), (answer{c.at, one_diffused}));
    }
}

TEST(mv2_float_reverbs, the_tails_decay_and_stay_finite)
{
    // Every loop gain is below one: after the first answers the tail's level falls from second to second.
    juce::ScopedNoDenormals flushed;
    for (int program : programs) {
        SCOPED_TRACE(program);
        rig r;
        r.program(program).mode(full_float).modtype(2).mod_amount(60.0f).size(100.0f);
        std::vector<float> x(3 * 31500, 0.0f);
        x.front() = 1.0f;
        auto const out = mv2_words::run_conditioned(r, x);
        auto const energy = [&](std::size_t from, std::size_t to) {
            double e = 0.0;
            for (std::size_t i = from; i < to; ++i)
                e += static_cast<double>(out[i][0]) * out[i][0] + static_cast<double>(out[i][1]) * out[i][1];
            return e;
        };
        for (auto const& o : out)
            ASSERT_TRUE(std::isfinite(o[0]) && std::isfinite(o[1]));
        double const first = energy(0, 15750), second = energy(31500, 47250), third = energy(63000, 78750);
        EXPECT_GT(first, 0.0);
        EXPECT_LT(second, 0.5 * first);
        EXPECT_LT(third, second);
    }
}

// One device sample of a float program through the runner's own dispatch on memory of the test's making,
// in the hold kind without modulation.
struct float_sample {
    explicit float_sample(int program, std::uint64_t size_16_16 = 0x8000) : size(size_16_16)
    {
        unit->program = static_cast<std::uint8_t>(program);
        unit->write_pos = 5000;
    }

    float& at(std::int32_t offset) { return memory[qelm::sarvek::word_index(unit->write_pos, offset)]; }

    qelm::sarvek::output_pair<float> run(float in)
    {
        using namespace qelm::sarvek;
        std::variant<std::span<std::int16_t>, std::span<float>> const allpass{std::span<float>(slots)};
        auto reader = make_tap_reader<float>(modtype, allpass, lfo_out, unit->write_pos);
        run_context<float> context{0, size, memory.data(), 0};
        auto const out = unit_programs<device::mv2, float_engine>{}(*unit, reader, context, in);
        slots_taken = context.allpass_slot;
        return out;
    }

    std::unique_ptr<qelm::sarvek::mv2_unit> unit = std::make_unique<qelm::sarvek::mv2_unit>();
    std::vector<float> memory = std::vector<float>(qelm::sarvek::delay_words, 0.0f);
    std::vector<float> slots = std::vector<float>(qelm::sarvek::allpass_slots, 0.0f);
    std::array<std::uint32_t, 4> lfo_out{0x8000, 0x8000, 0x8000, 0x8000};
    std::uint64_t size;
    std::uint8_t modtype = hold_modtype;
    std::uint64_t slots_taken = 0;
};

TEST(mv2_float_reverbs, each_damping_and_low_pass_word_feeds_back_its_value_of_l2_samples_before)
{
    // A word of 1 one sample below the damping word comes back halved into it below 200 %; at 200 % the
    // word two below does, and the one below is not read.
    struct case_ {
        int program;
        std::int32_t word;
    };
    case_ const cases[] = {
        {1, -13380}, {1, -13386}, {2, 7272},  {2, 7266},  {2, 7260},  {2, 7254},  {3, 4950},
        {3, 4944},   {3, 4938},   {3, 4932},  {5, 13618}, {5, 13612}, {8, 13624}, {8, 13618},
        {8, 13612},  {9, 6074},   {11, 6068}, {11, 6062}, {14, 6146}, {15, 4940}, {15, 4934},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << ", word " << c.word);
        for (std::uint64_t size : {0x8000u, 0xffffu, 0x10000u}) {
            for (std::int32_t back : {1, 2}) {
                float_sample s(c.program, size);
                s.at(c.word - back) = 1.0f;
                (void)s.run(0.0f);
                bool const reads = back == (size == 0x10000u ? 2 : 1);
                EXPECT_EQ(s.at(c.word), reads ? 0.5f : 0.0f) << "size " << size << ", " << back << " back";
            }
        }
    }
}

TEST(mv2_float_reverbs, loop_3_of_programs_2_and_3_reads_back_its_damping_word_of_the_same_sample)
{
    struct case_ {
        int program;
        std::int32_t damping, head;
    };
    for (auto const& c : {case_{2, 7260, -13854}, case_{3, 4938, -15054}}) {
        SCOPED_TRACE(c.program);
        float_sample s(c.program);
        s.at(c.damping - 1) = 1.0f;
        (void)s.run(0.0f);
        EXPECT_EQ(s.at(c.damping), 0.5f);
        EXPECT_EQ(s.at(c.head), 0.25f) << "half the word just stored, not of the one it was formed from";
    }
}

TEST(mv2_float_reverbs, program_15_reads_its_low_pass_word_within_the_store_row)
{
    // Step 56 stores R(4940, 2) x 0.5 + the section output: the read of the word below comes first, and
    // with that section silent it is all the store holds.
    float_sample s(15);
    s.at(4940 - 1) = -3.0f;
    (void)s.run(0.0f);
    EXPECT_EQ(s.at(4940), -1.5f);
    EXPECT_EQ(s.at(-924), -0.75f) << "half the low-pass into the loop head";
}

TEST(mv2_float_reverbs, output_sums_keep_their_grouping)
{
    // Program 15's right output is ((6) + (7) + (8) + ((4) + (5) + ((3) + (2)))) x 1.125: with 1 on (6)
    // and (7) and 2^24 on (2), the outer sum makes 2 before it meets 2^24; summed from (2) on, or from the
    // left, each 1 would round away on its own.
    float_sample s(15);
    s.at(-924 - 520) = 16777216.0f; // (2) M(-924, 1040, 1)
    s.at(-14402 - 369) = 1.0f;      // (6) M(-14402, 738, 1)
    s.at(-15952 - 499) = 1.0f;      // (7) M(-15952, 998, 1)
    auto const out = s.run(0.0f);
    EXPECT_EQ(out.right, 16777218.0f * 1.125f);
    EXPECT_EQ(out.left, 0.0f);
}

TEST(mv2_float_reverbs, a_negated_zero_is_stored_as_minus_zero)
{
    for (int program : programs) {
        SCOPED_TRACE(program);
        float_sample s(program);
        (void)s.run(0.0f);
        EXPECT_TRUE(std::signbit(s.at(-6))) << "the first diffuser section stores -(0 + 0)";
        EXPECT_EQ(s.at(-6), 0.0f);
        EXPECT_FALSE(std::signbit(s.at(0))) << "the input word itself";
    }
}

TEST(mv2_float_reverbs, silence_leaves_every_word_and_output_at_zero_in_every_kind)
{
    juce::ScopedNoDenormals flushed;
    for (int program : programs) {
        for (int modtype : {0, 9, 18, 27}) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", modtype " << modtype);
            rig r;
            r.program(program).mode(full_float).modtype(modtype).mod_amount(100.0f).size(100.0f);
            for (auto const& o : mv2_words::run_conditioned(r, std::vector<float>(300, 0.0f)))
                ASSERT_EQ(o, (stereo{0.0f, 0.0f}));
            auto const words = r.words_float();
            EXPECT_TRUE(std::all_of(words.begin(), words.end(), [](float w) { return w == 0.0f; }));
        }
    }
}

// A burst of +-0.3 for 400 frames, then silence.
std::vector<float> burst(std::size_t frames)
{
    std::vector<float> x(frames, 0.0f);
    std::uint32_t seed = 99;
    for (std::size_t i = 0; i < 400; ++i) {
        seed = seed * 1664525u + 1013904223u;
        x[i] = 0.3f * (static_cast<float>(seed >> 8) * 0x1p-23f - 1.0f);
    }
    return x;
}

TEST(mv2_float_reverbs, blocks_of_any_length_give_the_same_output)
{
    juce::ScopedNoDenormals flushed;
    auto const in = burst(2000);
    for (int program : programs) {
        SCOPED_TRACE(program);
        auto const run = [&](unsigned block) {
            rig r;
            r.program(program).mode(6).modtype(3).mod_amount(80.0f).size(130.0f);
            return mv2_words::run_conditioned(r, in, block);
        };
        auto const whole = run(32);
        EXPECT_EQ(run(1), whole);
        EXPECT_EQ(run(7), whole);
    }
}

TEST(mv2_float_reverbs, non_finite_input_leaves_finite_words_and_bounded_output)
{
    juce::ScopedNoDenormals flushed;
    float const inf = std::numeric_limits<float>::infinity();
    for (int program : programs) {
        SCOPED_TRACE(program);
        rig r;
        r.program(program).mode(full_float).modtype(0).mod_amount(100.0f).size(100.0f);
        std::vector<float> in = burst(4000);
        in[100] = std::numeric_limits<float>::quiet_NaN();
        in[200] = inf;
        in[300] = -inf;
        for (auto const& o : r.run(in, 32))
            ASSERT_TRUE(std::isfinite(o[0]) && std::isfinite(o[1]) && std::fabs(o[0]) <= 1.0f && std::fabs(o[1]) <= 1.0f);
        auto const words = r.words_float();
        EXPECT_TRUE(std::all_of(words.begin(), words.end(), [](float w) { return std::isfinite(w); }));
    }
}

std::vector<tap_trace_entry> traced_sample(int program, int mode, int modtype)
{
    rig r;
    r.program(program).mode(mode).modtype(modtype).mod_amount(60.0f).size(100.0f);
    return r.run_traced({0.25f, 0.25f, 0.25f})[2].taps;
}

TEST(mv2_float_reverbs, both_engines_read_the_same_taps_in_the_same_order_and_slots)
{
    struct case_ {
        int program;
        std::size_t slots;
    };
    case_ const cases[] = {{1, 44}, {2, 46}, {3, 46}, {5, 45}, {8, 45},  {9, 44},
                           {10, 44}, {11, 44}, {14, 44}, {15, 44}, {16, 44}, {27, 45}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        auto const on_floats = traced_sample(c.program, full_float, 0);
        ASSERT_EQ(on_floats.size(), c.slots);
        EXPECT_EQ(on_floats, traced_sample(c.program, 2, 0)) << "\"16bit A/D\" reads the same";
        auto const generated = qelm::sarvek::mv2::table_reads(c.program);
        ASSERT_EQ(generated.size(), c.slots);
        for (std::size_t i = 0; i < c.slots; ++i) {
            auto const& t = generated[i];
            EXPECT_EQ(on_floats[i], (tap_trace_entry{t.n, t.b, t.k, t.inverted, i}));
        }
        for (int modtype : {8, 16, 24}) {
            auto const other = traced_sample(c.program, full_float, modtype);
            ASSERT_EQ(other.size(), c.slots) << modtype;
            EXPECT_TRUE(std::all_of(other.begin(), other.end(), [](auto const& t) { return t.slot == 0; }))
                << "no slot taken in modtype " << modtype;
        }
    }
}

} // namespace
