// MV2's large reverbs with one loop (4, 17, 18, 23 to 26, 28, 29) or two (6, 7, 19, 20) on float memory,
// run from their generated tables. Held reads without modulation sit L(N) below their bases, so an input
// of one reaches each output first through the shortest chain of taps and sections, with a value that
// the tables' gains fix exactly; seeded words and slots show single reads where a whole response would
// hide them.

#include "emulations/mv2/mv2_words.h"

#include "emulations/mv2/programs.h"
#include "emulations/modulated_tap_read.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <variant>
#include <vector>

namespace {

using unit_rig::stereo;
using rig = mv2_words::rig;

constexpr int full_float = 8;
constexpr int allpass_modtype = 0; // "Allp/Mod1"
constexpr int cubic_modtype = 8;   // "Spline/Mod1"
constexpr int linear_modtype = 16; // "Lerp/Mod1"
constexpr int hold_modtype = 24;   // "Zohl/Mod1"

constexpr int programs[] = {4, 6, 7, 17, 18, 19, 20, 23, 24, 25, 26, 28, 29};

// One device sample of a program on float memory of the test's own making, through the float dispatch.
struct sample_rig {
    explicit sample_rig(int program, std::uint32_t write_pos = 40000)
    {
        unit->program = static_cast<std::uint8_t>(program);
        unit->write_pos = write_pos;
    }

    float& at(std::int32_t offset) { return memory[qelm::sarvek::word_index(unit->write_pos, offset)]; }

    qelm::sarvek::output_pair<float> run(float in)
    {
        using namespace qelm::sarvek;
        std::variant<std::span<std::int16_t>, std::span<float>> const allpass{std::span<float>(slots)};
        auto reader = make_tap_reader<float>(modtype, allpass, lfo_out, unit->write_pos);
        run_context<float> context{depth, size, memory.data(), 0};
        auto const out = unit_programs<device::mv2, float_engine>{}(*unit, reader, context, in);
        slots_taken = context.allpass_slot;
        return out;
    }

    // The next device sample.
    void advance() { ++unit->write_pos; }

    std::unique_ptr<qelm::sarvek::mv2_unit> unit = std::make_unique<qelm::sarvek::mv2_unit>();
    std::vector<float> memory = std::vector<float>(qelm::sarvek::delay_words, 0.0f);
    std::vector<float> slots = std::vector<float>(qelm::sarvek::allpass_slots, 0.0f);
    std::array<std::uint32_t, 4> lfo_out{0x8000, 0x8000, 0x8000, 0x8000};
    std::uint64_t size = 0x8000;
    std::uint64_t depth = 0;
    std::uint8_t modtype = hold_modtype;
    std::uint64_t slots_taken = 0;
};

// One unmodulated device sample of 1 after clear_state, then silence, in "Full Float", held reads.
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

TEST(mv2_float_large_reverbs, one_input_first_answers_where_and_as_the_tables_say)
{
    juce::ScopedNoDenormals flushed;
    struct case_ {
        int program;
        float size;
        answer left, right;
    };
    case_ const cases[] = {
        {4, 100.0f, {577, 0.006591796875f}, {362, 0.006591796875f}},
        {18, 100.0f, {1102, 0.006591796875f}, {212, 0.006591796875f}},
        {6, 100.0f, {785, -0.04291534423828125f}, {445, -0.0858306884765625f}},
        {7, 100.0f, {786, -0.021457672119140625f}, {888, -0.021457672119140625f}},
        {17, 100.0f, {668, 0.01318359375f}, {668, 0.01318359375f}},
        {19, 100.0f, {178, 0.75f}, {511, 0.75f}},
        {20, 100.0f, {25, -0.146484375f}, {173, 0.091552734375f}},
        {23, 100.0f, {1191, 0.01318359375f}, {568, 0.01318359375f}},
        {26, 100.0f, {568, 0.01318359375f}, {568, 0.01318359375f}},
        {25, 100.0f, {1192, 0.006591796875f}, {569, 0.006591796875f}},
        {24, 100.0f, {1568, 0.006591796875f}, {1568, 0.006591796875f}},
        {28, 100.0f, {1011, 0.002197265625f}, {22, 0.002197265625f}},
        {29, 100.0f, {1011, 0.002197265625f}, {22, 0.002197265625f}},
        // The line lengths follow the size, L(2) with them at 200 %.
        {17, 25.0f, {166, 0.01318359375f}, {166, 0.01318359375f}},
        {17, 200.0f, {1336, 0.01318359375f}, {1336, 0.01318359375f}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program << " at " << c.size << " %");
        auto const out = impulse_response(c.program, std::max(c.left.at, c.right.at) + 10, c.size);
        auto const left = first_nonzero(out, 0), right = first_nonzero(out, 1);
        EXPECT_EQ(left.at, c.left.at);
        EXPECT_EQ(left.value, c.left.value);
        EXPECT_EQ(right.at, c.right.at);
        EXPECT_EQ(right.value, c.right.value);
    }
    // At 25 % program 20 answers after L(2) + L(48) on the left, through its diffuser tap on the right.
    auto const small = impulse_response(20, 60, 25.0f);
    EXPECT_EQ(first_nonzero(small, 0).at, 7u);
    EXPECT_EQ(first_nonzero(small, 1).at, 44u);
}

TEST(mv2_float_large_reverbs, the_tail_rings_on_and_decays_in_every_program)
{
    // Past the first answer the loop keeps returning the impulse, fading: the last of three windows of
    // 0.25 s (at 31500 Hz) holds less energy than the first, but not none.
    juce::ScopedNoDenormals flushed;
    constexpr std::size_t window = 7875;
    for (int p : programs) {
        SCOPED_TRACE(p);
        auto const out = impulse_response(p, 4 * window);
        double energy[4] = {};
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out[i][0]) && std::isfinite(out[i][1])) << i;
            energy[i / window] += double(out[i][0]) * out[i][0] + double(out[i][1]) * out[i][1];
        }
        EXPECT_GT(energy[3], 0.0);
        EXPECT_LT(energy[3], energy[1]);
    }
}

