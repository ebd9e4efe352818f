// MV2's delays 70 to 89, regenerated delays 97 to 99 and the ambient, pan, thickener and stereo programs
// 90, 91 and 94 to 96 on 16-bit memory held word for word to their listings, written out below row by
// row rather than read from the generator's listings: noise through the plug-in's runner and, beside it,
// through the same frame with the rows in the program's place (int16_listing_steps.h). The generated
// bodies and the generator's check read one listing; a row changed there changes both, and only rows of
// their own part from it.

#include "emulations/mv2/int16_listing_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using namespace mv2_int16_steps;

// One row of the two tables below. The program number goes to expect_listing, while n reaches the
// row functions, so a wrong pairing would hold a program to another program's delay.
struct delay {
    int program;
    // Passed unchanged to the m.T calls of the row functions. The figures are all even and rise
    // through each table; 11718 serves both program 79 and program 97.
    std::uint32_t n;
};

// Programs 70 to 89: one tap of the input line, read twice.
constexpr std::array<delay, 20> delays{{{70, 2344},  {71, 3516},  {72, 4688},  {73, 7032},  {74, 9376},
                                        {75, 9844},  {76, 10312}, {77, 10782}, {78, 11250}, {79, 11718},
                                        {80, 12188}, {81, 12656}, {82, 13126}, {83, 13594}, {84, 14062},
                                        {85, 15000}, {86, 15938}, {87, 18282}, {88, 23438}, {89, 28126}}};

// The auto parameter makes this a template, so the same rows run on whatever memory type the
// caller supplies, provided it offers the calls used here. The trailing numbers count the
// listing's rows, and the statements stand in that order.
outputs delay_70_to_89(delay const& p, auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    // The same call is made twice, once per output, because the listing has two rows for it.
    // Folding s2 into s1 would drop a row from the sequence being compared.
    std::int32_t const s1 = m.T(0, p.n, not1);                                   // 2
    std::int32_t const s2 = m.T(0, p.n, not1);                                   // 3
    // The outputs are crossed against the calls: left takes the later value, s2, and right the
    // earlier one, s1.
    out.left = s2;                                                               // 4
    out.right = s1;                                                              // 5
    return out;
}

// Programs 97 to 99: the input of L(4) samples before into a loop fed back at half.
constexpr std::array<delay, 3> regenerated{{{97, 11718}, {98, 17578}, {99, 23436}}};

outputs regenerated_97_to_99(delay const& p, auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    // This call is made three times with the same arguments, as s1, s2 and s4, and all three come
    // before the m.W at 32760 in row 6. s1 and s2 go to the outputs, s4 to the feedback.
    std::int32_t const s1 = m.T(32760, p.n, not3);                               // 2
    std::int32_t const s2 = m.T(32760, p.n, not3);                               // 3
    std::int32_t const s3 = m.R(0, 4);                                           // 4
    std::int32_t const s4 = m.T(32760, p.n, not3);                               // 5
    // Only the fed-back part is halved, and the division drops the fraction towards zero: with s3
    // = 100 and s4 = -51, s4 / 2 is -25 and the sum is 75. A right shift would give -26 and so 74.
    m.W(32760, s3 + s4 / 2);                                                     // 6
    // The outputs are negated, but the sum in row 6 is formed from the unnegated s4, so the sign
    // change does not enter the loop.
    out.left = -s2;                                                              // 7
    out.right = -s1;                                                             // 8
    return out;
}

