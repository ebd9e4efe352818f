// MV2's reverbs 4 to 8, 14 and 16 on 16-bit memory held word for word to their listings, written out
// below row by row rather than read from the generator's listings: noise through the plug-in's runner and,
// beside it, through the same frame with the rows in the program's place (int16_listing_steps.h). Each
// quotient is truncated where its row writes it, so two halves added and their sum halved once part by a
// word on every other sample; the generated bodies and the generator's check read one listing, and only
// rows of their own part from both.

#include "emulations/mv2/int16_listing_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using namespace mv2_int16_steps;

// Program 4: six output taps, a one-pole low-pass of the input into six diffuser sections and one loop of
// three sections closed through a second low-pass word.
outputs medium_warm_4(auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    // The output taps are read before the body stores to any of the lines they tap, and their sums
    // wait until rows 51 and 52. Since each T takes the next allpass slot, moving a tap below
    // another T, or dropping one, would shift the slots of the reads between or after them, even
    // where the sums looked the same.
    std::int32_t const s1 = m.T(29770, 722, k2);                                 // 2
    std::int32_t const s2 = m.T(23730, 1578, not1);                              // 3
    std::int32_t const s3 = m.T(15760, 3406, not3);                              // 4
    std::int32_t const s4 = m.T(29770, 1152, not3);                              // 5
    std::int32_t const s5 = m.T(23730, 780, k0);                                 // 6
    std::int32_t const s6 = m.T(15760, 1342, k2);                                // 7
    // One-pole low-pass: half the word kept at 7214 plus half the input, both at tap 2. Each half
    // loses its own remainder, so words of 3 and 5 give 1 + 2 = 3, where halving their sum would
    // give 4.
    std::int32_t const s7 = m.R(7214, 2) / 2 + m.R(0, 2) / 2;                    // 8
    m.W(7214, s7);                                                               // 9
    // First diffuser section, fed with half the low-pass word. With s7 = 1000 and an empty line,
    // s8 is 500, -500 is stored and s9 is 250. When that -500 comes back with s7 = 0, s8 is -250
    // and s9 is -125 + 500 = 375. R takes no slot, so reading the same word twice changes nothing
    // else.
    std::int32_t const s8 = s7 / 2 + m.R(32762, 72) / 2;                         // 10
    m.W(32762, -s8);                                                             // 11
    std::int32_t const s9 = s8 / 2 - m.R(32762, 72);                             // 12
    std::int32_t const s10 = m.T(32686, 158, not3);                              // 13
    std::int32_t const s11 = s9 - s10 / 2;                                       // 14
    m.W(32686, s11);                                                             // 15
    // The same tap is read a second time instead of reusing s10, because the second T takes a slot
    // of its own and may return another value. Putting s10 here would also move every later T of
    // the frame one slot forward.
    std::int32_t const s12 = m.T(32686, 158, not3);                              // 16
    std::int32_t const s13 = m.T(32524, 316, not1);                              // 17
    // One row closes a section and opens the next: s11 / 2 + s12 is the output of the section at
    // 32686, and s13 / 2 is the feedback of the one at 32524. With s11 = 700 and s12 = 200 the
    // output is 550; with s13 = 100 the row gives -600. The minus sign turns the signal over at
    // each such step.
    std::int32_t const s14 = -(s11 / 2 + s12 + s13 / 2);                         // 18
    m.W(32524, s14);                                                             // 19
    std::int32_t const s15 = m.T(32524, 316, not1);                              // 20
    std::int32_t const s16 = m.T(32204, 538, not3);                              // 21
    std::int32_t const s17 = -(s14 / 2 + s15 + s16 / 2);                         // 22
    m.W(32204, s17);                                                             // 23
    std::int32_t const s18 = m.T(32204, 538, not3);                              // 24
    std::int32_t const s19 = m.T(31662, 688, not1);                              // 25
    std::int32_t const s20 = -(s17 / 2 + s18 + s19 / 2);                         // 26
    m.W(31662, s20);                                                             // 27
    std::int32_t const s21 = m.T(31662, 688, not1);                              // 28
    std::int32_t const s22 = m.T(30970, 1196, not3);                             // 29
    // Here the sum keeps its positive sign and the minus moves to the store, so row 50 has to
    // negate s23 again to get the word this section holds.
    std::int32_t const s23 = s20 / 2 + s21 + s22 / 2;                            // 30
    m.W(30970, -s23);                                                            // 31
    std::int32_t const s24 = m.T(30970, 1196, not3);                             // 32
    std::int32_t const s25 = m.T(29770, 3248, k0);                               // 33
    std::int32_t const s26 = m.T(29770, 3250, not1);                             // 34
    std::int32_t const s27 = m.T(26518, 2784, k0);                               // 35
    // The two reads of the loop line, at 3248 and 3250, are halved and added, which averages
    // neighbouring words and so dulls the loop a little at each pass. The quotients stay apart:
    // s25 = s26 = 7 with s27 = 0 gives -3 - 3 = -6, not -7.
    std::int32_t const s28 = -(s25 / 2) - s26 / 2 - s27 / 2;                     // 36
    m.W(26518, s28);                                                             // 37
    m.W(23730, m.T(26518, 2784, k0) + s28 / 2);                                  // 38
    std::int32_t const s29 = m.T(23730, 4820, k2);                               // 39
    std::int32_t const s30 = m.T(18906, 3142, k2);                               // 40
    // The loop loses most of its level here, by the factor 1/4, and again by 3/4 in row 46. The
    // sections pass a steady value unchanged and the low-pass of rows 48 and 50 does too, so apart
    // from rounding such a value returns at 1/4 * 3/4 = 3/16 of itself, with its sign kept by the
    // two negations.
    std::int32_t const s31 = s29 / 4 - s30 / 2;                                  // 41
    m.W(18906, s31);                                                             // 42
    m.W(15760, m.T(18906, 3142, k2) + s31 / 2);                                  // 43
    std::int32_t const s32 = m.T(15760, 5314, k0);                               // 44
    std::int32_t const s33 = m.T(10442, 3224, k0);                               // 45
    std::int32_t const s34 = -(s32 * 3 / 4 + s33 / 2);                           // 46
    m.W(10442, s34);                                                             // 47
    // The sum is limited before it is named, because s35 is used twice: W would limit only the
    // stored word, and row 50 would then take an unlimited value into the loop. The half of the
    // previous word at 7208 makes this a low-pass that doubles a steady value, which the s35 / 2
    // in row 50 undoes.
    std::int32_t const s35 = m.sat(s34 / 2 + m.T(10442, 3224, k0) + m.R(7208, 2) / 2); // 48
    m.W(7208, s35);                                                              // 49
    // The last diffuser section's output, half its stored word -s23 plus the read s24, scaled by
    // 3/2: that is where the factors 3/4 and 3/2 come from. The loop's own return is added in the
    // same row, so the input enters the loop only here.
    m.W(29770, (-s23) * 3 / 4 + s24 * 3 / 2 + s35 / 2);                          // 50
    // Each tap is scaled and truncated by itself before the sum: three taps of 5 give 5 + 5 + 5 =
    // 15, while 15 * 9 / 8 would give 16. The product must come before the quotient, since 9 / 8
    // alone is 1.
    out.left = s5 * 9 / 8 + s4 * 9 / 8 + s6 * 9 / 8;                             // 51
    out.right = s2 * 9 / 8 + s1 * 9 / 8 + s3 * 9 / 8;                            // 52
    return out;
}