TEST(mv2_float_large_reverbs, an_impulse_stores_only_itself_and_program_4_filters_it_one_sample_later)
{
    for (int p : programs) {
        SCOPED_TRACE(p);
        sample_rig b(p);
        auto const out = b.run(1.0f);
        EXPECT_EQ(out.left, 0.0f);
        EXPECT_EQ(out.right, 0.0f);
        for (std::int32_t o = 0; o < static_cast<std::int32_t>(qelm::sarvek::delay_words); ++o)
            ASSERT_EQ(b.at(o), o == 0 ? 1.0f : 0.0f) << "offset " << o;
    }
    sample_rig b(4);
    (void)b.run(1.0f);
    b.advance();
    (void)b.run(0.0f);
    EXPECT_EQ(b.at(7214), 0.5f) << "the input low-pass: (R(0, 2) + R(7214, 2)) x 0.5";
    EXPECT_EQ(b.at(-6), -0.25f) << "the first section: -(R(-6, 72) x 0.5 + (8) x 0.25)";
}

TEST(mv2_float_large_reverbs, each_program_takes_its_allpass_slots_and_the_other_kinds_none)
{
    struct case_ {
        int program;
        std::uint64_t slots;
    };
    case_ const cases[] = {{4, 26},  {20, 26}, {18, 27}, {23, 27}, {25, 27}, {26, 27}, {28, 27},
                           {29, 27}, {17, 28}, {19, 28}, {24, 28}, {6, 33},  {7, 33}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(qelm::sarvek::mv2::table_reads(c.program).size(), c.slots);
        for (int modtype : {allpass_modtype, 3, cubic_modtype, linear_modtype, hold_modtype, 31}) {
            sample_rig b(c.program);
            b.modtype = static_cast<std::uint8_t>(modtype);
            b.depth = 0x8000;
            (void)b.run(0.5f);
            EXPECT_EQ(b.slots_taken, modtype < 8 ? c.slots : 0u) << "modtype " << modtype;
        }
    }
}

TEST(mv2_float_large_reverbs, two_taps_of_one_signature_on_loop_line_1_keep_their_own_slots)
{
    // From cleared slots the two reads are equal; seeded apart, the right output (step 2) follows slot 0
    // and the left (step 5) slot 3, after the right's taps on lines 2 and 3. At depth 0 on silent words
    // y = (0 - s) (0.582 - 1) / (1 + 1.418).
    auto const y = [](float s) { return ((0.0f - s) * (0.582f - 1.0f)) / (1.0f + 1.418f) + 0.0f; };
    struct case_ {
        int program;
        float gain;
    };
    for (auto const& c : {case_{17, 0.75f}, case_{24, 1.125f}, case_{26, 1.125f}}) {
        SCOPED_TRACE(c.program);
        sample_rig b(c.program);
        b.modtype = allpass_modtype;
        b.slots[0] = 0.5f;
        b.slots[3] = -0.25f;
        auto const out = b.run(0.0f);
        EXPECT_EQ(out.right, (y(0.5f) + 0.0f + 0.0f) * c.gain);
        EXPECT_EQ(out.left, (y(-0.25f) + 0.0f + 0.0f) * c.gain);
        EXPECT_EQ(b.slots[0], y(0.5f));
        EXPECT_EQ(b.slots[3], y(-0.25f));
    }
}