// Two separate chains of three stages: rows 2 to 13 lead to the left output and rows 14 to 26 to
// the right. The second uses no value of the first and makes its own calls at 0 again. A stage
// forms a new value from what comes in and half of an older value, then passes on half the new
// value plus the whole older one, with the sign turned.
outputs ambient_90(auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    std::int32_t const s1 = m.T(0, 31410, k2);                                   // 2
    std::int32_t const s2 = m.T(0, 15706, not1);                                 // 3
    std::int32_t const s3 = m.R(660, 82);                                        // 4
    // Each term is halved by itself before the sum, so the lost fractions do not add up: 3 / 2 + 3
    // / 2 is 2, where (3 + 3) / 2 would be 3. With s3 = 8, s1 = 4 and s2 = 10, s4 is -4 - (2 + 10)
    // = -16.
    std::int32_t const s4 = -(s3 / 2) - (s1 / 2 + s2);                           // 5
    m.W(660, s4);                                                                // 6
    std::int32_t const s5 = m.T(574, 390, not3);                                 // 7
    // The older value s3 is used whole here, after its half went into s4. Carrying on from s4 =
    // -16 and s3 = 8 with s5 = 6, s6 is -(-8 + 8 + 3) = -3.
    std::int32_t const s6 = -(s4 / 2 + s3 + s5 / 2);                             // 8
    m.W(574, s6);                                                                // 9
    // Repeats the call of row 7, now after the m.W at 574. s5 belongs to the value being formed
    // and s7 to the one passed on, so neither can stand in for the other without changing the
    // rows.
    std::int32_t const s7 = m.T(574, 390, not3);                                 // 10
    std::int32_t const s8 = m.R(180, 126);                                       // 11
    std::int32_t const s9 = -(s8 / 2) - (s7 + s6 / 2);                           // 12
    m.W(180, s9);                                                                // 13
    std::int32_t const s10 = m.T(0, 31410, k2);                                  // 14
    std::int32_t const s11 = m.T(0, 15706, not1);                                // 15
    std::int32_t const s12 = m.R(1354, 98);                                      // 16
    std::int32_t const s13 = -(s12 / 2) - (s10 / 2 + s11);                       // 17
    m.W(1354, s13);                                                              // 18
    std::int32_t const s14 = m.T(1252, 228, not1);                               // 19
    std::int32_t const s15 = -(s13 / 2 + s12 + s14 / 2);                         // 20
    m.W(1252, s15);                                                              // 21
    std::int32_t const s16 = m.T(1252, 228, not1);                               // 22
    std::int32_t const s17 = m.T(1020, 356, not3);                               // 23
    std::int32_t const s18 = -(s15 / 2 + s16 + s17 / 2);                         // 24
    m.W(1020, s18);                                                              // 25
    std::int32_t const s19 = m.T(1020, 356, not3);                               // 26
    // The last stage of each chain has no further m.W to feed: its passed-on value, half the new
    // plus the whole older one, goes straight to the output with the sign turned.
    out.left = -(s9 / 2 + s8);                                                   // 27
    out.right = -(s18 / 2 + s19);                                                // 28
    return out;
}

// The second arguments 10920, 21838 and 32756 lie 10918 apart. The first goes to the left, the
// second to the right, and the longest goes at half level to both.
outputs pan_91(auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    std::int32_t const s1 = m.T(0, 10920, not1);                                 // 2
    std::int32_t const s2 = m.T(0, 32756, k0);                                   // 3
    std::int32_t const s3 = m.T(0, 21838, k2);                                   // 4
    // The product has to come before the division, since 21 / 32 in whole numbers is 0. With s1 =
    // 100 and s2 = 50 the sum is 125, times 21 is 2625, and 2625 / 32 leaves 82, so left is -82.
    out.left = -((s1 + s2 / 2) * 21 / 32);                                       // 5
    // Same call as row 3, placed between the two outputs as its own row; s2 serves the left and s4
    // the right.
    std::int32_t const s4 = m.T(0, 32756, k0);                                   // 6
    out.right = -((s3 + s4 / 2) * 21 / 32);                                      // 7
    return out;
}

// One chain feeding both outputs, closed into a loop at 10: row 22 hands over the end of the chain
// there, and row 2 of the next sample takes it up at half level.
outputs thickener_94(auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    // C++ leaves open in which order the three m.R calls of this sum run. The m.T calls, here and
    // in the other programs, stand one to a statement, which fixes their order; keep them apart
    // when editing.
    std::int32_t const s1 = m.R(0, 2) + m.R(10, 2) / 2 + m.R(32762, 68) / 2;     // 2
    m.W(32762, -s1);                                                             // 3
    // s1 keeps its positive sign although row 3 hands over -s1, so s1 / 2 is added here where
    // later stages subtract their half. With s1 = 20, 12 from 32690 and 6 from 32762, s2 is -6 +
    // (10 - 6) = -2.
    std::int32_t const s2 = -(m.R(32690, 90) / 2) + (s1 / 2 - m.R(32762, 68));   // 4
    m.W(32690, s2);                                                              // 5
    std::int32_t const s3 = m.T(32596, 134, k0);                                 // 6
    std::int32_t const s4 = -(s2 / 2 + m.R(32690, 90) + s3 / 2);                 // 7
    m.W(32596, s4);                                                              // 8
    std::int32_t const s5 = m.T(32596, 134, k0);                                 // 9
    std::int32_t const s6 = m.T(32458, 178, k2);                                 // 10
    std::int32_t const s7 = -(s4 / 2 + s5 + s6 / 2);                             // 11
    m.W(32458, s7);                                                              // 12
    std::int32_t const s8 = m.T(32458, 178, k2);                                 // 13
    std::int32_t const s9 = m.T(32276, 202, k0);                                 // 14
    std::int32_t const s10 = -(s7 / 2 + s8 + s9 / 2);                            // 15
    m.W(32276, s10);                                                             // 16
    std::int32_t const s11 = m.T(32276, 202, k0);                                // 17
    std::int32_t const s12 = m.T(32070, 240, not1);                              // 18
    std::int32_t const s13 = -(s10 / 2 + s11 + s12 / 2);                         // 19
    m.W(32070, s13);                                                             // 20
    // Unlike the stages before it, this sum is not negated. With s13 = -9 and 30 from the call,
    // s14 is 30 - 4 = 26.
    std::int32_t const s14 = m.T(32070, 240, not1) + s13 / 2;                    // 21
    m.W(10, s14);                                                                // 22
    // Only the left output passes through m.sat; the right output and the m.W at 10 take s14 as it
    // stands.
    out.left = m.sat(s14);                                                       // 23
    out.right = -s14;                                                            // 24
    return out;
}

