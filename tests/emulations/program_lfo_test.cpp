/*
 * Checks the pair of LFO generators that a program's record sets running, mostly against exact
 * integers. Two tests drive a single generator through its reset and step functions. The others go
 * through a small holder of the shared state: a load picks the record and sets the generators and
 * base rates, a step turns them into two output words, and a rescale derives new rates from the
 * base rates. Stepping dereferences the record pointer, so a load that found a record has to come
 * first.
 */
#include "emulations/program_lfo.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qelm::sarvek {
namespace {

// The generators and their bookkeeping as MV2 holds them.
struct program_lfo_members {
    // Null while the loaded program has no record; `rescale` may be called then, a step may not.
    program_lfo_spec const* program_lfo_spec_ptr = nullptr;
    std::array<program_lfo, 2> program_lfos{};
    // The record's integer part stands above bit 15 and the generator's 16-bit value below it, as
    // in 0x17FED.
    std::array<std::uint32_t, 2> program_lfo_out{};
    // Kept unscaled beside the running rates, so that truncation does not build up over successive
    // settings.
    std::array<std::int32_t, 2> program_lfo_base_rates{};

    // The end of `clear_state` for `program`.
    void clear_and_load(std::uint8_t program, float mod_rate)
    {
        // The outputs and the pointer are cleared but not the generators or base rates, which
        // therefore outlive a load that finds no record.
        program_lfo_out = {0, 0};
        program_lfo_spec_ptr = nullptr;
        load_program_lfos(program, mod_rate, program_lfo_spec_ptr, program_lfos, program_lfo_base_rates);
    }
    void rescale(float mod_rate)
    {
        rescale_program_lfos(mod_rate, program_lfo_spec_ptr, program_lfos, program_lfo_base_rates);
    }
    std::array<std::int32_t, 2> rates() const { return {program_lfos[0].rate, program_lfos[1].rate}; }
};

TEST(program_lfo, triangle_turns_at_each_end_with_a_held_step)
{
    // The rate comes before the amplitude here. 16383 is 3 x 5461, so the rise lands exactly on
    // the amplitude and the turn costs one extra step: 16386 is over the limit and is held at
    // 16383.
    program_lfo lfo{triangle_lfo_step, triangle_lfo_reset, 3, 0x3FFF};
    lfo.reset_fn(lfo);
    std::vector<std::int32_t> steps;
    for (int i = 0; i < 2 * 10924 + 1; ++i)
        steps.push_back(lfo.step_fn(lfo));
    // 3, 6, ..., 16383 (5461 steps), 16383 again, 16380, ..., 0 (5461 steps), 0 again, 3, ...
    for (int i = 0; i < 5461; ++i)
        ASSERT_EQ(steps[i], 3 * (i + 1)) << i;
    EXPECT_EQ(steps[5461], 16383);
    for (int i = 0; i < 5461; ++i)
        ASSERT_EQ(steps[5462 + i], 16380 - 3 * i) << i;
    EXPECT_EQ(steps[10923], 0);
    EXPECT_EQ(steps[10924], 3);
    // One period is 2 x (5461 + 1) = 10924 steps, the two held ones included.
    for (int i = 0; i < 10924; ++i)
        ASSERT_EQ(steps[i], steps[i + 10924]) << i;
}

TEST(program_lfo, chorus_sine_starts_at_its_radius_and_circles)
{
    program_lfo_members m;
    // A mod_rate of 50 scales by 50 x 0.02 = 1, so the record's own rates run.
    m.clear_and_load(60, 50.0f);
    // A reference, so that `a` follows the steps below; a copy would stay at the start state.
    program_lfo const& a = m.program_lfos[0];
    EXPECT_EQ(m.rates(), (std::array<std::int32_t, 2>{39, 27}));
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0x7E00);

    // y moves first and x then uses the new y: y + (39 x 0 >> 16) stays 32256, and x becomes 0 -
    // (39 x 32256 >> 16) = -19. With its sign bit flipped, -19 is 0x7FED, under integer part 1.
    step_program_lfos(*m.program_lfo_spec_ptr, m.program_lfos, m.program_lfo_out);
    EXPECT_EQ(a.y, 32256);
    EXPECT_EQ(a.x, -19);
    EXPECT_EQ(m.program_lfo_out[0], 0x17FEDu);
    EXPECT_EQ(m.program_lfo_out[1], 0x37FF3u); // B: rate 27 gives x -13, integer part 3

    // About 39 / 65536 rad a step: a period near 2 pi x 65536 / 39 = 10558 steps, within +-0x7EFF and
    // close to the starting radius.
    int crossings = 0;
    std::int32_t peak = 0;
    std::int32_t previous = a.x;
    for (int i = 0; i < 4 * 10558; ++i) {
        step_program_lfos(*m.program_lfo_spec_ptr, m.program_lfos, m.program_lfo_out);
        ASSERT_LE(std::abs(a.x), 0x7EFF);
        ASSERT_EQ(m.program_lfo_out[0], 0x10000u | ((static_cast<std::uint32_t>(a.x) ^ 0x8000u) & 0xffffu));
        // Adds one for each change of sign, with 0 counted as positive.
        crossings += (previous < 0) != (a.x < 0);
        previous = a.x;
        peak = std::max(peak, std::abs(a.x));
    }
    // Four periods cross zero twice each. The count begins just past a crossing, so the last one
    // may fall on either side of the end.
    EXPECT_NEAR(crossings, 8, 1);
    // The start radius is 32256; a sine that shrank by more than about 4 % would fail here.
    EXPECT_GT(peak, 31000);
}

