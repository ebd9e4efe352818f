// MV1 programs 14, 15 and 16 on single device samples: the input smoother (and program 15 without it),
// the diffuser that stores its limited sum, the unlimited values the loops take, each program's loop and
// output gains, and the float network's grouping. Hold reads at depth 0 read M[B - L(N)], so each tap is
// one word to set.

#include "emulations/mv1_program_rig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qelm::sarvek {
namespace {

using int_rig = mv1_program_rig<std::int16_t>;
using float_rig = mv1_program_rig<float>;

template <class Rig>
auto run_numbered(Rig& r, int program, typename Rig::value in = 0)
{
    return program == 14 ? r.template run<14>(in) : program == 15 ? r.template run<15>(in) : r.template run<16>(in);
}

struct loop_words {
    int program;
    std::int32_t a0, a1, a2, a3;
    std::uint32_t na1, na3;
};
constexpr loop_words loops[] = {
    {14, -4296, -6706, -9000, -12142, 2290, 2678},
    {15, -5058, -7468, -10162, -13304, 2690, 3578},
    {16, -4520, -6930, -9624, -12766, 2690, 3578},
};

TEST(mv1_programs_14_15_16, the_input_smoother_halves_each_term_and_feeds_the_first_stage)
{
    // M[P] <- M[P - L(2)]/2 + T(200, 0, 1 inv)/2, each half truncated: -3 and -3 give -1 + -1. The first
    // stage then takes -(5x/8) - i/2 with x = T(196, -204) = -3: program 14 the smoother's older word,
    // program 16 the word just stored.
    struct row {
        int program;
        std::int32_t p;
        std::int16_t older;
        std::int32_t smoothed, first_stage;
    };
    for (row const c : {row{14, 7672, -3, -2, 1 - (-3 / 2)}, row{14, 7672, -5, -3, 1 - (-5 / 2)},
                        row{16, 3888, -5, -3, 1 - (-3 / 2)}}) {
        int_rig r;
        r.at(c.p - 1) = c.older;
        r.at(-100) = -3;       // T(200, 0, 1 inv)
        r.at(-204 - 98) = -3;  // T(196, -204)
        (void)run_numbered(r, c.program);
        EXPECT_EQ(r.at(c.p), c.smoothed) << c.program << " " << c.older;
        EXPECT_EQ(r.at(-204), c.first_stage) << c.program << " " << c.older;
    }
    // Program 15 reads the input through the tap in the first stage itself: -(5 (-3)/8) - (-3)/2.
    int_rig r;
    r.at(-100) = -3;
    r.at(-204 - 98) = -3;
    (void)r.run<15>(0);
    EXPECT_EQ(r.at(-204), 1 - (-3 / 2));

    float_rig f;
    f.at(7672 - 1) = -3.0f;
    f.at(-100) = -2.0f;
    (void)f.run<14>(0.0f);
    EXPECT_EQ(f.at(7672), -2.5f);
}

TEST(mv1_programs_14_15_16, the_third_stage_stores_its_limited_sum_and_the_loops_take_u_whole)
{
    // d2 = T(396, -404) = -32768 gives M[-404] = 20480; d3 = T(734, -804) = -32768 then makes the sum
    // 32768 + 20480 - 12800 = 40448: M[-804] holds 32767 and u = d3 + (d4/2 + 5 (32767)/8) adds 20479.
    int_rig limited;
    limited.at(-404 - 198) = -32768;
    limited.at(-804 - 367) = -32768;
    (void)limited.run<14>(0);
    EXPECT_EQ(limited.at(-404), 20480);
    EXPECT_EQ(limited.at(-804), 32767);
    EXPECT_EQ(limited.at(-2542), -(-32768 + 20479));

    // d3 = 32767 and d4 = T(1750, -2542) = 32767: z = 32768 - 20479 - 12800, u = 32767 + 16383 + 5z/8 is
    // beyond 16 bits; M[-2542] holds -32768 while y = -27u/16 + 27 v/8 takes u whole into M[A0].
    int_rig whole;
    whole.at(-404 - 198) = -32768;
    whole.at(-804 - 367) = 32767;
    whole.at(-2542 - 875) = 32767;
    (void)whole.run<14>(0);
    std::int32_t const z = 32768 - 5 * 32767 / 8 - 12800;
    std::int32_t const u = 32767 + (32767 / 2 + 5 * z / 8);
    EXPECT_EQ(whole.at(-804), z);
    EXPECT_EQ(whole.at(-2542), -32768);
    EXPECT_EQ(whole.at(-4296), -27 * u / 16 + 27 * 32767 / 8);
}

TEST(mv1_programs_14_15_16, each_program_has_its_loop_gains)
{
    // First stage E(t, w) into M[A1] and second stage -Q(t, w) into M[A3], with t = w = 4 (1 on floats).
    struct row {
        int program;
        std::int32_t e, minus_q;
        float e_float, minus_q_float;
    };
    row const rows[] = {{14, -4, -4, -1.0f, -1.0f}, {15, -6, -1, -1.5f, -0.25f}, {16, -5, -4, -1.25f, -1.0f}};
    for (std::size_t n = 0; n < 3; ++n) {
        row const& c = rows[n];
        loop_words const& l = loops[n];
        auto const fill = [&](auto& r, float v) {
            r.at(l.a0 - 1203) = v;                                // t = T(2406, A0)
            r.at(l.a1 - static_cast<std::int32_t>(l.na1 / 2)) = v; // w = T(NA1, A1)
            r.at(l.a2 - 1569) = v;                                // t = T(3138, A2)
            r.at(l.a3 - static_cast<std::int32_t>(l.na3 / 2)) = v; // w = T(NA3, A3)
        };
        int_rig r;
        fill(r, 4.0f);
        (void)run_numbered(r, c.program);
        EXPECT_EQ(r.at(l.a1), c.e) << c.program;
        EXPECT_EQ(r.at(l.a3), c.minus_q) << c.program;
        float_rig f;
        fill(f, 1.0f);
        (void)run_numbered(f, c.program);
        EXPECT_EQ(f.at(l.a1), c.e_float) << c.program;
        EXPECT_EQ(f.at(l.a3), c.minus_q_float) << c.program;
    }
}

TEST(mv1_programs_14_15_16, outputs_halve_twice_in_program_14_and_quarter_in_15_and_16)
{
    // o1 = T(246, A0), o2 = T(1974, A2), o3 = T(1356, C2), o4 = T(284, -404); L from four 3s.
    struct row {
        int program;
        std::int32_t a0, a2, c2;
        std::int32_t left;
    };
    for (row const c : {row{14, -4296, -9000, 13816, 2}, row{15, -5058, -10162, 10894, 0}, row{16, -4520, -9624, 11432, 0}}) {
        auto const fill = [&](auto& r, float o1, float o2, float o3, float o4) {
            r.at(c.a0 - 123) = o1;
            r.at(c.a2 - 987) = o2;
            r.at(c.c2 - 678) = o3;
            r.at(-404 - 142) = o4;
        };
        int_rig r;
        fill(r, 3, 3, 3, 3);
        EXPECT_EQ(run_numbered(r, c.program).left, c.left) << c.program;
        // Floats: ((o3 + o4) + (o2 + o1)) / 4, where 2^24 + 1 rounds back to 2^24.
        float_rig f;
        fill(f, 1.0f, -16777216.0f, 16777216.0f, 1.0f);
        EXPECT_EQ(run_numbered(f, c.program).left, 0.25f) << c.program;
    }
}

TEST(mv1_programs_14_15_16, the_first_sample_after_a_clear_stores_only_the_input)
{
    for (int program : {14, 15, 16}) {
        int_rig r;
        auto const out = run_numbered(r, program, 1000);
        EXPECT_EQ(out.left, 0) << program;
        EXPECT_EQ(out.right, 0) << program;
        std::vector<std::int16_t> expected(delay_words);
        expected[word_index(r.write_pos, 0)] = 1000;
        EXPECT_EQ(r.memory, expected) << program;

        float_rig f;
        auto const fout = run_numbered(f, program, 1000.0f);
        EXPECT_EQ(fout.left, 0.0f) << program;
        EXPECT_EQ(fout.right, 0.0f) << program;
    }
}

} // namespace
} // namespace qelm::sarvek