// The 300 call comes first but supplies the right output, and the 600 call supplies the left. The
// calls follow the row order, not the order of the outputs.
outputs stereo_95(auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    std::int32_t const s1 = m.T(0, 300, not1);                                   // 2
    std::int32_t const s2 = m.T(0, 600, k2);                                     // 3
    out.left = s2;                                                               // 4
    out.right = s1;                                                              // 5
    return out;
}

// Two chains of nine stages start from the same s1. Rows 5 to 31 end in the m.W at 28528 and rows
// 32 to 60 in the one at 28522. The outputs use neither result directly but the values s2 and s3
// fetched from those two places beforehand.
outputs stereo_wide_96(auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    std::int32_t const s1 = m.R(0, 6);                                           // 2
    // Rows 3 and 4 have to stay ahead of rows 31 and 60, which hand new values to the same two
    // places.
    std::int32_t const s2 = m.R(28528, 2);                                       // 3
    std::int32_t const s3 = m.R(28522, 2);                                       // 4
    // Multiplied first, then divided: s1 = 5 gives 15 / 2 = 7, and -5 gives -7. Written as s1 * (3
    // / 2) it would stay 5.
    std::int32_t const s4 = -(m.R(32178, 30) / 2 + s1 * 3 / 2);                  // 5
    m.W(32178, s4);                                                              // 6
    std::int32_t const s5 = -(m.R(32144, 44) / 2) - (s4 / 2 + m.R(32178, 30));   // 7
    m.W(32144, s5);                                                              // 8
    std::int32_t const s6 = -(m.R(32096, 58) / 2) - (s5 / 2 + m.R(32144, 44));   // 9
    m.W(32096, s6);                                                              // 10
    std::int32_t const s7 = -(m.R(32034, 90) / 2) - (s6 / 2 + m.R(32096, 58));   // 11
    m.W(32034, s7);                                                              // 12
    std::int32_t const s8 = -(m.R(31940, 122) / 2) - (s7 / 2 + m.R(32034, 90));  // 13
    m.W(31940, s8);                                                              // 14
    std::int32_t const s9 = m.T(29994, 210, k2);                                 // 15
    // From this stage on the chain uses m.T. The older value is fetched once before the stage's
    // m.W, for the half term, and once after it, for the whole term in the next stage.
    std::int32_t const s10 = -(s8 / 2 + s9 / 2 + m.R(31940, 122));               // 16
    m.W(29994, s10);                                                             // 17
    std::int32_t const s11 = m.T(29994, 210, k2);                                // 18
    std::int32_t const s12 = m.T(29780, 298, k0);                                // 19
    // With s10 = -20, s11 = 30 and s12 = 9 this is -(-10 + 30 + 4) = -24; the odd 9 loses its half
    // before the sum.
    std::int32_t const s13 = -(s10 / 2 + s11 + s12 / 2);                         // 20
    m.W(29780, s13);                                                             // 21
    std::int32_t const s14 = m.T(29780, 298, k0);                                // 22
    std::int32_t const s15 = m.T(29478, 426, k2);                                // 23
    std::int32_t const s16 = -(s13 / 2 + s14 + s15 / 2);                         // 24
    m.W(29478, s16);                                                             // 25
    std::int32_t const s17 = m.T(29478, 426, k2);                                // 26
    std::int32_t const s18 = m.T(29048, 516, k0);                                // 27
    std::int32_t const s19 = -(s16 / 2 + s17 + s18 / 2);                         // 28
    m.W(29048, s19);                                                             // 29
    std::int32_t const s20 = m.T(29048, 516, k0);                                // 30
    m.W(28528, -(s19 / 2 + s20));                                                // 31
    // The second chain starts afresh from s1 with the same factor as row 5 and takes nothing from
    // s4 to s20.
    std::int32_t const s21 = -(m.R(30420, 34) / 2 + s1 * 3 / 2);                 // 32
    m.W(30420, s21);                                                             // 33
    std::int32_t const s22 = -(m.R(30382, 50) / 2) - (s21 / 2 + m.R(30420, 34)); // 34
    m.W(30382, s22);                                                             // 35
    std::int32_t const s23 = -(m.R(30328, 70) / 2) - (s22 / 2 + m.R(30382, 50)); // 36
    m.W(30328, s23);                                                             // 37
    std::int32_t const s24 = -(m.R(30254, 104) / 2) - (s23 / 2 + m.R(30328, 70)); // 38
    m.W(30254, s24);                                                             // 39
    std::int32_t const s25 = m.T(30146, 148, k0);                                // 40
    std::int32_t const s26 = -(s24 / 2 + m.R(30254, 104) + s25 / 2);             // 41
    m.W(30146, s26);                                                             // 42
    std::int32_t const s27 = m.T(30146, 148, k0);                                // 43
    std::int32_t const s28 = m.T(31814, 176, k0);                                // 44
    std::int32_t const s29 = -(s26 / 2 + s27 + s28 / 2);                         // 45
    m.W(31814, s29);                                                             // 46
    std::int32_t const s30 = m.T(31814, 176, k0);                                // 47
    std::int32_t const s31 = m.T(31634, 246, k2);                                // 48
    std::int32_t const s32 = -(s29 / 2 + s30 + s31 / 2);                         // 49
    m.W(31634, s32);                                                             // 50
    std::int32_t const s33 = m.T(31634, 246, k2);                                // 51
    std::int32_t const s34 = m.T(31384, 348, k0);                                // 52
    std::int32_t const s35 = -(s32 / 2 + s33 + s34 / 2);                         // 53
    m.W(31384, s35);                                                             // 54
    std::int32_t const s36 = m.T(31384, 348, k0);                                // 55
    std::int32_t const s37 = m.T(31032, 608, k2);                                // 56
    std::int32_t const s38 = -(s35 / 2 + s36 + s37 / 2);                         // 57
    m.W(31032, s38);                                                             // 58
    std::int32_t const s39 = m.T(31032, 608, k2);                                // 59
    m.W(28522, -(s38 / 2 + s39));                                                // 60
    // A quarter of one chain is set against the whole of the other, mirrored between the sides.
    // With s2 = 40 and s3 = 100, left is 10 - 100 = -90 and right is 25 - 40 = -15.
    out.left = s2 / 4 - s3;                                                      // 61
    out.right = s3 / 4 - s2;                                                     // 62
    return out;
}