TEST(program_lfo, sine_steps_floor_their_products)
{
    // The state after many steps, from an exact evaluation of the two floored products and the limits.
    struct row {
        std::int32_t rate, amplitude;
        int steps;
        std::int32_t x, y;
    };
    // Flooring shows from the second step at rate 39: 39 x -19 = -741 shifts to -1, where
    // truncation would give 0. Such differences add up over thousands of steps, so the end states
    // must match exactly.
    for (row const& r : std::array<row, 3>{{
             {39, 0x7EFF, 5279, 1855, -30565},
             {39, 0x7EFF, 20000, 19024, 26453},
             {1020, 0x1EFF, 1000, -1025, -7540},
         }}) {
        program_lfo lfo{sine_lfo_step, sine_lfo_reset, r.rate, r.amplitude};
        lfo.reset_fn(lfo);
        for (int i = 0; i < r.steps; ++i)
            (void)lfo.step_fn(lfo);
        EXPECT_EQ(lfo.x, r.x) << r.rate << " after " << r.steps;
        EXPECT_EQ(lfo.y, r.y) << r.rate << " after " << r.steps;
    }
}

TEST(program_lfo, rates_follow_mod_rate_and_never_reach_zero)
{
    struct row {
        std::uint8_t program;
        float mod_rate;
        std::array<std::int32_t, 2> rates;
    };
    // The product is truncated, not rounded: 936 x 0.02 = 18.72 gives 18 for program 68.
    for (row const& r : std::array<row, 6>{{
             {50, 50.0f, {3, 3}},
             {50, 1.0f, {1, 1}}, // trunc(0.06) would stop the sweep
             {69, 1.0f, {20, 20}},
             {69, 100.0f, {2040, 2040}},
             {68, 1.0f, {18, 17}},
             {65, 75.0f, {222, 183}},
         }}) {
        program_lfo_members m;
        m.clear_and_load(r.program, r.mod_rate);
        EXPECT_EQ(m.rates(), r.rates) << int(r.program) << " at " << r.mod_rate;
    }

    // The setter rescales from the record's rates, not from the last scaled ones.
    program_lfo_members m;
    m.clear_and_load(69, 50.0f);
    m.rescale(1.0f);
    EXPECT_EQ(m.rates(), (std::array<std::int32_t, 2>{20, 20}));
    // Scaling the last rate, 20, would give 40 here instead of 2040.
    m.rescale(100.0f);
    EXPECT_EQ(m.rates(), (std::array<std::int32_t, 2>{2040, 2040}));
    EXPECT_EQ(m.program_lfo_base_rates, (std::array<std::int32_t, 2>{1020, 1020}));
}

TEST(program_lfo, a_program_without_a_record_leaves_the_generators_standing)
{
    program_lfo_members m;
    m.clear_and_load(55, 50.0f);
    ASSERT_NE(m.program_lfo_spec_ptr, nullptr);
    for (int i = 0; i < 100; ++i)
        step_program_lfos(*m.program_lfo_spec_ptr, m.program_lfos, m.program_lfo_out);
    // A copy by value, taken after 100 steps, to compare with once the next load has run.
    auto const standing = m.program_lfos;

    m.clear_and_load(10, 50.0f);
    EXPECT_EQ(m.program_lfo_spec_ptr, nullptr);
    EXPECT_EQ(m.program_lfo_out, (std::array<std::uint32_t, 2>{0, 0}));
    // Still the rates of program 55, since program 10 brings none of its own.
    EXPECT_EQ(m.program_lfo_base_rates, (std::array<std::int32_t, 2>{12, 12}));
    // With a null record this must change nothing; scaling the old base rates would turn 12 into
    // 24.
    m.rescale(100.0f);
    EXPECT_EQ(m.program_lfos[0].rate, standing[0].rate);
    EXPECT_EQ(m.program_lfos[1].position, standing[1].position);
}

TEST(program_lfo, records_are_found_by_program)
{
    // The nearest programs on either side of the range 50 to 69 catch a bound that is one off.
    EXPECT_EQ(program_lfo_spec_for(49), nullptr);
    EXPECT_EQ(program_lfo_spec_for(70), nullptr);
    EXPECT_EQ(program_lfo_spec_for(0), nullptr);
    for (std::uint8_t p = 50; p < 70; ++p) {
        program_lfo_spec const* s = program_lfo_spec_for(p);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->program, p);
        // Flanges sweep with triangles, choruses with sines.
        EXPECT_EQ(s->step_fn == &triangle_lfo_step, p < 60) << int(p);
    }
    // A sine restarts at its amplitude with the low byte cleared, a triangle at 0 rising.
    program_lfo_members m;
    m.clear_and_load(64, 50.0f);
    EXPECT_EQ(m.program_lfos[1].y, 0x3E00);
    m.clear_and_load(57, 50.0f);
    EXPECT_EQ(m.program_lfos[0].position, 0);
    EXPECT_EQ(m.program_lfos[0].rising, 1);
    // The full 16-bit range, which a signed 16-bit amplitude could not hold.
    EXPECT_EQ(m.program_lfos[0].amplitude, 0xFFFF);
}

} // namespace
} // namespace qelm::sarvek
