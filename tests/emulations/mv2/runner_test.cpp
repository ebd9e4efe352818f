// MV2's integer runner as the unit runs it: the quantiser's rounding and the block end's limit, the
// dither of a fresh unit, the predelay's reach, the LFO bank's crest, the program LFOs' steps every
// eighth device sample, the feedback of programs 50 to 69 and nothing of either for the other programs,
// and the "future choice" programs that run nothing.

#include "emulations/mv2/mv2_words.h"

#include "emulations/runner_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using mv2_words::word_pair;
using qelm::sarvek::device;
using unit_rig::stereo;
using rig = mv2_words::rig;

constexpr float step_16 = 1.0f / 32767.0f;

// A float y with y x `scale` exactly `product`: the quotient, nudged by an ulp where its product misses.
float exact_quotient(float product, float scale)
{
    float y = product / scale;
    for (int i = 0; i < 8 && y * scale != product; ++i)
        y = std::nextafter(y, y * scale < product ? 1e9f : -1e9f);
    return y;
}

TEST(mv2_runner, the_quantiser_rounds_halves_away_from_zero_and_the_block_end_limits_to_the_scale)
{
    struct case_ {
        int mode;
        float in;  // y
        float out; // the pass-through's output a device sample later
    };
    float const half_16 = exact_quotient(2.5f, 32767.0f);
    float const half_13 = exact_quotient(2.5f, 4095.0f);
    ASSERT_EQ(half_16 * 32767.0f, 2.5f);
    ASSERT_EQ(half_13 * 4095.0f, 2.5f);
    case_ const cases[] = {
        {2, half_16, 3.0f * step_16},
        {2, -half_16, -3.0f * step_16},
        {0, half_13, 3.0f * (1.0f / 4095.0f)},
        {0, -half_13, -3.0f * (1.0f / 4095.0f)},
        {2, 0.25f, 8192.0f * step_16},           // 0.25000763
        {2, 40000.0f * step_16, 1.0f},           // 40000 words, limited at the block end only
        {2, -40000.0f * step_16, -1.0f},
        {0, 1.5f, 1.0f},
    };
    for (auto const& c : cases) {
        rig r;
        r.program(0).mode(c.mode).clear_dc();
        auto const out = r.run({c.in, c.in});
        EXPECT_EQ(out[0], (stereo{0.0f, 0.0f})) << "the predelay's one device sample";
        EXPECT_EQ(out[1], (stereo{c.out, c.out})) << "mode " << c.mode << ", y " << c.in;
    }
    EXPECT_EQ(8192.0f * step_16, 0.25000763f);
}

TEST(mv2_runner, a_fresh_unit_dithers_silence_from_its_counter)
{
    rig r;
    r.program(0).mode(3);
    ASSERT_EQ(r->dither_counter, 0u);
    std::vector<float> steps;
    for (auto const& o : r.run(std::vector<float>(12, 0.0f), 5))
        steps.push_back(o[0] * 32767.0f);
    EXPECT_EQ(steps, (std::vector<float>{-1, 0, -1, 0, 1, 0, 0, -1, 1, 0, 0, 0}));
}

TEST(mv2_runner, the_predelay_reaches_from_one_device_sample_to_the_oldest_ring_frame)
{
    struct case_ {
        int clock;
        float ms;
        std::size_t delay;
    };
    // A ring of device_rate + 1 frames: 1000 ms reads d = device_rate frames behind the newest one.
    case_ const cases[] = {{0, 0.0f, 1}, {0, 1000.0f, 8401}, {1, 0.0f, 1}, {1, 1000.0f, 15751}};
    for (auto const& c : cases) {
        rig r;
        r.program(0).mode(2).clock(c.clock).predelay(c.ms);
        std::vector<float> in(16000, 0.0f);
        in[20] = 0.5f;
        auto const out = r.run(in);
        auto const first = std::find_if(out.begin(), out.end(), [](stereo const& o) { return o[0] != 0.0f; });
        EXPECT_EQ(static_cast<std::size_t>(first - out.begin()), 20 + c.delay) << c.clock << ", " << c.ms << " ms";
    }
}

TEST(mv2_runner, the_lfo_bank_crest_stops_one_below_full_scale)
{
    struct case_ {
        int modtype;
        std::uint32_t phase;
        std::array<std::uint32_t, 4> out;
    };
    case_ const cases[] = {
        {0, 0x40000000u, {52991, 52917, 52654, 52577}},
        {0, 0xC0000000u, {12544, 12618, 12881, 12958}},
        {6, 0u, {32767, 32767, 32767, 32767}},
    };
    for (auto const& c : cases) {
        rig r;
        r.program(0).mode(2).modtype(c.modtype);
        r->lfo_increments = {};
        r->lfo_phases = {c.phase, c.phase, c.phase, c.phase};
        r.run({0.0f});
        EXPECT_EQ(r->lfo_out, c.out) << "modtype " << c.modtype << ", phase " << c.phase;
    }
}