TEST(mv2_float_large_reverbs, program_24s_diffuser_reads_the_low_pass_word_of_an_earlier_sample)
{
    // Step 9 stores ((8) + R(2024, 2)) x 0.5 at 2024; step 10 reads R(2024, 2), L(2) words below: the
    // store of one sample before (two at 200 %), never the one just made. The first section stores its
    // sum (10) + (11) times -0.5.
    struct case_ {
        float size_percent;
        std::uint64_t size;
        float read;
    };
    for (auto const& c : {case_{100.0f, 0x8000, 3.0f}, case_{199.0f, 0xFEB8, 3.0f}, case_{200.0f, 0x10000, 5.0f}}) {
        SCOPED_TRACE(c.size_percent);
        sample_rig b(24);
        b.size = c.size;
        b.at(2024 - 1) = 3.0f;
        b.at(2024 - 2) = 5.0f;
        (void)b.run(0.0f);
        EXPECT_EQ(b.at(2024), c.read * 0.5f);
        EXPECT_EQ(b.at(-2004), c.read * -0.5f);
    }
}

TEST(mv2_float_large_reverbs, the_plain_right_tap_of_28_and_29_is_the_same_in_every_kind_and_takes_no_slot)
{
    // One word on loop line 1 where only R(H1, 42) reaches it, the LFOs away from their centre and full
    // depth: the right output is that word times 1.125 in every kind, and the left stays silent.
    struct case_ {
        int program;
        std::int32_t h1;
    };
    for (auto const& c : {case_{28, -6086}, case_{29, -7286}}) {
        for (int modtype : {allpass_modtype, cubic_modtype, linear_modtype, hold_modtype}) {
            SCOPED_TRACE(testing::Message() << "program " << c.program << ", modtype " << modtype);
            sample_rig b(c.program);
            b.modtype = static_cast<std::uint8_t>(modtype);
            b.depth = 0x10000;
            b.lfo_out = {0x1234, 0xC000, 0x9876, 0x2000};
            b.at(c.h1 - 21) = 0.75f;
            auto const out = b.run(0.0f);
            EXPECT_EQ(out.right, 0.75f * 1.125f);
            EXPECT_EQ(out.left, 0.0f);
        }
        for (auto const& t : qelm::sarvek::mv2::table_reads(c.program))
            EXPECT_NE(t.n, 42u) << "no modulated read of the plain tap";
    }
}

TEST(mv2_float_large_reverbs, silence_stays_exactly_silent_in_every_kind)
{
    for (int p : programs) {
        for (int modtype : {allpass_modtype, cubic_modtype, linear_modtype, hold_modtype}) {
            SCOPED_TRACE(testing::Message() << "program " << p << ", modtype " << modtype);
            rig r;
            r.program(p).mode(full_float).modtype(modtype).mod_amount(100.0f).size(100.0f);
            for (auto const& o : mv2_words::run_conditioned(r, std::vector<float>(300, 0.0f)))
                ASSERT_EQ(o, (stereo{0.0f, 0.0f}));
        }
    }
}

TEST(mv2_float_large_reverbs, the_output_does_not_depend_on_the_block_size)
{
    juce::ScopedNoDenormals flushed;
    std::vector<float> in(3000, 0.0f);
    std::uint32_t seed = 99;
    for (std::size_t i = 0; i < 400; ++i) {
        seed = seed * 1664525u + 1013904223u;
        in[i] = 0.4f * (static_cast<float>(seed >> 8) * 0x1p-23f - 1.0f);
    }
    for (int p : programs) {
        SCOPED_TRACE(p);
        auto const through = [&](unsigned block) {
            rig r;
            r.program(p).mode(full_float).modtype(allpass_modtype + 2).mod_amount(80.0f).size(100.0f);
            return r.run(in, block);
        };
        auto const whole = through(32);
        EXPECT_EQ(through(1), whole);
        EXPECT_EQ(through(7), whole);
    }
}

TEST(mv2_float_large_reverbs, a_non_finite_input_leaves_finite_clamped_outputs_and_clearing_recovers)
{
    for (int p : programs) {
        SCOPED_TRACE(p);
        rig r;
        r.program(p).mode(full_float).modtype(allpass_modtype).mod_amount(50.0f).size(100.0f);
        std::vector<float> in(2000, 0.0f);
        in[0] = std::numeric_limits<float>::quiet_NaN();
        in[1] = std::numeric_limits<float>::infinity();
        for (auto const& o : mv2_words::run_conditioned(r, in)) {
            ASSERT_TRUE(std::isfinite(o[0]) && std::isfinite(o[1]));
            ASSERT_LE(std::fabs(o[0]), 1.0f);
            ASSERT_LE(std::fabs(o[1]), 1.0f);
        }
        r.program(0).program(p); // a change of program clears the memory and the slots
        for (auto const& o : mv2_words::run_conditioned(r, std::vector<float>(200, 0.0f)))
            ASSERT_EQ(o, (stereo{0.0f, 0.0f}));
    }
}

} // namespace