// Programs 5 and 8: fifteen output taps, a low-pass word, five diffuser sections with gain 3/4 and two
// loops of four sections; program 8 feeds its diffuser half the low-pass output where 5 takes half the
// input (row 23).
outputs medium_5_8(int program, auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    // The taps are scaled as they are read, so rows 10 and 18 only add. The first eight go to the
    // right output and the later ones to the left.
    std::int32_t const s1 = m.T(31904, 240, k2) * 9 / 8;                         // 2
    std::int32_t const s2 = m.T(30564, 668, not3) * 9 / 8;                       // 3
    std::int32_t const s3 = m.T(29136, 504, k2) * 9 / 8;                         // 4
    std::int32_t const s4 = m.T(27420, 956, not3) * 9 / 8;                       // 5
    std::int32_t const s5 = m.T(22490, 738, not3) * 9 / 8;                       // 6
    std::int32_t const s6 = m.T(21340, 998, not3) * 9 / 8;                       // 7
    std::int32_t const s7 = m.T(19974, 1446, not3) * 9 / 8;                      // 8
    std::int32_t const s8 = m.T(18228, 414, not3) * 9 / 8;                       // 9
    std::int32_t const s9 = s1 + s2 + s3 + s4 + s5 + s6 + s7 + s8;               // 10
    std::int32_t const s10 = m.T(31904, 258, not3) * 9 / 8;                      // 11
    std::int32_t const s11 = m.T(30564, 260, k2) * 9 / 8;                        // 12
    std::int32_t const s12 = m.T(29136, 918, not3) * 9 / 8;                      // 13
    std::int32_t const s13 = m.T(27420, 554, k2) * 9 / 8;                        // 14
    std::int32_t const s14 = m.T(22490, 726, k2) * 9 / 8;                        // 15
    std::int32_t const s15 = m.T(21340, 416, k2) * 9 / 8;                        // 16
    std::int32_t const s16 = m.T(19974, 902, k2) * 9 / 8;                        // 17
    // The tap at 112 lies inside the section line that row 57 writes, and it is a plain R: it
    // takes no allpass slot, so making it a T would shift every T after it. The sum is not limited
    // here; eight taps of 32767 reach 8 * 36862 = 294896, which the 32-bit output holds.
    std::int32_t const s17 = s10 + s11 + s12 + s13 + s14 + s15 + s16 + m.R(16558, 112) * 9 / 8; // 18
    std::int32_t const s18 = m.R(0, 2);                                          // 19
    std::int32_t const s19 = m.R(13624, 2) / 2 + s18 / 2;                        // 20
    // Program 5 does not pass s19 on to its diffuser, but the store must stay for it too: the
    // memory is compared word for word, and row 20 reads this word back in later frames.
    m.W(13624, s19);                                                             // 21
    std::int32_t const s20 = m.R(32762, 38);                                     // 22
    // With an input tap of 100 and a kept word of 40, s19 is 20 + 50 = 70, so program 5 adds 50
    // here and program 8 adds 35. Any number other than 5 takes program 8's path.
    std::int32_t const s21 = s20 * 3 / 4 + (program == 5 ? s18 : s19) / 2;       // 23
    m.W(32762, -s21);                                                            // 24
    std::int32_t const s22 = m.R(32720, 90);                                     // 25
    // Output of the first section, its stored word -s21 times 3/4 plus the read s20, together with
    // the second section's feedback. The products are truncated apart: s21 = 6 and s22 = 7 give -4
    // + 5 = 1, while 3/4 of their difference would give 0.
    std::int32_t const s23 = (-s21) * 3 / 4 + s22 * 3 / 4 + s20;                 // 26
    m.W(32720, -s23);                                                            // 27
    std::int32_t const s24 = (-s23) * 3 / 4 + m.T(32626, 168, k2) * 3 / 4 + s22; // 28
    m.W(32626, -s24);                                                            // 29
    // Scaled in a row of its own because row 31 already holds a T. Row 34 reads this tap again,
    // unscaled and from a new slot, so s25 cannot stand in for it.
    std::int32_t const s25 = m.T(32454, 230, k0) * 3 / 4;                        // 30
    std::int32_t const s26 = (-s24) * 3 / 4 + s25 + m.T(32626, 168, k2);         // 31
    m.W(32454, -s26);                                                            // 32
    std::int32_t const s27 = m.T(32220, 312, k2) * 3 / 4;                        // 33
    std::int32_t const s28 = (-s26) * 3 / 4 + s27 + m.T(32454, 230, k0);         // 34
    m.W(32220, -s28);                                                            // 35
    // The diffuser's output. It has no next section to feed, so the feedback term is missing, and
    // the same word enters both loops, in rows 54 and 74.
    std::int32_t const s29 = (-s28) * 3 / 4 + m.T(32220, 312, k2);               // 36
    std::int32_t const s30 = m.T(31904, 1336, k0) * 3 / 4;                       // 37
    // Pattern of all eight loop sections: the line's word at 3/4 and half the section's delayed
    // word, negated and stored, then half of that plus a second read passed on to the next line.
    // With s30 = 300 and both reads at 100, s31 is -350 and row 40 stores -175 + 100 = -75.
    std::int32_t const s31 = -(s30 + m.T(25660, 956, k0) / 2);                   // 38
    m.W(25660, s31);                                                             // 39
    m.W(30564, s31 / 2 + m.T(25660, 956, k0));                                   // 40
    std::int32_t const s32 = m.T(30564, 1424, k0) * 3 / 4;                       // 41
    std::int32_t const s33 = -(s32 + m.T(24700, 624, k2) / 2);                   // 42
    m.W(24700, s33);                                                             // 43
    m.W(29136, s33 / 2 + m.T(24700, 624, k2));                                   // 44
    std::int32_t const s34 = m.T(29136, 1712, k0) * 3 / 4;                       // 45
    std::int32_t const s35 = -(s34 + m.T(24072, 912, k0) / 2);                   // 46
    m.W(24072, s35);                                                             // 47
    m.W(27420, s35 / 2 + m.T(24072, 912, k0));                                   // 48
    std::int32_t const s36 = m.T(27420, 1756, k0) * 3 / 4;                       // 49
    std::int32_t const s37 = -(s36 + m.T(23156, 662, k2) / 2);                   // 50
    m.W(23156, s37);                                                             // 51
    // The first loop's low-pass, limited by sat() because row 54 uses s38 again after W has stored
    // it. Four factors of 3/4 bring a steady value round at 81/256 of itself, about 0.32, apart
    // from rounding; the four negations cancel.
    std::int32_t const s38 = m.sat(s37 / 2 + m.T(23156, 662, k2) + m.R(13618, 2) / 2); // 52
    m.W(13618, s38);                                                             // 53
    m.W(31904, s38 / 2 + s29);                                                   // 54
    // The second loop starts here on lines of its own and shares only s29 with the first. Its
    // first section is read with not1 both times, where the other loop sections use k0 or k2.
    std::int32_t const s39 = m.T(22490, 1146, k0) * 3 / 4;                       // 55
    std::int32_t const s40 = -(s39 + m.T(16558, 824, not1) / 2);                 // 56
    m.W(16558, s40);                                                             // 57
    m.W(21340, s40 / 2 + m.T(16558, 824, not1));                                 // 58
    out.left = s17;                                                              // 59
    std::int32_t const s41 = m.T(21340, 1362, k0) * 3 / 4;                       // 60
    std::int32_t const s42 = -(s41 + m.T(15730, 762, k2) / 2);                   // 61
    m.W(15730, s42);                                                             // 62
    m.W(19974, s42 / 2 + m.T(15730, 762, k2));                                   // 63
    std::int32_t const s43 = m.T(19974, 1742, k0) * 3 / 4;                       // 64
    std::int32_t const s44 = -(s43 + m.T(14964, 868, k0) / 2);                   // 65
    m.W(14964, s44);                                                             // 66
    m.W(18228, s44 / 2 + m.T(14964, 868, k0));                                   // 67
    out.right = s9;                                                              // 68
    std::int32_t const s45 = m.T(18228, 1666, k0) * 3 / 4;                       // 69
    std::int32_t const s46 = -(s45 + m.T(14092, 464, k2) / 2);                   // 70
    m.W(14092, s46);                                                             // 71
    // The second loop's low-pass keeps its word at 13612, apart from the 13618 of the first loop.
    // The two must not share an address, or each loop would filter the other's signal.
    std::int32_t const s47 = m.sat(s46 / 2 + m.T(14092, 464, k2) + m.R(13612, 2) / 2); // 72
    m.W(13612, s47);                                                             // 73
    m.W(22490, s47 / 2 + s29);                                                   // 74
    return out;
}

