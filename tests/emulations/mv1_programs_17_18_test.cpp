// MV1 programs 17 and 18 on single device samples: program 17's input low-pass against program 18's
// direct feed, the diffuser that stores its limited sum and feeds the loops with it, and the outputs'
// quarters. Hold reads at depth 0 read M[B - L(N)], so each tap is one word to set.

#include "emulations/mv1_program_rig.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qelm::sarvek {
namespace {

using int_rig = mv1_program_rig<std::int16_t>;
using float_rig = mv1_program_rig<float>;

TEST(mv1_programs_17_18, program_17_feeds_the_first_diffuser_through_its_low_pass)
{
    // i = T(200, 0, 1 inv) = 6 and the low-pass's older word 10: program 17 stores 5 + 3 and feeds
    // -(10/2); program 18 feeds -(6/2) and writes no low-pass word.
    int_rig seventeen, eighteen;
    for (int_rig* r : {&seventeen, &eighteen}) {
        r->at(-100) = 6;
        r->at(12418 - 1) = 10;
    }
    (void)seventeen.run<17>(0);
    (void)eighteen.run<18>(0);
    EXPECT_EQ(seventeen.at(12418), 8);
    EXPECT_EQ(seventeen.at(-204), -5);
    EXPECT_EQ(eighteen.at(12418), 0);
    EXPECT_EQ(eighteen.at(-204), -3);

    float_rig f;
    f.at(-100) = 6.0f;
    f.at(12418 - 1) = 1.0f;
    f.at(-204 - 78) = 8.0f; // j = T(156, -204, 1 inv)
    (void)f.run<17>(0.0f);
    EXPECT_EQ(f.at(12418), 3.5f);
    EXPECT_EQ(f.at(-204), -5.0f - 0.5f);
}

TEST(mv1_programs_17_18, the_third_diffuser_feeds_the_loops_with_its_limited_word)
{
    // n = r = T(734, -662) = -32768 and p = k = T(294, -364) = -32768: M[-364] = 20480 and the sum
    // 20480 + 32768 - 12800 stores 32767; x1 = 135 q/64 + 27 r/8 takes 32767 (one truncation of the
    // product's quotient) and enters both loop entries with their low-pass words.
    int_rig r;
    r.at(-662 - 367) = -32768;
    r.at(-364 - 147) = -32768;
    r.at(12412 - 1) = 32767;
    r.at(12406 - 1) = 20000;
    (void)r.run<17>(0);
    std::int32_t const x1 = 135 * 32767 / 64 + 27 * -32768 / 8;
    EXPECT_EQ(r.at(-364), 20480);
    EXPECT_EQ(r.at(-662), 32767);
    EXPECT_EQ(r.at(-2600), x1 + 32767);
    EXPECT_EQ(r.at(-11418), x1 + 20000);

    float_rig f;
    f.at(-662 - 367) = -32768.0f;
    f.at(-364 - 147) = -32768.0f;
    (void)f.run<18>(0.0f);
    EXPECT_EQ(f.at(-662), 40448.0f);
    EXPECT_EQ(f.at(-2600), 135.0f * 40448.0f * 0.015625f + 27.0f * -32768.0f * 0.125f);
}

TEST(mv1_programs_17_18, outputs_sum_quarters_and_floats_add_in_the_written_order)
{
    // L = a2/4 + a1/4 + a3/4 + a4/4 from a1 = M[-2600 - L(24)], a2 = T(1974, -6294), a3 = T(1956,
    // -11418), a4 = T(1490, -16006).
    auto const fill = [](auto& r, float a1, float a2, float a3, float a4) {
        r.at(-2600 - 12) = a1;
        r.at(-6294 - 987) = a2;
        r.at(-11418 - 978) = a3;
        r.at(-16006 - 745) = a4;
    };
    int_rig r;
    fill(r, -6, -6, -6, -6);
    EXPECT_EQ(r.run<17>(0).left, -4);
    // (((a2 + a1) + a3) + a4) / 4, where 1 + 2^24 rounds back to 2^24.
    float_rig f;
    fill(f, 16777216.0f, 1.0f, -16777216.0f, 1.0f);
    EXPECT_EQ(f.run<18>(0.0f).left, 0.25f);
}

} // namespace
} // namespace qelm::sarvek