TEST(mv2_int16_delays_stereo_reference, delays_70_to_89_and_97_to_99_run_word_for_word_as_their_rows)
{
    // The array size is fixed at 20. Removing a table row without lowering it would still compile
    // and leave a zero entry, which this loop would run as program 0 with n = 0.
    for (auto const& p : delays)
        expect_listing(p.program, [&p](auto const& m, std::int32_t in) { return delay_70_to_89(p, m, in); }, long_delay_runs);
    for (auto const& p : regenerated)
        expect_listing(p.program, [&p](auto const& m, std::int32_t in) { return regenerated_97_to_99(p, m, in); },
                       long_delay_runs);
}

TEST(mv2_int16_delays_stereo_reference, ambient_pan_thickener_and_stereo_programs_run_word_for_word_as_their_rows)
{
    expect_listing(90, [](auto const& m, std::int32_t in) { return ambient_90(m, in); }, long_delay_runs);
    expect_listing(91, [](auto const& m, std::int32_t in) { return pan_91(m, in); }, long_delay_runs);
    // These last three leave out long_delay_runs and take the default. Their second arguments to
    // m.R and m.T go no higher than 608, whereas the programs given it reach from 2344 up to
    // 32756.
    expect_listing(94, [](auto const& m, std::int32_t in) { return thickener_94(m, in); });
    expect_listing(95, [](auto const& m, std::int32_t in) { return stereo_95(m, in); });
    expect_listing(96, [](auto const& m, std::int32_t in) { return stereo_wide_96(m, in); });
}

} // namespace