// Programs 6 and 7: eight output taps, five diffuser sections and two loops that exchange no signal.
// Program 7 smooths its input tap at 326 before the first section (rows 10 to 12) and takes every other
// tap from another LFO output, two output taps at other lengths: kN and nN are the LFO output and length
// factor of the tap first read in row N.
struct large_6_7 {
    // Chooses the engine's program in the test and the branch for rows 10 to 12 in the rows. Any
    // value but 6 takes program 7's branch.
    int program;
    // Two output tap lengths, on the loop lines at 29332 and 14744. They must stay below the 4408
    // and 3870 at which the loops read those lines, since beyond that the tap would run into the
    // next line's words.
    std::uint32_t n2, n5;
    // A section reads its line twice, and both reads must use one LFO output, so a field often
    // serves two rows: k14 in rows 14 and 19, k33 in rows 33 and 36. The other read of the pair
    // for k10 is written as a literal in rows 10 and 12, so a change to k10 has to be made there
    // as well.
    lfo k2, k3, k4, k5, k6, k7, k8, k9, k10, k14, k18, k22, k27, k31, k32, k33, k37, k38, k44, k45, k46, k50, k51;
};

// Apart from k2 and k6, program 7's entry is program 6's with k0 and k2 exchanged and not1 and
// not3 exchanged. The initialisers must follow the order of the fields, and a length left out
// would become 0 without an error.
constexpr std::array<large_6_7, 2> larges_6_7{{
    {.program = 6, .n2 = 690, .n5 = 690, .k2 = not1, .k3 = k0, .k4 = not3, .k5 = k0, .k6 = k2, .k7 = not3,
     .k8 = k2, .k9 = not1, .k10 = k2, .k14 = k0, .k18 = k2, .k22 = k0, .k27 = k2, .k31 = not3, .k32 = k0,
     .k33 = not3, .k37 = not1, .k38 = not1, .k44 = k2, .k45 = not3, .k46 = k2, .k50 = k0, .k51 = k0},
    {.program = 7, .n2 = 2418, .n5 = 1574, .k2 = k0, .k3 = k2, .k4 = not1, .k5 = k2, .k6 = not3, .k7 = not1,
     .k8 = k0, .k9 = not3, .k10 = k0, .k14 = k2, .k18 = k0, .k22 = k2, .k27 = k0, .k31 = not1, .k32 = k2,
     .k33 = not1, .k37 = not3, .k38 = not3, .k44 = k0, .k45 = not1, .k46 = k0, .k50 = k2, .k51 = k2},
}};

