// MV1 programs 1 to 7 on single device samples: where the integer network truncates, what its switches
// change (the input low-pass, program 3's second sections, program 7's outputs) and how the float network
// differs. Hold reads at depth 0 read M[B - L(N)], so each tap is one word to set.

#include "emulations/mv1_program_rig.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qelm::sarvek {
namespace {

using int_rig = mv1_program_rig<std::int16_t>;
using float_rig = mv1_program_rig<float>;

TEST(mv1_small_rooms, the_first_diffuser_truncates_each_term)
{
    // M[-6] <- -(x/2 + 5 M[-6 - L(116)]/8) with x = M[-L(2)] = -1: -1/2 is 0, and 5 (-1)/8 is 0 too.
    for (std::int16_t older : {0, -1}) {
        int_rig r;
        r.at(-1) = -1;
        r.at(-6 - 58) = older;
        r.at(-6) = 77;
        (void)r.run<1>(0);
        EXPECT_EQ(r.at(-6), 0) << older;
    }
    float_rig f;
    f.at(-1) = -1.0f;
    f.at(-6 - 58) = -1.0f;
    (void)f.run<1>(0.0f);
    EXPECT_EQ(f.at(-6), 1.125f);
}

TEST(mv1_small_rooms, the_loop_feed_truncates_twice)
{
    // a = T2 + M[-308]/2 + 2 (M[-308]/8) with T2 = +-1 and M[-308] stored as 0 (5 (+-1)/8 truncates);
    // w = -27a/8 + -27a/16 enters both loops' entries.
    struct row {
        std::int16_t t2;
        std::int32_t w;
    };
    for (row const c : {row{1, -4}, row{-1, 4}}) {
        int_rig r;
        r.at(-308 - 113) = c.t2; // T(226, -308, 3 inv)
        (void)r.run<1>(0);
        EXPECT_EQ(r.at(-308), 0);
        EXPECT_EQ(r.at(-784), c.w);  // M[A0] <- M[D1 - L(2)] + w
        EXPECT_EQ(r.at(-2660), c.w); // M[C0] <- w + M[D2 - L(2)]
    }
    float_rig f;
    f.at(-308 - 113) = 1.0f;
    (void)f.run<1>(0.0f);
    EXPECT_EQ(f.at(-308), -0.625f);
    EXPECT_EQ(f.at(-784), -5.0625f * (1.0f + 0.75f * -0.625f));
}

TEST(mv1_small_rooms, program_3_forms_its_second_sections_from_quarters)
{
    // TA2 = TA3 = 100: program 3 stores 100/4 - 100/2 at M[A3], program 6 -(50 + 50).
    int_rig three, six;
    for (int_rig* r : {&three, &six}) {
        r->at(-2818 - 563) = 100; // TA2 = T(1126, -2818, 3 inv)
        r->at(-3948 - 434) = 100; // TA3 = T(868, -3948, 3 inv)
        r->at(-6336 - 597) = 100; // TC2 = T(1194, -6336, 3 inv)
        r->at(-7534 - 485) = 100; // TC3 = T(970, -7534, 3 inv)
    }
    (void)three.run<3>(0);
    (void)six.run<6>(0);
    EXPECT_EQ(three.at(-3948), -25);
    EXPECT_EQ(six.at(-3948), -100);
    EXPECT_EQ(three.at(-7534), -25);
    EXPECT_EQ(six.at(-7534), -100);
    // The damping words halve the section's result with the second read: (100 + t/2)/2 + 0.
    EXPECT_EQ(three.at(-8514), (100 + -25 / 2) / 2);
    EXPECT_EQ(six.at(-8514), (100 + -100 / 2) / 2);

    float_rig f3, f6;
    for (float_rig* r : {&f3, &f6}) {
        r->at(-2818 - 563) = 100.0f;
        r->at(-3948 - 434) = 100.0f;
    }
    (void)f3.run<3>(0.0f);
    (void)f6.run<6>(0.0f);
    EXPECT_EQ(f3.at(-3948), -25.0f);
    EXPECT_EQ(f6.at(-3948), -100.0f);
    EXPECT_EQ(f3.at(-8514), 0.5f * (100.0f - 0.5f * 25.0f));
    EXPECT_EQ(f6.at(-8514), 0.5f * (100.0f - 0.25f * 200.0f));
}

TEST(mv1_small_rooms, program_7_sums_quarters_on_the_integer_engine_only)
{
    // o1 to o4 = 3 (and o5 to o8 = -6): program 7 truncates each quarter, program 6 halves twice.
    auto const fill = [](auto& r) {
        r.at(-1144 - 64) = 3;   // o1 = M[A0 - L(128)]
        r.at(-2818 - 396) = 3;  // o2 = T(792, -2818, k)
        r.at(-4820 - 339) = 3;  // o3 = T(678, -4820, k)
        r.at(-6336 - 179) = 3;  // o4 = T(358, -6336, k)
        r.at(-1144 - 303) = -6; // o5 = T(606, -1144, k)
        r.at(-2818 - 167) = -6; // o6 = T(334, -2818, k)
        r.at(-4820 - 151) = -6; // o7 = T(302, -4820, k)
        r.at(-6336 - 512) = -6; // o8 = T(1024, -6336, k)
    };
    int_rig six, seven;
    fill(six);
    fill(seven);
    auto const l6 = six.run<6>(0);
    auto const l7 = seven.run<7>(0);
    EXPECT_EQ(l6.left, 2);
    EXPECT_EQ(l7.left, 0);
    EXPECT_EQ(l6.right, -6);
    EXPECT_EQ(l7.right, -4);

    float_rig f6, f7;
    fill(f6);
    fill(f7);
    auto const g6 = f6.run<6>(0.0f);
    auto const g7 = f7.run<7>(0.0f);
    EXPECT_EQ(g6.left, 3.0f);
    EXPECT_EQ(g7.left, 3.0f);
    EXPECT_EQ(g7.right, -6.0f);
}

TEST(mv1_small_rooms, the_input_low_pass_averages_and_feeds_its_older_word)
{
    // Program 2: M[-4548] <- M[-L(2)]/2 + M[-4548 - L(2)]/2 = 1 + 2, and the first diffuser takes the
    // low-pass word as it was: -(4/2 + 0).
    int_rig r;
    r.at(-1) = 2;
    r.at(-4548 - 1) = 4;
    (void)r.run<2>(0);
    EXPECT_EQ(r.at(-4548), 3);
    EXPECT_EQ(r.at(-6), -2);

    // Each half truncates: -3/2 + -3/2 is -2, not -3.
    int_rig odd;
    odd.at(-1) = -3;
    odd.at(-7376 - 1) = -3;
    (void)odd.run<5>(0);
    EXPECT_EQ(odd.at(-7376), -2);

    float_rig f;
    f.at(-1) = -3.0f;
    f.at(-8508 - 1) = 2.0f;
    (void)f.run<7>(0.0f);
    EXPECT_EQ(f.at(-8508), -0.5f);
    EXPECT_EQ(f.at(-6), -1.0f);
}

TEST(mv1_small_rooms, stores_limit_while_the_values_they_came_from_stay_whole)
{
    // M[D1 - L(2)] = 32767 and w = -27 (-1000)/8 + -27 (-1000)/16 = 3375 + 1687: M[A0] holds 32767,
    // while loop C adds the same unlimited w to its own damping word.
    int_rig r;
    r.at(-308 - 113) = -1000; // T2 = a - M[-308] terms; M[-308] = -(5 (-1000)/8) = 625
    r.at(-4554 - 1) = 32767;
    r.at(-4560 - 1) = 100;
    (void)r.run<1>(0);
    EXPECT_EQ(r.at(-308), 625);
    std::int32_t const a = -1000 + 625 / 2 + 2 * (625 / 8);
    std::int32_t const w = -27 * a / 8 + -27 * a / 16;
    EXPECT_EQ(r.at(-784), 32767);
    EXPECT_EQ(r.at(-2660), w + 100);
    // The input is stored limited on the integer engine and whole on the float engine.
    (void)r.run<1>(50000);
    EXPECT_EQ(r.at(0), 32767);
    float_rig f;
    (void)f.run<1>(50000.0f);
    EXPECT_EQ(f.at(0), 50000.0f);
}

TEST(mv1_small_rooms, the_float_diffusers_follow_their_own_grouping)
{
    // Program 4 with one word on each of the diffusers' taps; the float network groups
    // M[-126] <- -(0.625 (T1 + M[-6]) + M[-6 - L(116)]) and M[-308] <- -(T1 + 0.625 (T2 + M[-126])).
    float_rig f;
    float const x = 0.3f, d = 0.7f, t1 = 1.1f, t2 = -0.9f;
    f.at(-1) = x;
    f.at(-6 - 58) = d;
    f.at(-126 - 89) = t1;  // T(178, -126, 1 inv)
    f.at(-308 - 103) = t2; // T(206, -308, 3 inv)
    (void)f.run<4>(0.0f);
    float const m6 = -(0.5f * x + 0.625f * d);
    float const m126 = -(0.625f * (t1 + m6) + d);
    float const m308 = -(t1 + 0.625f * (t2 + m126));
    EXPECT_EQ(f.at(-6), m6);
    EXPECT_EQ(f.at(-126), m126);
    EXPECT_EQ(f.at(-308), m308);
    EXPECT_EQ(f.at(-784), -5.0625f * (t2 + 0.75f * m308));
}

} // namespace
} // namespace qelm::sarvek
