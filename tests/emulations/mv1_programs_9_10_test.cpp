// MV1 programs 9 and 10 on single device samples: the input low-pass that sets them apart, the diffuser
// that stores its limited sum and goes on with it, and their outputs. Hold reads at depth 0 read
// M[B - L(N)], so each tap is one word to set.

#include "emulations/mv1_program_rig.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qelm::sarvek {
namespace {

using int_rig = mv1_program_rig<std::int16_t>;
using float_rig = mv1_program_rig<float>;

TEST(mv1_programs_9_10, the_input_low_pass_keeps_a_half_or_three_quarters_of_its_older_word)
{
    // M[7484] <- i + j/2 with M[7484 - L(2)] = -3 and j = T(200, 0, 1 inv) = 10: -1 + 5 and -2 + 5.
    // At size 200 % L(2) is 2 and the low-pass reads two samples back.
    struct row {
        std::uint64_t size;
        std::int32_t older, j;
    };
    for (row const c : {row{0x8000, -1, -100}, row{0x10000, -2, -200}}) {
        int_rig nine, ten;
        for (int_rig* r : {&nine, &ten}) {
            r->size = c.size;
            r->at(7484 + c.older) = -3;
            r->at(c.j) = 10;
        }
        (void)nine.run<9>(0);
        (void)ten.run<10>(0);
        EXPECT_EQ(nine.at(7484), 4) << c.size;
        EXPECT_EQ(ten.at(7484), 3) << c.size;
    }
    float_rig f;
    f.at(7484 - 1) = -3.0f;
    f.at(-100) = 10.0f;
    (void)f.run<10>(0.0f);
    EXPECT_EQ(f.at(7484), 2.75f);
}

TEST(mv1_programs_9_10, the_third_diffuser_stores_its_limited_sum_and_goes_on_with_it)
{
    // p = T(734, -804) = -32768 and q = m = T(396, -404) = -32768: M[-404] = 20480 and the sum
    // 20480 + 32768 - 12800 = 40448 stores 32767; u = s + t/2 + 5 r/8 takes the limited r
    // (-32768 + 20479), and M[-2542] stores -u.
    int_rig r;
    r.at(-804 - 367) = -32768;
    r.at(-404 - 198) = -32768;
    (void)r.run<9>(0);
    EXPECT_EQ(r.at(-404), 20480);
    EXPECT_EQ(r.at(-804), 32767);
    EXPECT_EQ(r.at(-2542), 32768 - 20479);

    float_rig f;
    f.at(-804 - 367) = -32768.0f;
    f.at(-404 - 198) = -32768.0f;
    (void)f.run<9>(0.0f);
    EXPECT_EQ(f.at(-804), 40448.0f); // nothing limited
}

TEST(mv1_programs_9_10, the_outputs_quarter_each_read_and_program_10_reads_its_last_nearer)
{
    // L = a3/4 + a4/4 + a2/4 + a1/4 and R = b1/4 + b2/4 + b3/4 + b4/4; b4 is T(1606, -4124, 0) in
    // program 9 and T(1006, -4124, 0) in program 10.
    for (int program : {9, 10}) {
        int_rig r;
        r.at(-4124 - 123) = 7;   // a1 = T(246, -4124, 3 inv)
        r.at(-9228 - 987) = 7;   // a2 = T(1974, -9228, 2)
        r.at(13228 - 678) = 7;   // a3 = T(1356, 13228, 0)
        r.at(-404 - 142) = 7;    // a4 = T(284, -404, 0)
        r.at(-9228 - 342) = -9;  // b1 = T(684, -9228, 1 inv)
        r.at(13228 - 301) = -9;  // b2 = T(602, 13228, 3 inv)
        r.at(-804 - 620) = -9;   // b3 = T(1240, -804, 2)
        r.at(-4124 - 803) = 40;  // b4 of program 9
        r.at(-4124 - 503) = -40; // b4 of program 10
        auto const out = program == 9 ? r.run<9>(0) : r.run<10>(0);
        EXPECT_EQ(out.left, 4 * (7 / 4)) << program;
        EXPECT_EQ(out.right, 3 * (-9 / 4) + (program == 9 ? 10 : -10)) << program;
    }
}

} // namespace
} // namespace qelm::sarvek