outputs large_6_7(large_6_7 const& p, auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    // Rows 2 to 5 go to the right output and rows 6 to 9 to the left, each side tapping the same
    // four lines once. Both loops therefore reach both sides, at different delays.
    std::int32_t const s1 = m.T(29332, p.n2, p.k2);                              // 2
    std::int32_t const s2 = m.T(21668, 1974, p.k3);                              // 3
    std::int32_t const s3 = m.T(7470, 1356, p.k4);                               // 4
    std::int32_t const s4 = m.T(14744, p.n5, p.k5);                              // 5
    std::int32_t const s5 = m.T(29332, 1370, p.k6);                              // 6
    std::int32_t const s6 = m.T(21668, 684, p.k7);                               // 7
    std::int32_t const s7 = m.T(7470, 680, p.k8);                                // 8
    std::int32_t const s8 = m.T(14744, 2046, p.k9);                              // 9
    std::int32_t s11 = 0;
    // The branches also differ in the order of their T reads: program 6 reads the section's line
    // before the input, program 7 the input first. Folding them into one expression would give one
    // of the programs the wrong allpass slots.
    if (p.program == 6) {
        std::int32_t const s9 = m.T(32564, 196, k2);                             // 10
        std::int32_t const s10 = m.T(0, 200, not1);                              // 11
        s11 = -(s9 * 5 / 8 + s10 / 2);                                           // 12
    } else {
        std::int32_t const s9 = m.T(0, 200, not1);                               // 10
        // Row 12 takes the smoother's word at tap 2, not the one stored here. With an input tap of
        // 100 and a kept word of 40 this row stores 50 + 20 = 70, while row 12 adds 40 / 2 = 20,
        // where program 6 would add 50.
        m.W(326, s9 / 2 + m.R(326, 2) / 2);                                      // 11
        s11 = -(m.T(32564, 196, k0) * 5 / 8 + m.R(326, 2) / 2);                  // 12
    }
    m.W(32564, s11);                                                             // 13
    // The next section's line is read before the second read of the current one. Rows 18 and 19
    // and rows 22 and 23 keep this order, and exchanging a pair would exchange their slots.
    std::int32_t const s12 = m.T(32364, 396, p.k14);                             // 14
    std::int32_t const s13 = m.T(32564, 196, p.k10);                             // 15
    // The section's gain of 5/8 is split into half the stored word and an eighth of s11. This
    // differs from s11 * 5 / 8 in two ways: s11 = 7 gives 3 + 0 = 3 instead of 4, and s11 = 40000
    // is stored as 32767, so the parts are 16383 + 5000 = 21383 instead of 25000.
    std::int32_t const s14 = -m.R(32564) / 2 - s11 / 8 - s12 * 5 / 8 - s13;      // 16
    m.W(32364, s14);                                                             // 17
    std::int32_t const s15 = m.T(31964, 734, p.k18);                             // 18
    std::int32_t const s16 = m.T(32364, 396, p.k14);                             // 19
    std::int32_t const s17 = -m.R(32364) / 2 - s14 / 8 - s15 * 5 / 8 - s16;      // 20
    m.W(31964, s17);                                                             // 21
    std::int32_t const s18 = m.T(31226, 1196, p.k22);                            // 22
    std::int32_t const s19 = m.T(31964, 734, p.k18);                             // 23
    std::int32_t const s20 = -m.R(31964) / 2 - s17 / 8 - s18 * 5 / 8 - s19;      // 24
    m.W(31226, s20);                                                             // 25
    // From here the current section is read before the next one, the reverse of rows 14 to 23. The
    // last section also has gain 1/2 instead of 5/8, in its feedback in row 28 and in its output
    // in row 30.
    std::int32_t const s21 = m.T(31226, 1196, p.k22);                            // 26
    std::int32_t const s22 = m.T(30026, 690, p.k27);                             // 27
    std::int32_t const s23 = -m.R(31226) / 2 - s20 / 8 - s21 - s22 / 2;          // 28
    m.W(30026, s23);                                                             // 29
    std::int32_t const s24 = m.T(30026, 690, p.k27) + s23 / 2;                   // 30
    std::int32_t const s25 = m.T(29332, 4406, p.k31);                            // 31
    std::int32_t const s26 = m.T(29332, 4408, p.k32);                            // 32
    std::int32_t const s27 = m.T(24922, 3250, p.k33);                            // 33
    // The minus applies to the read before the division, and C++ truncates toward zero, so -7 / 2
    // is -3. An arithmetic shift would give -4 and part from the program on odd negative words.
    std::int32_t const s28 = -s25 / 2 - s26 / 2 - s27 / 2;                       // 34
    m.W(24922, s28);                                                             // 35
    m.W(21668, m.T(24922, 3250, p.k33) + s28 / 2);                               // 36
    std::int32_t const s29 = m.T(21668, 3938, p.k37);                            // 37
    std::int32_t const s30 = m.T(17726, 2978, p.k38);                            // 38
    std::int32_t const s31 = s29 / 4 - s30 / 2;                                  // 39
    m.W(17726, s31);                                                             // 40
    // Unlike the loops of programs 4, 5 and 8, this sum has no sat(), so s32 may exceed 16 bits;
    // only the word that W stores is limited.
    std::int32_t const s32 = s31 / 2 + m.T(17726, 2978, p.k38) + m.R(320, 2) / 2; // 41
    m.W(320, s32);                                                               // 42
    // The stored word is read back rather than s32 reused, which is how the limit reaches the
    // loop: a sum of 40000 is stored as 32767 and adds 16383 here, where s32 / 2 would add 20000.
    m.W(29332, s24 + m.R(320) / 2);                                              // 43
    // Second loop, with the same steps as rows 31 to 43 on its own lines. In both, the factor 1/4
    // and a single negation bring a steady value round at -1/4 of itself, apart from rounding.
    std::int32_t const s33 = m.T(14744, 3868, p.k44);                            // 44
    std::int32_t const s34 = m.T(14744, 3870, p.k45);                            // 45
    std::int32_t const s35 = m.T(10872, 3398, p.k46);                            // 46
    std::int32_t const s36 = -s33 / 2 - s34 / 2 - s35 / 2;                       // 47
    m.W(10872, s36);                                                             // 48
    m.W(7470, m.T(10872, 3398, p.k46) + s36 / 2);                                // 49
    std::int32_t const s37 = m.T(7470, 4366, p.k50);                             // 50
    std::int32_t const s38 = m.T(3100, 2770, p.k51);                             // 51
    std::int32_t const s39 = s37 / 4 - s38 / 2;                                  // 52
    m.W(3100, s39);                                                              // 53
    std::int32_t const s40 = s39 / 2 + m.T(3100, 2770, p.k51) + m.R(314, 2) / 2; // 54
    m.W(314, s40);                                                               // 55
    // The diffuser's word s24 enters this loop just as it entered the first in row 43, and the
    // loop's return again comes from the limited word at 314.
    m.W(14744, s24 + m.R(314) / 2);                                              // 56
    out.left = s5 * 9 / 8 + s6 * 9 / 8 + s7 * 9 / 8 + s8 * 9 / 8;                // 57
    out.right = s1 * 9 / 8 + s2 * 9 / 8 + s3 * 9 / 8 + s4 * 9 / 8;               // 58
    return out;
}

