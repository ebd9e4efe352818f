// MV2's float runner as the unit runs it in modes 4 to 8: the feedback of programs 50 to 69 in single
// precision and its two limits, the block end's limit, a chunk of no frames, the dispatch of every
// program index, the flanges' and choruses' sixteenth-sample reads, and the runner's answers to silence,
// to any block partition and to non-finite input.

#include "emulations/mv2/mv2_words.h"

#include "emulations/mv2/programs.h"
#include "emulations/runner_frame.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <variant>
#include <vector>

namespace {

using qelm::sarvek::device;
using unit_rig::stereo;
using rig = mv2_words::rig;

constexpr int full_float = 8;
constexpr int float_16 = 6;
constexpr int hold_modtype = 24; // "Zohl/Mod1"

// A conditioned input of `first`, then silence.
std::vector<float> impulse(float first, std::size_t n)
{
    std::vector<float> x(n, 0.0f);
    x.front() = first;
    return x;
}

TEST(mv2_float_runner, the_feedback_gain_is_the_scale_times_the_float_nearest_0_98_over_65536)
{
    float const g = qelm::sarvek::runner::feedback_gain;
    EXPECT_EQ(g, 1.4953614e-5f);
    struct case_ {
        float scale;
        float gain;
    };
    for (auto const& c : {case_{32767.0f, 0.48998505f}, case_{4095.0f, 0.061235048f}, case_{1.0f, 1.4953614e-5f}})
        EXPECT_EQ(g * c.scale, c.gain) << c.scale;
}

TEST(mv2_float_runner, program_51_feeds_its_mean_back_at_full_amount_and_nothing_at_none)
{
    juce::ScopedNoDenormals flushed;
    // Program 51 starts at no delay: each output is the input it stored, which the feedback then made.
    struct case_ {
        float amount;
        std::vector<float> out;
    };
    case_ const cases[] = {
        {100.0f, {1.0f, 0.98000002f, 0.96040004f, 0.94119209f, 0.92236829f}},
        {0.0f, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (auto const& c : cases) {
        rig r;
        r.program(51).mode(full_float).mod_amount(c.amount);
        auto const out = mv2_words::run_conditioned(r, impulse(1.0f, 5));
        for (std::size_t i = 0; i < c.out.size(); ++i)
            EXPECT_EQ(out[i], (stereo{c.out[i], c.out[i]})) << c.amount << " %, sample " << i;
        EXPECT_EQ(r->feedback_sample, out[4][0]) << "the last sample's mean, kept for the next chunk";
    }
}

TEST(mv2_float_runner, the_fed_back_input_is_held_to_the_scale_and_a_nan_becomes_its_negative)
{
    juce::ScopedNoDenormals flushed;
    struct case_ {
        int mode;
        float feedback;
        float in;  // the first program 51 sample's output, scaled back
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    case_ const cases[] = {
        {full_float, 3.0f, 1.0f},     // 1 + 2.94 held at 1
        {full_float, -3.0f, -1.0f},
        {full_float, nan, -1.0f},
        {float_16, nan, -1.0f},
    };
    for (auto const& c : cases) {
        rig r;
        r.program(51).mode(c.mode).mod_amount(100.0f);
        r->feedback_sample = c.feedback;
        auto const out = mv2_words::run_conditioned(r, {1.0f, 0.0f});
        EXPECT_EQ(out[0], (stereo{c.in, c.in})) << c.mode << ", " << c.feedback;
    }
}

TEST(mv2_float_runner, a_chunk_of_no_frames_keeps_the_feedback_and_other_programs_never_touch_it)
{
    rig r;
    r.program(51).mode(full_float).mod_amount(100.0f);
    r->feedback_sample = 0.375f;
    float frame[2] = {0.5f, 0.5f};
    r->run_device_frames(frame, 0);
    EXPECT_EQ(r->feedback_sample, 0.375f);
    EXPECT_EQ(r->write_pos, 0u);

    for (int program : {0, 49, 70, 91, 96, 99}) {
        rig o;
        o.program(program).mode(full_float).mod_amount(100.0f);
        ASSERT_EQ(o->program_lfo_spec_ptr, nullptr) << program;
        o->feedback_sample = 0.5f;
        (void)mv2_words::run_conditioned(o, impulse(0.75f, 40), 7);
        EXPECT_EQ(o->feedback_sample, 0.5f) << program;
        EXPECT_EQ(o->program_lfo_out, (std::array<std::uint32_t, 2>{})) << program;
    }
}

TEST(mv2_float_runner, outputs_beyond_the_scale_leave_as_exactly_one)
{
    struct case_ {
        int program;
        int mode;
        float in;
        std::size_t at;
        float out;
    };
    case_ const cases[] = {
        {0, full_float, 2.5f, 0, 1.0f},
        {0, full_float, -7.0f, 0, -1.0f},
        {70, full_float, 3.0f, 1172, 1.0f},
        {97, full_float, 4.0f, 5861, -1.0f}, // -4 from the loop's first repeat
        {70, float_16, 1.5f, 1172, 1.0f},
    };
    for (auto const& c : cases) {
        rig r;
        r.program(c.program).mode(c.mode).modtype(hold_modtype).mod_amount(0.0f).size(100.0f);
        auto const out = mv2_words::run_conditioned(r, impulse(c.in, c.at + 2));
        EXPECT_EQ(out[c.at], (stereo{c.out, c.out})) << c.program << ", " << c.in;
    }
}

TEST(mv2_float_runner, a_future_choice_runs_nothing_on_float_memory)
{
    rig r;
    r.program(100).mode(full_float);
    auto const out = r.run(std::vector<float>(40, 0.5f), 7);
    for (auto const& o : out)
        ASSERT_EQ(o, (stereo{0.0f, 0.0f}));
    EXPECT_TRUE(std::all_of(r.words_float().begin(), r.words_float().end(), [](float w) { return w == 0.0f; }));
    EXPECT_EQ(r->write_pos, 40u);
}

TEST(mv2_float_runner, the_float_engine_steps_the_units_one_lfo_bank_with_its_crest_one_below_full_scale)
{
    // A fresh unit's LFOs 1 and 3 start at phase 2^30, the triangle's crest: 2^31 - 1 on both engines, so
    // the float engine starts them where the integer engine does, not at the opposite extreme.
    for (int mode : {2, full_float}) {
        rig r;
        r.program(70).mode(mode).modtype(0);
        r->lfo_increments = {};
        r->lfo_phases = {0x40000000u, 0x40000000u, 0x40000000u, 0x40000000u};
        r.run({0.0f});
        EXPECT_EQ(r->lfo_out, (std::array<std::uint32_t, 4>{52991, 52917, 52654, 52577})) << mode;
    }
}

TEST(mv2_float_runner, the_float_dispatch_runs_the_built_programs_and_passes_the_others_through)
{
    for (int program = 0; program < 100; ++program) {
        rig r;
        r.program(program).mode(full_float).modtype(hold_modtype).mod_amount(0.0f);
        auto const out = mv2_words::run_conditioned(r, impulse(0.5f, 3));
        bool const passes = out[0] == stereo{0.5f, 0.5f} && out[1] == stereo{0.0f, 0.0f};
        bool const built = qelm::sarvek::mv2::has_float_program(program);
        // Program 0 passes by design; the built ones answer otherwise on the first samples, except the
        // flanges that start without delay: those show in the line they store (three samples back now).
        if (program == 0 || !built) {
            EXPECT_TRUE(passes) << program;
            EXPECT_EQ(r.word(-102 - 3), 0.0f) << program;
        } else if (program >= 50 && program <= 69) {
            EXPECT_EQ(r.word(-102 - 3), 0.5f) << program;
        } else {
            EXPECT_FALSE(passes) << program;
        }
    }
}

// Program 51 at rest, 50 negated, and 57 one sixteenth of a sample late: 8 x (b5 (1 - 1/8)) + h / 8 with
// the half-way value h of the ten words around it, each as the float arithmetic forms it.
TEST(mv2_flange_chorus_float, the_sixteenth_sample_reads_answer_an_input_of_one)
{
    juce::ScopedNoDenormals flushed;
    struct case_ {
        int program;
        std::vector<float> out;
    };
    case_ const cases[] = {
        {51, {1.0f, 0.0f, 0.0f}},
        {50, {-1.0f, 0.0f, 0.0f}},
        {57, {0.9541015625f, 0.0791015625f, -0.0263671875f, 0.01318359375f, -0.006591796875f, 0.0032958984375f}},
    };
    for (auto const& c : cases) {
        rig r;
        r.program(c.program).mode(full_float).mod_amount(0.0f);
        auto const out = mv2_words::run_conditioned(r, impulse(1.0f, c.out.size()));
        for (std::size_t i = 0; i < c.out.size(); ++i)
            EXPECT_EQ(out[i], (stereo{c.out[i], c.out[i]})) << c.program << ", sample " << i;
    }
}

TEST(mv2_flange_chorus_float, the_half_way_value_pairs_its_words_and_each_side_follows_its_own_lfo)
{
    // Words b0..b9 around the read and an LFO value that puts it exactly half-way (f = 8): the output is
    // h = 0.6328125 (b5 + b4) - 0.052734375 (b8 + b1) + ((-0.2109375 (b6 + b3) + 0.10546875 (b7 + b2))
    // + 0.0263671875 (b9 + b0)), the two sides read through A (right) and B (left).
    using namespace qelm::sarvek;
    std::vector<float> memory(delay_words, 0.0f);
    std::uint32_t const write_pos = 700;
    float const b[10] = {0.125f, -0.5f, 0.75f, 0.25f, 1.0f, 0.5f, -0.25f, 0.375f, -0.75f, 0.0625f};
    // At size 32768, P = 0x180 puts the read 1.5 words behind the line: c = line - 1, f = 8.
    std::uint32_t const c = (write_pos + 32666u - 1u) & delay_mask;
    for (std::uint32_t i = 0; i < 10; ++i)
        memory[(c - 5u + i) & delay_mask] = b[i];
    float const h = (0.6328125f * (b[5] + b[4]) + -0.052734375f * (b[8] + b[1])) +
                    ((-0.2109375f * (b[6] + b[3]) + 0.10546875f * (b[7] + b[2])) + 0.0263671875f * (b[9] + b[0]));
    EXPECT_EQ(mv2::fractional_read(memory.data(), write_pos, 0x180u, 32768u), h * 8.0f);
    // A whole word behind the line, f = 0 gives 8 b5; fifteen sixteenths further, h + 7 b4.
    EXPECT_EQ(mv2::fractional_read(memory.data(), write_pos, 0x100u, 32768u), b[5] * 8.0f);
    EXPECT_EQ(mv2::fractional_read(memory.data(), write_pos, 0x1F0u, 32768u), h * 1.0f + b[4] * 7.0f);
}

TEST(mv2_flange_chorus_float, a_chorus_reads_about_its_integer_part_behind_the_line)
{
    // Program 60 at 100 % size: output A (right) about 384 samples late, B (left) about 896, each within
    // the sine's swing of 127 samples.
    rig r;
    r.program(60).mode(full_float).mod_amount(0.0f);
    auto const out = mv2_words::run_conditioned(r, impulse(1.0f, 1200));
    auto const peak = [&](std::size_t side) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < out.size(); ++i)
            if (std::fabs(out[i][side]) > std::fabs(out[at][side]))
                at = i;
        return at;
    };
    EXPECT_NEAR(static_cast<double>(peak(1)), 384.0, 128.0);
    EXPECT_NEAR(static_cast<double>(peak(0)), 896.0, 128.0);
}

// The float programs of this engine: the flanges and choruses and the tabled ones.
std::vector<int> float_programs()
{
    std::vector<int> out;
    for (int p = 0; p < 100; ++p)
        if (qelm::sarvek::mv2::has_float_program(p))
            out.push_back(p);
    return out;
}

// A deterministic input with the range of a loud signal.
std::vector<float> noise(std::size_t n, float level, std::uint32_t seed)
{
    std::vector<float> x(n);
    for (auto& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = level * (static_cast<float>(seed >> 8) * 0x1p-23f - 1.0f);
    }
    return x;
}

TEST(mv2_float_programs, silence_stays_exactly_silent_in_every_kind)
{
    juce::ScopedNoDenormals flushed;
    for (int program : float_programs()) {
        for (int modtype : {0, 11, 18, 29}) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", modtype " << modtype);
            rig r;
            r.program(program).mode(modtype % 2 == 0 ? full_float : float_16).modtype(modtype).mod_amount(100.0f).size(200.0f);
            auto const out = r.run(std::vector<float>(3000, 0.0f));
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](stereo const& o) { return o[0] == 0.0f && o[1] == 0.0f; }));
            EXPECT_TRUE(std::all_of(r.words_float().begin(), r.words_float().end(), [](float w) { return w == 0.0f; }));
            if (auto const* slots = std::get_if<std::span<float>>(&r->allpass_state)) {
                EXPECT_TRUE(std::all_of(slots->begin(), slots->end(), [](float w) { return w == 0.0f; }));
            }
        }
    }
}

