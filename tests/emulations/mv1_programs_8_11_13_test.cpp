// MV1 programs 8, 11 and 13 on single device samples: their section gains, where the integer network
// truncates, program 13's input low-pass, and how each program sums its outputs on either engine. Hold
// reads at depth 0 read M[B - L(N)], so each tap is one word to set.

#include "emulations/mv1_program_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace qelm::sarvek {
namespace {

using int_rig = mv1_program_rig<std::int16_t>;
using float_rig = mv1_program_rig<float>;

// The output reads' words at size 100 %: a1 to a4 for L, b1 to b4 for R.
struct output_words {
    int program;
    std::int32_t b1, b2, b3; // loop A's entry, loop A's and loop B's middle delays
};
constexpr std::array<output_words, 3> outputs{{{8, -1478, -3632, -8790}, {11, -1478, -3832, -9190}, {13, -1198, -2952, -7250}}};

template <class Rig>
void fill_outputs(Rig& r, output_words const& o, float a1, float a2, float a3, float a4, float right)
{
    r.at(o.b1 - 64) = a1;         // M[B1 - L(128)]
    r.at(o.b2 - 496) = a2;        // T(992, B2)
    r.at(-308 - 24) = a3;         // M[-308 - L(48)]
    r.at(o.b3 - 339) = a4;        // T(678, B3)
    r.at(o.b1 - 403) = right;     // T(806, B1)
    r.at(o.b2 - 167) = right;     // T(334, B2)
    r.at(o.b3 - 151) = right;     // T(302, B3)
    r.at(-308 - 357) = right;     // T(714, -308)
}

template <int Program, class Rig>
auto run(Rig& r)
{
    return r.template run<Program>(0);
}

template <class Rig>
auto run_numbered(Rig& r, int program)
{
    return program == 8 ? run<8>(r) : program == 11 ? run<11>(r) : run<13>(r);
}

TEST(mv1_programs_8_11_13, program_8_halves_its_outputs_twice_and_11_and_13_quarter_them)
{
    struct row {
        int program;
        std::int32_t from_3, from_minus_6;
    };
    for (row const c : {row{8, 2, -6}, row{11, 0, -4}, row{13, 0, -4}}) {
        auto const& o = *std::find_if(outputs.begin(), outputs.end(), [&](auto const& x) { return x.program == c.program; });
        int_rig r;
        fill_outputs(r, o, 3, 3, 3, 3, -6);
        auto const out = run_numbered(r, c.program);
        EXPECT_EQ(out.left, c.from_3) << c.program;
        EXPECT_EQ(out.right, c.from_minus_6) << c.program;
    }
}

TEST(mv1_programs_8_11_13, float_outputs_add_in_the_order_of_the_integer_forms)
{
    // 1 + 2^24 rounds back to 2^24: program 8 adds a2 + a1 first and ends at 1, programs 11 and 13 add
    // a4 + a2 first and end at 2; a quarter of each.
    float const big = 16777216.0f;
    for (auto const& o : outputs) {
        float_rig r;
        fill_outputs(r, o, big, 1.0f, -big, 1.0f, 0.5f);
        auto const out = run_numbered(r, o.program);
        EXPECT_EQ(out.left, o.program == 8 ? 0.25f : 0.5f) << o.program;
        EXPECT_EQ(out.right, 0.5f) << o.program;
    }
}

TEST(mv1_programs_8_11_13, the_loop_feed_truncates_where_it_is_written)
{
    // s = -27 (c4 + r/2 + 2 (r/8)) and z = s/16 + s/8 into both loop entries (here M[B6 - L(2)] and
    // M[B10 - L(2)] are 0). c4 = +-1 alone: s = -+27, z = -+4 (-1 + -3). c3 = -+24 alone: r = +-15
    // (-c3 - 5 (5 c3 / 8) / 8), so s = -+27 x 9 and z = -+45; r/2 + r/4 would give 10 and 49.
    struct row {
        std::int16_t c4, c3;
        std::int32_t r, z;
    };
    for (row const c : {row{1, 0, 0, -4}, row{-1, 0, 0, 4}, row{0, -24, 15, -45}, row{0, 24, -15, 45}}) {
        int_rig r;
        r.at(-308 - 183) = c.c4; // T(366, -308, 2), read as c2 and c4
        r.at(-126 - 89) = c.c3;  // T(178, -126, 1 inv), read as c1 and c3
        (void)run<8>(r);
        EXPECT_EQ(r.at(-308), c.r) << c.c4 << " " << c.c3;
        EXPECT_EQ(r.at(-1478), c.z) << c.c4 << " " << c.c3;  // M[B1]
        EXPECT_EQ(r.at(-6274), c.z) << c.c4 << " " << c.c3;  // M[B7]
    }
}

TEST(mv1_programs_8_11_13, each_program_has_its_section_gain)
{
    // The first section of loop A stores -(G(e1) + e2/2) with e1 = T(N1, B1, kC) alone set.
    struct row {
        int program;
        std::int32_t e1_word; // B1 - N1 / 2
        std::int32_t b4;
        std::int32_t from_8; // -G(8)
        float from_1;        // -G(1) on floats
    };
    for (row const c : {row{8, -1478 - 601, -2684, -4, -0.5f}, row{11, -1478 - 701, -2884, -5, -0.625f},
                        row{13, -1198 - 501, -2204, -6, -0.75f}}) {
        int_rig r;
        r.at(c.e1_word) = 8;
        (void)run_numbered(r, c.program);
        EXPECT_EQ(r.at(c.b4), c.from_8) << c.program;
        float_rig f;
        f.at(c.e1_word) = 1.0f;
        (void)run_numbered(f, c.program);
        EXPECT_EQ(f.at(c.b4), c.from_1) << c.program;
    }
}

TEST(mv1_programs_8_11_13, program_13_stores_its_input_low_pass_before_it_reads_the_older_word)
{
    int_rig r;
    r.at(-1) = 6;          // M[-L(2)]
    r.at(-9762 - 1) = 11;  // M[-9762 - L(2)]
    (void)run<13>(r);
    EXPECT_EQ(r.at(-9762), 5 + 3);
    EXPECT_EQ(r.at(-6), -(11 / 2));

    // Program 8 feeds the first diffuser from the input directly.
    int_rig direct;
    direct.at(-1) = 6;
    (void)run<8>(direct);
    EXPECT_EQ(direct.at(-6), -3);
}

} // namespace
} // namespace qelm::sarvek