// The program LFOs' outputs after each device sample, run in blocks of `block`.
std::vector<std::array<std::uint32_t, 2>> program_lfo_outputs(rig& r, std::size_t samples, unsigned block)
{
    std::vector<std::array<std::uint32_t, 2>> outs;
    std::vector<float> const silence(block, 0.0f);
    for (std::size_t at = 0; at < samples; at += block) {
        r.run(silence, block);
        outs.push_back(r->program_lfo_out);
    }
    return outs;
}

TEST(mv2_runner, the_program_lfos_step_on_every_eighth_device_sample_from_the_first)
{
    rig r;
    r.program(60).mode(2);
    auto const each = program_lfo_outputs(r, 24, 1);
    EXPECT_EQ(each[0][0], 0x17FEDu) << "program 60's generator A: base 1 over its first sine step";
    for (std::size_t i = 1; i < each.size(); ++i) {
        if (i % 8 == 0)
            EXPECT_NE(each[i], each[i - 1]) << i;
        else
            EXPECT_EQ(each[i], each[i - 1]) << i;
    }
}

TEST(mv2_runner, program_50s_triangle_repeats_after_10924_steps)
{
    rig r;
    r.program(50).mode(2);
    constexpr std::size_t period = 10924; // 87392 device samples
    auto const steps = program_lfo_outputs(r, 8 * 2 * period, 8);
    std::size_t peaks = 0;
    for (std::size_t k = 0; k < period; ++k) {
        ASSERT_EQ(steps[k + period], steps[k]) << k;
        peaks += steps[k][0] == 0x3FFFu ? 1 : 0;
    }
    EXPECT_EQ(steps[0][0], 3u);
    EXPECT_EQ(peaks, 2u) << "one crest a period, held for two steps";
}

TEST(mv2_runner, the_feedback_adds_the_previous_mean_at_the_depth)
{
    float const g = qelm::sarvek::runner::feedback_gain;
    EXPECT_EQ(g * 32767.0f, 0.48998505f);
    EXPECT_EQ(g * 4095.0f, 0.061235048f);
    struct case_ {
        int mode;
        float amount;
        float scale;
        std::int32_t added; // to a silent input after a previous output pair (S, S)
    };
    case_ const cases[] = {{2, 100.0f, 32767.0f, 32111}, {0, 100.0f, 4095.0f, 4013}, {2, 0.0f, 32767.0f, 0}};
    for (auto const& c : cases) {
        rig r;
        r.program(51).mode(c.mode).mod_amount(c.amount).clear_dc();
        r->feedback_sample = 1.0f;
        // Program 51 starts at no delay: its outputs are the input it stored.
        auto const out = r.run({0.0f});
        EXPECT_EQ(std::lround(out[0][0] * c.scale), c.added) << c.mode << ", " << c.amount << " %";
        EXPECT_EQ(r->feedback_sample, static_cast<float>(c.added) * (1.0f / c.scale));
    }
}

TEST(mv2_runner, other_programs_neither_step_the_program_lfos_nor_take_feedback)
{
    for (int program : {0, 49, 70, 99}) {
        rig r;
        r.program(program).mode(2).mod_amount(100.0f);
        ASSERT_EQ(r->program_lfo_spec_ptr, nullptr) << program;
        r->feedback_sample = 0.5f;
        auto const lfos = r->program_lfos;
        auto const out = mv2_words::run(r, {1000, 0, 0}, 1);
        if (program == 0) {
            for (std::size_t i = 0; i < out.size(); ++i)
                EXPECT_EQ(out[i], (word_pair{i == 0 ? 1000 : 0, i == 0 ? 1000 : 0})) << i;
        }
        EXPECT_EQ(r->feedback_sample, 0.5f) << program;
        EXPECT_EQ(r->program_lfo_out, (std::array<std::uint32_t, 2>{})) << program;
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(r->program_lfos[k].position, lfos[k].position) << program;
            EXPECT_EQ(r->program_lfos[k].x, lfos[k].x) << program;
            EXPECT_EQ(r->program_lfos[k].y, lfos[k].y) << program;
        }
    }
}

TEST(mv2_runner, a_future_choice_runs_nothing_while_the_lfos_and_the_write_position_move)
{
    rig r;
    r.program(100).mode(2);
    r->set_mod_rate(30.0f);
    ASSERT_EQ(r->program, 100);
    auto const phases = r->lfo_phases;
    auto const out = r.run(std::vector<float>(40, 0.5f), 7);
    for (auto const& o : out)
        ASSERT_EQ(o, (stereo{0.0f, 0.0f}));
    EXPECT_TRUE(std::all_of(r.words16().begin(), r.words16().end(), [](std::int16_t w) { return w == 0; }));
    EXPECT_EQ(r->write_pos, 40u);
    EXPECT_NE(r->lfo_phases, phases);
}

} // namespace
