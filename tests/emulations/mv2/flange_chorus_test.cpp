// MV2's flanges and choruses (programs 50 to 69) on 16-bit memory, through the runner: the first
// sample's output of each program, program 57's sixteenth-sample read of an impulse, program 51's
// regeneration at full amount, the read window at the sizes' extremes, the sixteenths of a sample, the
// allpass slots they leave alone, and block partitions that do not change a word.

#include "emulations/mv2/mv2_words.h"
#include "emulations/mv2/programs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <tuple>
#include <vector>

namespace {

using mv2_words::word_pair;
using qelm::sarvek::device;
using rig = mv2_words::rig;

constexpr std::int32_t line_head = 32666;

TEST(mv2_flange_chorus, each_program_answers_its_first_sample_at_its_lfos_first_delay_and_sign)
{
    // 10000 on the first sample after the program's clear, size 100 %, amount 0. The triangles start one
    // step up: a rate below 16 still reads the input itself, 17 to 23 one sixteenth behind it (9541).
    // The sines start 256 words or more behind and read the cleared memory.
    struct case_ {
        int program;
        word_pair first;
    };
    case_ const cases[] = {
        {50, {-10000, -10000}}, {51, {10000, 10000}}, {52, {-10000, -10000}}, {53, {10000, 10000}},
        {54, {-10000, -10000}}, {55, {10000, 10000}}, {56, {-9541, -9541}},   {57, {9541, 9541}},
        {58, {-10000, -10000}}, {59, {9541, 9541}},   {60, {0, 0}},           {61, {0, 0}},
        {62, {0, 0}},           {63, {0, 0}},         {64, {0, 0}},           {65, {0, 0}},
        {66, {0, 0}},           {67, {0, 0}},         {68, {0, 0}},           {69, {0, 0}},
    };
    for (auto const& c : cases) {
        rig r;
        r.program(c.program).mode(2);
        EXPECT_EQ(mv2_words::run(r, {10000}).front(), c.first) << c.program;
    }
}

TEST(mv2_flange_chorus, responses_to_an_impulse)
{
    struct case_ {
        int program;
        float amount;
        std::vector<std::int32_t> left; // the right output is the same
    };
    case_ const cases[] = {
        // Rates 19 and 23 read a sixteenth of a sample behind: 7/8 of the word plus 1/8 of the midpoint,
        // whose half-band taps then pass the impulse one by one.
        {57, 0.0f, {9541, 791, -263, 131, -65, 32, 0}},
        // At no delay and full amount, 0.98 of each output comes back, truncated.
        {51, 100.0f, {10000, 9800, 9604, 9411, 9222, 9037}},
        {50, 0.0f, {-10000, 0, 0}},
    };
    for (auto const& c : cases) {
        rig r;
        r.program(c.program).mode(2).mod_amount(c.amount);
        auto const out = mv2_words::run(r, mv2_words::impulse(10000, c.left.size()));
        for (std::size_t i = 0; i < c.left.size(); ++i)
            EXPECT_EQ(out[i], (word_pair{c.left[i], c.left[i]})) << c.program << ", sample " << i;
    }
}

TEST(mv2_flange_chorus, the_largest_triangle_reads_511_words_back_at_200_percent_and_63_at_25)
{
    // Both program LFOs at 0xFFFF between their steps; one word of 1024 at each delay in turn. The
    // fraction is 15 sixteenths: F = h + 7 x4, x5 the word at the whole delay, x4 the one behind it.
    struct place {
        std::int32_t behind; // words behind the whole delay
        std::int32_t out;
    };
    place const window[] = {{-5, 0},  {-4, 3},   {-3, -6}, {-2, 13}, {-1, -27}, {0, 81},
                            {1, 977}, {2, -27},  {3, 13},  {4, -6},  {5, 3},    {6, 0}};
    struct size_case {
        float percent;
        std::int32_t delay;
    };
    for (auto const s : {size_case{200.0f, 511}, size_case{25.0f, 63}}) {
        for (auto const& p : window) {
            rig r;
            r.program(57).mode(2).size(s.percent);
            r->write_pos = 3; // no program-LFO step
            r->program_lfo_out = {0xFFFF, 0xFFFF};
            std::uint32_t const at = (3u + static_cast<std::uint32_t>(line_head - s.delay - p.behind)) & 0x7fffu;
            r.words16()[at] = 1024;
            auto const out = mv2_words::run(r, {0});
            EXPECT_EQ(out.front(), (word_pair{p.out, p.out})) << s.percent << " %, " << p.behind;
        }
    }
}

TEST(mv2_flange_chorus, the_read_moves_in_sixteenths_from_the_word_to_the_midpoint_and_on)
{
    // Size 100 %: an LFO output of 512 + 16 f reads 2 words back plus f sixteenths. The word 2 back is
    // 1600 and the one behind it 0, so the midpoint h is 81/128 of 1600 = 1012; LFO A moves the right
    // output's read, B holds the left one's on the word itself.
    std::array<std::int32_t, 16> const right{1600, 1526, 1453, 1379, 1306, 1232, 1159, 1085,
                                             1012, 885,  759,  632,  506,  379,  253,  126};
    for (std::uint32_t f = 0; f < 16; ++f) {
        rig r;
        r.program(51).mode(2);
        r->write_pos = 5; // no program-LFO step
        r->program_lfo_out = {512 + 16 * f, 512};
        r.words16()[(5u + line_head - 2) & 0x7fffu] = 1600;
        EXPECT_EQ(mv2_words::run(r, {0}).front(), (word_pair{1600, right[f]})) << f << " sixteenths";
    }
}

TEST(mv2_flange_chorus, programs_0_and_50_to_69_take_no_allpass_slot)
{
    for (int program = 0; program < 70; program = program == 0 ? 50 : program + 1) {
        rig r;
        r.program(program).mode(2).modtype(0).mod_amount(50.0f);
        std::vector<float> frames(2 * 16, 0.3f);
        std::vector<std::uint64_t> slots;
        auto const recording = [&](auto& u, auto&&... rest) {
            auto const& args = std::forward_as_tuple(rest...);
            auto& context = std::get<sizeof...(rest) - 2>(args);
            auto const out = qelm::sarvek::unit_programs<device::mv2, qelm::sarvek::int16_engine>{}(u, rest...);
            slots.push_back(context.allpass_slot);
            return out;
        };
        qelm::sarvek::run_frame<qelm::sarvek::int16_engine>(r.unit(), frames.data(), 16, r.words16().data(), recording);
        EXPECT_EQ(slots, std::vector<std::uint64_t>(16, 0)) << program;
    }
}

TEST(mv2_flange_chorus, block_partitions_give_the_same_words)
{
    std::vector<float> in(600);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.7f * std::sin(0.07f * static_cast<float>(i)) + 0.2f * std::sin(1.3f * static_cast<float>(i));
    for (int program = 50; program < 70; ++program) {
        auto const run = [&](unsigned block) {
            rig r;
            r.program(program).mode(program % 4).mod_amount(80.0f).size(150.0f);
            r->set_size(60.0f); // a glide under way
            r->set_mod_amount(100.0f);
            return r.run(in, block);
        };
        auto const reference = run(32);
        for (unsigned block : {1u, 7u}) {
            auto const out = run(block);
            for (std::size_t i = 0; i < in.size(); ++i)
                ASSERT_EQ(out[i], reference[i]) << program << ", blocks of " << block << ", frame " << i;
        }
    }
}

TEST(mv2_flange_chorus, an_empty_block_changes_nothing)
{
    rig r;
    r.program(68).mode(3).mod_amount(60.0f);
    r.run(std::vector<float>(45, 0.4f), 9);
    auto const words = std::vector<std::int16_t>(r.words16().begin(), r.words16().end());
    auto const lfo_out = r->program_lfo_out;
    auto const lfo = r->program_lfos[1];
    auto const phases = r->lfo_phases;
    auto const feedback = r->feedback_sample;
    auto const dither = r->dither_counter;
    auto const write_pos = r->write_pos;
    auto const smoothed = r->run_smoother.value;
    float frame[2] = {0.5f, 0.5f};
    r->run_device_frames(frame, 0);
    EXPECT_EQ(frame[0], 0.5f);
    EXPECT_EQ(r->write_pos, write_pos);
    EXPECT_EQ(r->program_lfo_out, lfo_out);
    EXPECT_EQ(r->program_lfos[1].x, lfo.x);
    EXPECT_EQ(r->program_lfos[1].y, lfo.y);
    EXPECT_EQ(r->lfo_phases, phases);
    EXPECT_EQ(r->feedback_sample, feedback);
    EXPECT_EQ(r->dither_counter, dither);
    EXPECT_EQ(r->run_smoother.value, smoothed);
    EXPECT_TRUE(std::equal(words.begin(), words.end(), r.words16().begin()));
}

} // namespace