// Programs 14 and 16: fourteen output taps, a smoother, five diffuser sections with gain 3/4 and two
// loops of four sections; the first section halves the smoother's word in 14 and the input in 16 (row 17).
outputs medium_14_16(int program, auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    // The first seven taps make up the right output and the next seven the left. Row 15 is the
    // only one of them on the line at 14304, which gives the left side a tap the right side lacks.
    std::int32_t const s1 = m.T(31844, 240, k0) * 9 / 8;                         // 2
    std::int32_t const s2 = m.T(30504, 668, not1) * 9 / 8;                       // 3
    std::int32_t const s3 = m.T(28876, 504, k0) * 9 / 8;                         // 4
    std::int32_t const s4 = m.T(26960, 956, not1) * 9 / 8;                       // 5
    std::int32_t const s5 = m.T(19366, 738, not1) * 9 / 8;                       // 6
    std::int32_t const s6 = m.T(18016, 998, not1) * 9 / 8;                       // 7
    std::int32_t const s7 = m.T(16250, 1446, not1) * 9 / 8;                      // 8
    std::int32_t const s8 = m.T(31844, 258, not1) * 9 / 8;                       // 9
    std::int32_t const s9 = m.T(30504, 260, k0) * 9 / 8;                         // 10
    std::int32_t const s10 = m.T(28876, 918, not1) * 9 / 8;                      // 11
    std::int32_t const s11 = m.T(26960, 554, k0) * 9 / 8;                        // 12
    std::int32_t const s12 = m.T(19366, 726, k0) * 9 / 8;                        // 13
    std::int32_t const s13 = m.T(18016, 416, k0) * 9 / 8;                        // 14
    std::int32_t const s14 = m.T(14304, 1782, k2) * 9 / 8;                       // 15
    // Runs for both programs, although 16 does not feed this word on: the memory comparison covers
    // it, and the row reads it back in later frames.
    m.W(6146, m.R(6146, 2) / 2 + m.R(0, 2) / 2);                                 // 16
    // Program 14 takes the smoother's word at tap 2, not the one row 16 has just stored, unlike
    // program 8, which uses its new word at once. With a kept word of 40 and an input tap of 100,
    // row 16 stores 70, but 14 adds 20 here and 16 adds 50.
    std::int32_t const s15 = m.R(32762, 38) * 3 / 4 + (program == 14 ? m.R(6146, 2) : m.R(0, 2)) / 2; // 17
    m.W(32762, -s15);                                                            // 18
    // R(32762, 38) is read again here after row 18 has stored the section's new word at the head
    // of that line. Being a plain read it takes no slot, so only the T reads from row 21 on have
    // an order to keep.
    std::int32_t const s16 = m.R(32762, 38) - s15 * 3 / 4 + m.R(32720, 90) * 3 / 4; // 19
    m.W(32720, -s16);                                                            // 20
    std::int32_t const s17 = m.T(32626, 168, k0);                                // 21
    std::int32_t const s18 = m.R(32720, 90) - s16 * 3 / 4 + s17 * 3 / 4;         // 22
    m.W(32626, -s18);                                                            // 23
    std::int32_t const s19 = m.T(32454, 250, k2);                                // 24
    std::int32_t const s20 = m.T(32626, 168, k0) - s18 * 3 / 4 + s19 * 3 / 4;    // 25
    m.W(32454, -s20);                                                            // 26
    std::int32_t const s21 = m.T(32200, 352, k0);                                // 27
    std::int32_t const s22 = m.T(32454, 250, k2) - s20 * 3 / 4 + s21 * 3 / 4;    // 28
    m.W(32200, -s22);                                                            // 29
    // The diffuser's output, added to both loops in rows 50 and 72. The read must be a new T after
    // row 29, since s21 came from an earlier slot.
    std::int32_t const s23 = m.T(32200, 352, k0) - s22 * 3 / 4;                  // 30
    std::int32_t const s24 = m.T(31844, 1336, k2);                               // 31
    std::int32_t const s25 = m.T(24936, 1356, k2);                               // 32
    // First loop section. With s24 = 400 and both reads of the section at 200, s26 is -(300 + 100)
    // = -400 and row 35 passes on -200 + 200 = 0.
    std::int32_t const s26 = -(s24 * 3 / 4 + s25 / 2);                           // 33
    m.W(24936, s26);                                                             // 34
    m.W(30504, s26 / 2 + m.T(24936, 1356, k2));                                  // 35
    std::int32_t const s27 = m.T(30504, 1624, k2);                               // 36
    std::int32_t const s28 = m.T(23576, 1024, k0);                               // 37
    std::int32_t const s29 = -(s27 * 3 / 4 + s28 / 2);                           // 38
    m.W(23576, s29);                                                             // 39
    m.W(28876, s29 / 2 + m.T(23576, 1024, k0));                                  // 40
    std::int32_t const s30 = m.T(28876, 1912, k2);                               // 41
    std::int32_t const s31 = m.T(22548, 1512, k2);                               // 42
    std::int32_t const s32 = -(s30 * 3 / 4 + s31 / 2);                           // 43
    m.W(22548, s32);                                                             // 44
    m.W(26960, s32 / 2 + m.T(22548, 1512, k2));                                  // 45
    std::int32_t const s33 = m.T(26960, 2020, k2);                               // 46
    std::int32_t const s34 = m.T(21032, 1662, k0);                               // 47
    std::int32_t const s35 = -(s33 * 3 / 4 + s34 / 2);                           // 48
    m.W(21032, s35);                                                             // 49
    // This loop closes without a low-pass: the last section's output goes straight back with the
    // diffuser's word. The sum is not used again in the frame, so the limit in W is enough and no
    // sat() is needed.
    m.W(31844, s35 / 2 + m.T(21032, 1662, k0) + s23);                            // 50
    std::int32_t const s36 = m.T(19366, 1346, k2);                               // 51
    std::int32_t const s37 = m.T(11880, 1024, k0);                               // 52
    std::int32_t const s38 = -(s36 * 3 / 4 + s37 / 2);                           // 53
    m.W(11880, s38);                                                             // 54
    m.W(18016, s38 / 2 + m.T(11880, 1024, k0));                                  // 55
    std::int32_t const s39 = m.T(18016, 1762, k2);                               // 56
    std::int32_t const s40 = m.T(10852, 1562, k2);                               // 57
    std::int32_t const s41 = -(s39 * 3 / 4 + s40 / 2);                           // 58
    m.W(10852, s41);                                                             // 59
    m.W(16250, s41 / 2 + m.T(10852, 1562, k2));                                  // 60
    out.left = s8 + s9 + s10 + s11 + s12 + s13 + s14;                            // 61
    std::int32_t const s42 = m.T(16250, 1942, k2);                               // 62
    std::int32_t const s43 = m.T(9286, 1268, k0);                                // 63
    std::int32_t const s44 = -(s42 * 3 / 4 + s43 / 2);                           // 64
    m.W(9286, s44);                                                              // 65
    m.W(14304, s44 / 2 + m.T(9286, 1268, k0));                                   // 66
    // The only one of the eight loop line reads that uses not3; the others use k2. Making it match
    // them would change the modulation of the second loop alone.
    std::int32_t const s45 = m.T(14304, 2420, not3);                             // 67
    std::int32_t const s46 = m.T(8014, 1864, k2);                                // 68
    std::int32_t const s47 = -(s45 * 3 / 4 + s46 / 2);                           // 69
    m.W(8014, s47);                                                              // 70
    out.right = s1 + s2 + s3 + s4 + s5 + s6 + s7;                                // 71
    // Closes the second loop as row 50 closes the first. A steady value comes round either loop at
    // 81/256 of itself, from four factors of 3/4, and keeps its sign through four negations, apart
    // from rounding.
    m.W(19366, s47 / 2 + m.T(8014, 1864, k2) + s23);                             // 72
    return out;
}

// One test covers the whole group, and each call below uses the default runs of 3072 frames at 25
// % and 100 % besides the filled ones. Rows for a program whose first answer comes later than that
// would need other runs passed in.
TEST(mv2_int16_medium_reverbs_reference, reverbs_4_to_8_14_and_16_run_word_for_word_as_their_rows)
{
    expect_listing(4, [](auto const& m, std::int32_t in) { return medium_warm_4(m, in); });
    // The family functions tell their programs apart by one comparison, so a number added to this
    // list without rows of its own would run as program 8.
    expect_each({5, 8}, [](int program, auto const& m, std::int32_t in) { return medium_5_8(program, m, in); });
    // The table entry supplies both the program number for the engine and the constants for the
    // rows, so the two cannot get out of step. Capturing p by reference holds because
    // expect_listing finishes its runs before it returns.
    for (auto const& p : larges_6_7)
        expect_listing(p.program, [&p](auto const& m, std::int32_t in) { return large_6_7(p, m, in); });
    expect_each({14, 16}, [](int program, auto const& m, std::int32_t in) { return medium_14_16(program, m, in); });
}

} // namespace