TEST(mv2_float_programs, blocks_of_1_7_and_32_frames_give_the_same_bits)
{
    juce::ScopedNoDenormals flushed;
    auto const in = noise(2500, 0.7f, 7);
    int const modes[] = {4, 5, 6, 7, 8};
    int const modtypes[] = {0, 9, 18, 27};
    std::size_t n = 0;
    for (int program : float_programs()) {
        int const mode = modes[n % 5];
        int const modtype = modtypes[n % 4];
        ++n;
        SCOPED_TRACE(testing::Message() << "program " << program << ", mode " << mode << ", modtype " << modtype);
        std::vector<std::vector<stereo>> runs;
        for (unsigned block : {1u, 7u, 32u}) {
            rig r;
            r.program(program).mode(mode).modtype(modtype).mod_amount(70.0f).size(130.0f);
            runs.push_back(r.run(in, block));
        }
        for (std::size_t i = 0; i < in.size(); ++i) {
            for (std::size_t k = 1; k < runs.size(); ++k) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(runs[k][i][0]), std::bit_cast<std::uint32_t>(runs[0][i][0])) << i;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(runs[k][i][1]), std::bit_cast<std::uint32_t>(runs[0][i][1])) << i;
            }
        }
    }
}

TEST(mv2_float_programs, non_finite_input_leaves_finite_output_and_the_programs_recover)
{
    juce::ScopedNoDenormals flushed;
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    for (int program : {12, 21, 30, 32, 34, 36, 37, 38, 40, 45, 46, 47, 51, 60, 90, 93, 94, 96, 97}) {
        rig r;
        r.program(program).mode(full_float).modtype(0).mod_amount(100.0f);
        auto in = noise(4000, 0.5f, 3);
        in[100] = nan;
        in[200] = inf;
        in[300] = -inf;
        auto const out = r.run(in, 32);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](stereo const& o) {
            return std::isfinite(o[0]) && std::isfinite(o[1]) && std::fabs(o[0]) <= 1.0f && std::fabs(o[1]) <= 1.0f;
        })) << program;
        EXPECT_TRUE(std::all_of(r.words_float().begin(), r.words_float().end(), [](float w) { return std::isfinite(w); }))
            << program;
    }
}

} // namespace
