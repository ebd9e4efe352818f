// What every MV2 reverb, bloom and slow gate on 16-bit memory keeps: silence stays silent, the blocks do
// not matter, each modulated read has an allpass slot of its own, and the outputs of the programs that
// read them first do not hear the sample's own input.

#include "emulations/mv2/mv2_words.h"
#include "emulations/mv2/one_sample.h"

#include "emulations/mv2/programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <variant>
#include <vector>

namespace {

using mv2_one_sample::sample_rig;
using rig = mv2_words::rig;

struct program_slots {
    int program;
    std::uint64_t slots; // modulated reads per device sample
};

constexpr program_slots programs[] = {
    {4, 26},  {5, 45},  {6, 33},  {7, 33},  {8, 45},  {14, 44}, {16, 44}, {17, 29}, {18, 27}, {19, 28}, {20, 26}, {23, 27},
    {24, 28}, {25, 27}, {26, 27}, {28, 27}, {29, 27}, {30, 43}, {31, 44}, {32, 49}, {33, 51}, {34, 55}, {45, 32}, {49, 33},
};

TEST(mv2_reverbs_and_gates, the_integer_runner_runs_each_of_them)
{
    for (auto const& p : programs)
        EXPECT_TRUE(qelm::sarvek::mv2::has_int16_program(p.program)) << p.program;
}

TEST(mv2_reverbs_and_gates, each_modulated_read_filters_against_an_allpass_slot_of_its_own)
{
    // From cleared slots two reads of one tap agree; seeded apart, each read over silent words answers
    // floor(11329 s / 65536) of its own slot (the coefficient of no excursion is -11329). A read that
    // shared a slot with an earlier one would filter that one's answer instead.
    for (auto const& p : programs) {
        SCOPED_TRACE(p.program);
        sample_rig b{p.program};
        b.modtype = 0;
        std::vector<std::int16_t> seeds(b.slots.size());
        for (std::size_t i = 0; i < seeds.size(); ++i)
            seeds[i] = static_cast<std::int16_t>((i % 2 != 0 ? -1 : 1) * (1000 + 200 * static_cast<int>(i)));
        std::ranges::copy(seeds, b.slots.begin());
        b.run(0);
        EXPECT_EQ(b.slots_taken, p.slots);
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            auto const expected = i < p.slots ? static_cast<std::int16_t>((11329 * seeds[i]) >> 16) : seeds[i];
            EXPECT_EQ(b.slots[i], expected) << "slot " << i;
        }
    }
}

TEST(mv2_reverbs_and_gates, silence_into_cleared_memory_stays_silent_in_every_kind)
{
    for (auto const& p : programs) {
        for (int modtype : {0, 11, 18, 29}) {
            SCOPED_TRACE(testing::Message() << "program " << p.program << ", modtype " << modtype);
            rig r;
            r.program(p.program).mode(2).modtype(modtype).mod_amount(100.0f).size(200.0f).clear_dc();
            auto const out = r.run(std::vector<float>(2000, 0.0f));
            EXPECT_TRUE(std::ranges::all_of(out, [](unit_rig::stereo const& o) { return o[0] == 0.0f && o[1] == 0.0f; }));
            EXPECT_TRUE(std::ranges::all_of(r.words16(), [](std::int16_t w) { return w == 0; }));
            if (auto const* slots = std::get_if<std::span<std::int16_t>>(&r->allpass_state)) {
                EXPECT_TRUE(std::ranges::all_of(*slots, [](std::int16_t w) { return w == 0; }));
            }
        }
    }
}

TEST(mv2_reverbs_and_gates, blocks_of_any_length_give_the_same_output)
{
    std::mt19937 noise{7};
    std::uniform_real_distribution<float> level{-0.9f, 0.9f};
    std::vector<float> in(5000); // the latest first answer, program 49's, comes at 4354 at 140 %
    for (float& x : in)
        x = level(noise);
    for (auto const& p : programs) {
        SCOPED_TRACE(p.program);
        std::vector<std::vector<unit_rig::stereo>> outs;
        for (unsigned block : {1u, 7u, 32u}) {
            rig r;
            r.program(p.program).mode(3).modtype(0).mod_amount(60.0f).size(140.0f);
            outs.push_back(r.run(in, block));
        }
        EXPECT_EQ(outs[0], outs[1]);
        EXPECT_EQ(outs[0], outs[2]);
        EXPECT_TRUE(std::ranges::any_of(outs[0], [](unit_rig::stereo const& o) { return o[0] != 0.0f; }));
    }
}

TEST(mv2_reverbs_and_gates, outputs_read_first_do_not_hear_the_samples_own_input)
{
    // Any memory, any input: the outputs come from words stored in earlier samples.
    std::mt19937 noise{11};
    std::uniform_int_distribution<int> word{-32768, 32767};
    std::vector<std::int16_t> memory(qelm::sarvek::delay_words);
    for (auto& w : memory)
        w = static_cast<std::int16_t>(word(noise));
    for (int program : {6, 7, 14, 16, 23, 24, 25, 26, 28, 29, 33, 34, 45, 49}) {
        for (std::uint8_t modtype : {std::uint8_t{0}, std::uint8_t{24}}) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", modtype " << int{modtype});
            sample_rig quiet{program}, loud{program};
            for (sample_rig* b : {&quiet, &loud}) {
                b->memory = memory;
                b->modtype = modtype;
                b->depth = 40000;
                b->lfo_out = {0x1234, 0x8000, 0xf000, 0x4000};
            }
            auto const a = quiet.run(0), b = loud.run(-30000);
            EXPECT_EQ(a.left, b.left);
            EXPECT_EQ(a.right, b.right);
            EXPECT_NE(quiet.memory, loud.memory) << "the input itself is stored";
        }
    }
}

} // namespace
