// MV2's reverbs 17 to 20, 23 to 26, 28 and 29 on 16-bit memory held word for word to their listings,
// written out below row by row rather than read from the generator's listings: noise through the
// plug-in's runner and, beside it, through the same frame with the rows in the program's place
// (int16_listing_steps.h). The generated bodies and the generator's check read one listing; a term
// truncated once where its row truncates it twice, a tap a word off or a gain of the wrong sign there
// changes both, and only rows of their own part from it.

#include "emulations/mv2/int16_listing_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using namespace mv2_int16_steps;

// Programs 17 and 18: six output taps, six diffuser sections of gain 1/2 and one loop of three sections
// closed through a one-pole word; 17 takes its input through a modulated tap, 18 through a low-pass.
outputs large_bright_17(auto const& m, std::int32_t in)
{
    outputs out{};
    // The bases run downwards from this one: each base less its longest length less 4 gives the
    // next. Modulo 32768, 0 - 914 - 4 is 31850, then 31850 - 642 - 4 is 31204, and so on to 9946 -
    // 2424 - 4 = 7518, with 7512 another 6 below. A length cannot be changed alone; the bases
    // below it have to move with it.
    m.W(0, in);                                                                  // 1
    // s1 to s6 are the output taps. They are taken here, ahead of the W calls on 26674, 20834 and
    // 13664, and wait in locals until rows 55 and 56. Moving them down to the sums would put them
    // behind those calls and give up the row order this transcription holds to.
    std::int32_t const s1 = m.T(26674, 422, k2);                                 // 2
    std::int32_t const s2 = m.T(20834, 2782, not1);                              // 3
    std::int32_t const s3 = m.T(13664, 2806, not3);                              // 4
    std::int32_t const s4 = m.T(26674, 422, k2);                                 // 5
    std::int32_t const s5 = m.T(20834, 1380, k0);                                // 6
    std::int32_t const s6 = m.T(13664, 942, k2);                                 // 7
    std::int32_t const s7 = m.T(0, 914, not1);                                   // 8
    // The argument is evaluated before the call, so R(7518, 2) runs ahead of the W on the same
    // base. Each half is truncated by itself: 3 and 3 give 1 + 1 = 2, where (3 + 3) / 2 would give
    // 3.
    m.W(7518, s7 / 2 + m.R(7518, 2) / 2);                                        // 9
    std::int32_t const s8 = m.T(0, 914, not1);                                   // 10
    // The same T call stands on both sides of a W in each section that follows. For 31850, s9
    // before it goes into the section's own sum in row 12, and s11 after it goes into the next
    // section's sum in row 16. They must stay two calls in this order.
    std::int32_t const s9 = m.T(31850, 642, not3);                               // 11
    std::int32_t const s10 = -(s8 / 2 + s9 / 2);                                 // 12
    m.W(31850, s10);                                                             // 13
    std::int32_t const s11 = m.T(31850, 642, not3);                              // 14
    std::int32_t const s12 = m.T(31204, 862, not1);                              // 15
    // One row joins two sections: s10 / 2 + s11 leaves the section at 31850, and s12 / 2 is the
    // own term of the section at 31204. Only the first section halves its input. With s10 = 5, s11
    // = 10 and s12 = 7 the result is -(2 + 10 + 3) = -15, where exact halves would give -16.
    std::int32_t const s13 = -(s10 / 2 + s11 + s12 / 2);                         // 16
    m.W(31204, s13);                                                             // 17
    std::int32_t const s14 = m.T(31204, 862, not1);                              // 18
    std::int32_t const s15 = m.T(30338, 1336, not3);                             // 19
    std::int32_t const s16 = -(s13 / 2 + s14 + s15 / 2);                         // 20
    m.W(30338, s16);                                                             // 21
    std::int32_t const s17 = m.T(30338, 1336, not3);                             // 22
    std::int32_t const s18 = m.T(28998, 1616, not1);                             // 23
    std::int32_t const s19 = -(s16 / 2 + s17 + s18 / 2);                         // 24
    m.W(28998, s19);                                                             // 25
    std::int32_t const s20 = m.T(28998, 1616, not1);                             // 26
    std::int32_t const s21 = m.T(27378, 408, not3);                              // 27
    std::int32_t const s22 = -(s19 / 2 + s20 + s21 / 2);                         // 28
    m.W(27378, s22);                                                             // 29
    std::int32_t const s23 = m.T(27378, 408, not3);                              // 30
    std::int32_t const s24 = m.T(26966, 288, not1);                              // 31
    // The last diffuser section keeps its sum unnegated in s25 and negates it only on the way into
    // W, while the five before it hold the negated value. Row 54 subtracts s25 for that reason;
    // changing the sign in one of these places needs the same change in the others.
    std::int32_t const s25 = s22 / 2 + s23 + s24 / 2;                            // 32
    m.W(26966, -s25);                                                            // 33
    std::int32_t const s26 = m.T(26966, 288, not1);                              // 34
    std::int32_t const s27 = m.T(26674, 3448, not3);                             // 35
    std::int32_t const s28 = m.T(23222, 2384, k0);                               // 36
    // The first loop section takes its input at 3/4 and its own term at 1/2, and row 40 passes s30
    // + s29 / 2 to base 20834, where row 41 picks up the next section's input. The entry factors
    // 3/4, 5/8 and 5/8 multiply to 75/256 for one turn of the loop, so raising any of them makes
    // the tail decay more slowly.
    std::int32_t const s29 = -(s27 * 3 / 4 + s28 / 2);                           // 37
    m.W(23222, s29);                                                             // 38
    std::int32_t const s30 = m.T(23222, 2384, k0);                               // 39
    m.W(20834, s30 + s29 / 2);                                                   // 40
    std::int32_t const s31 = m.T(20834, 5020, k2);                               // 41
    std::int32_t const s32 = m.T(15810, 2142, k2);                               // 42
    std::int32_t const s33 = -(s31 * 5 / 8 + s32 / 2);                           // 43
    m.W(15810, s33);                                                             // 44
    std::int32_t const s34 = m.T(15810, 2142, k2);                               // 45
    m.W(13664, s34 + s33 / 2);                                                   // 46
    std::int32_t const s35 = m.T(13664, 3714, k0);                               // 47
    std::int32_t const s36 = m.T(9946, 2424, k0);                                // 48
    std::int32_t const s37 = -(s35 * 5 / 8 + s36 / 2);                           // 49
    m.W(9946, s37);                                                              // 50
    std::int32_t const s38 = m.T(9946, 2424, k0);                                // 51
    // The third section's output s37 / 2 + s38 joins half of R(7512, 2), which has to run before
    // the W on 7512. A one-pole of the form w = x + w / 2 settles at 2x for a steady x, and the /
    // 2 on m.sat(s39) in row 54 takes that doubling back out.
    std::int32_t const s39 = s37 / 2 + s38 + m.R(7512, 2) / 2;                   // 52
    m.W(7512, s39);                                                              // 53
    // This closes the loop on 26674, the base row 35 takes its input from. The first two terms are
    // the diffuser's output at 9/4, that is 9/4 of s26 - s25 / 2: with s26 = 40 and s25 = 100 they
    // are 90 - 112 = -22. Row 53 uses s39 as it is and this row uses m.sat(s39); neither can stand
    // in for the other.
    m.W(26674, s26 * 9 / 4 - s25 * 9 / 8 + m.sat(s39) / 2);                      // 54
    // Each tap is scaled and truncated before the sum. Three taps of 1 give 0 + 0 + 0 = 0, while 3
    // / 4 of their sum would give 2, so the common factor must not be taken out of the expression.
    out.left = s5 * 3 / 4 + s4 * 3 / 4 + s6 * 3 / 4;                             // 55
    out.right = s2 * 3 / 4 + s1 * 3 / 4 + s3 * 3 / 4;                            // 56
    return out;
}

// The section order, gains and diffuser lengths are those of 17. What differs is the input path,
// the bases, the third arguments of many calls, the first left tap in row 5 and the loop's allpass
// lengths: 2784, 2742 and 3024 against 2384, 2142 and 2424. The bases follow the same spacing,
// starting with 32768 - 2 - 4 = 32762.
outputs large_dark_18(auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    std::int32_t const s1 = m.T(27586, 422, k2);                                 // 2
    std::int32_t const s2 = m.T(21346, 2782, not1);                              // 3
    std::int32_t const s3 = m.T(13576, 2806, not3);                              // 4
    std::int32_t const s4 = m.T(27586, 2202, not3);                              // 5
    std::int32_t const s5 = m.T(21346, 1380, k0);                                // 6
    std::int32_t const s6 = m.T(13576, 942, k2);                                 // 7
    // s7 is both the new word for 6830 and the diffuser's input, so the first section works from
    // this sample's average. It is halved again in row 11: with R(0, 2) = 5 and R(6830, 2) = 3, s7
    // is 2 + 1 = 3 and the section takes 1 of it, where a single division of 8 by 4 would give 2.
    std::int32_t const s7 = m.R(0, 2) / 2 + m.R(6830, 2) / 2;                    // 8
    m.W(6830, s7);                                                               // 9
    std::int32_t const s8 = m.T(32762, 642, k0);                                 // 10
    std::int32_t const s9 = -(s7 / 2 + s8 / 2);                                  // 11
    m.W(32762, s9);                                                              // 12
    std::int32_t const s10 = m.T(32762, 642, k0);                                // 13
    std::int32_t const s11 = m.T(32116, 862, k2);                                // 14
    std::int32_t const s12 = -(s9 / 2 + s10 + s11 / 2);                          // 15
    m.W(32116, s12);                                                             // 16
    std::int32_t const s13 = m.T(32116, 862, k2);                                // 17
    std::int32_t const s14 = m.T(31250, 1336, k0);                               // 18
    std::int32_t const s15 = -(s12 / 2 + s13 + s14 / 2);                         // 19
    m.W(31250, s15);                                                             // 20
    std::int32_t const s16 = m.T(31250, 1336, k0);                               // 21
    std::int32_t const s17 = m.T(29910, 1616, k2);                               // 22
    std::int32_t const s18 = -(s15 / 2 + s16 + s17 / 2);                         // 23
    m.W(29910, s18);                                                             // 24
    std::int32_t const s19 = m.T(29910, 1616, k2);                               // 25
    std::int32_t const s20 = m.T(28290, 408, k0);                                // 26
    std::int32_t const s21 = -(s18 / 2 + s19 + s20 / 2);                         // 27
    m.W(28290, s21);                                                             // 28
    std::int32_t const s22 = m.T(28290, 408, k0);                                // 29
    std::int32_t const s23 = m.T(27878, 288, k2);                                // 30
    // As in 17, the unnegated sum stays in the local and the negated one goes to W, which is why
    // row 53 subtracts s24.
    std::int32_t const s24 = s21 / 2 + s22 + s23 / 2;                            // 31
    m.W(27878, -s24);                                                            // 32
    std::int32_t const s25 = m.T(27878, 288, k2);                                // 33
    std::int32_t const s26 = m.T(27586, 3448, k0);                               // 34
    std::int32_t const s27 = m.T(24134, 2784, k0);                               // 35
    std::int32_t const s28 = -(s26 * 3 / 4 + s27 / 2);                           // 36
    m.W(24134, s28);                                                             // 37
    std::int32_t const s29 = m.T(24134, 2784, k0);                               // 38
    m.W(21346, s29 + s28 / 2);                                                   // 39
    std::int32_t const s30 = m.T(21346, 5020, k2);                               // 40
    std::int32_t const s31 = m.T(16322, 2742, k2);                               // 41
    std::int32_t const s32 = -(s30 * 5 / 8 + s31 / 2);                           // 42
    m.W(16322, s32);                                                             // 43
    std::int32_t const s33 = m.T(16322, 2742, k2);                               // 44
    m.W(13576, s33 + s32 / 2);                                                   // 45
    std::int32_t const s34 = m.T(13576, 3714, k0);                               // 46
    std::int32_t const s35 = m.T(9858, 3024, k0);                                // 47
    std::int32_t const s36 = -(s34 * 5 / 8 + s35 / 2);                           // 48
    m.W(9858, s36);                                                              // 49
    std::int32_t const s37 = m.T(9858, 3024, k0);                                // 50
    std::int32_t const s38 = s36 / 2 + s37 + m.R(6824, 2) / 2;                   // 51
    m.W(6824, s38);                                                              // 52
    // The last call on m in this function. Base 27586 is also used in rows 2, 5 and 34, and those
    // calls have to come before this one, since it starts the loop's next turn.
    m.W(27586, s25 * 9 / 4 - s24 * 9 / 8 + m.sat(s38) / 2);                      // 53
    out.left = s5 * 3 / 4 + s4 * 3 / 4 + s6 * 3 / 4;                             // 54
    out.right = s2 * 3 / 4 + s1 * 3 / 4 + s3 * 3 / 4;                            // 55
    return out;
}

// Programs 19 and 20: eight output taps, five diffuser sections of gain 5/8 and two loops of two sections,
// each closed through a one-pole word.
outputs medium_bright_19(auto const& m, std::int32_t in)
{
    outputs out{};
    // The spacing rule of 17 holds here too: 32768 - 4000 - 4 is 28764, and the chain runs down to
    // 9074. From 9074 - 2196 - 4 = 6874 the two one-pole words follow in steps of 6, at 6868 and
    // 6862.
    m.W(0, in);                                                                  // 1
    std::int32_t const s1 = m.R(26508, 128);                                     // 2
    std::int32_t const s2 = m.T(21488, 1392, not3);                              // 3
    std::int32_t const s3 = m.T(11912, 1078, not1);                              // 4
    // s4 and s8 are taken on base 0, where row 1 puts the input, so they reach the outputs without
    // passing the diffuser or the loops. The other six output taps are on 26508, 21488 and 11912,
    // whose W calls come later, in rows 43, 35 and 49.
    std::int32_t const s4 = m.T(0, 356, not1);                                   // 5
    std::int32_t const s5 = m.T(26508, 1006, not1);                              // 6
    std::int32_t const s6 = m.T(21488, 334, k2);                                 // 7
    std::int32_t const s7 = m.T(11912, 302, k0);                                 // 8
    std::int32_t const s8 = m.T(0, 1022, k2);                                    // 9
    std::int32_t const s9 = m.R(28764, 116);                                     // 10
    std::int32_t const s10 = m.T(0, 4000, not3);                                 // 11
    // The input enters at 1/2 and the section's own term at 5/8. Negating one term or the whole
    // sum comes to the same, because integer division truncates towards zero: -(9 * 5 / 8) and -9
    // * 5 / 8 are both -5.
    std::int32_t const s11 = -(s9 * 5 / 8) - s10 / 2;                            // 12
    m.W(28764, s11);                                                             // 13
    std::int32_t const s12 = m.T(28644, 178, k2);                                // 14
    // The sum takes R(28764) where 17 would take the local, s11 here, so the W of row 13 has to
    // come first. The next three sections do the same with their own bases. The rows keep the two
    // forms apart: row 37 works from the local s22 and m.sat(s22), not from R(27446), and one
    // should not be swapped for the other.
    std::int32_t const s13 = -(s12 * 5 / 8 + m.R(28764) * 5 / 8 + m.R(28764, 116)); // 15
    m.W(28644, s13);                                                             // 16
    std::int32_t const s14 = m.T(28462, 366, k0);                                // 17
    std::int32_t const s15 = m.T(28644, 178, k2);                                // 18
    std::int32_t const s16 = -(m.R(28644) * 5 / 8 + s15 + s14 * 5 / 8);          // 19
    m.W(28462, s16);                                                             // 20
    std::int32_t const s17 = m.T(28092, 642, k2);                                // 21
    std::int32_t const s18 = m.T(28462, 366, k0);                                // 22
    std::int32_t const s19 = -(m.R(28462) * 5 / 8 + s17 * 5 / 8 + s18);          // 23
    m.W(28092, s19);                                                             // 24
    std::int32_t const s20 = m.T(27446, 934, k0);                                // 25
    std::int32_t const s21 = m.T(28092, 642, k2);                                // 26
    std::int32_t const s22 = -(m.R(28092) * 5 / 8 + s20 * 5 / 8 + s21);          // 27
    m.W(27446, s22);                                                             // 28
    std::int32_t const s23 = m.T(27446, 934, k0);                                // 29
    std::int32_t const s24 = m.T(26508, 2770, k2);                               // 30
    std::int32_t const s25 = m.T(23734, 2242, k2);                               // 31
    std::int32_t const s26 = -(s24 * 3 / 4 + s25 / 2);                           // 32
    m.W(23734, s26);                                                             // 33
    std::int32_t const s27 = m.T(23734, 2242, k2);                               // 34
    m.W(21488, s27 + s26 / 2);                                                   // 35
    std::int32_t const s28 = m.T(21488, 3282, k0);                               // 36
    // This is the fifth section's output at 3/2: 3/2 of 5/8 is 15/16, split into 3/4 through m.sat
    // and 3/16 of the plain s22. The split costs a second truncation. If m.sat returns 10 for s22
    // = 10, the two parts give 7 + 1 = 8, where 10 * 15 / 16 is 9.
    std::int32_t const s29 = m.sat(s22) * 3 / 4 + s22 * 3 / 16 + s23 * 3 / 2;    // 37
    std::int32_t const s30 = m.T(18202, 2040, k0);                               // 38
    std::int32_t const s31 = -(s28 * 3 / 4 + s30 / 2);                           // 39
    m.W(18202, s31);                                                             // 40
    std::int32_t const s32 = m.T(18202, 2040, k0);                               // 41
    // The section's output is summed first and halved afterwards, with s31 / 2 already truncated
    // inside. With s32 = 1 and s31 = 2 the bracket gives (1 + 1) / 2 = 1, while 1 / 2 + 2 / 4
    // would give 0. Since input and feedback are both halved, this one-pole passes a steady value
    // at its own level.
    m.W(6868, m.R(6868, 2) / 2 + (s32 + s31 / 2) / 2);                           // 42
    // The first loop closes here. R(6868, 2) is called again with the arguments it had inside row
    // 42, this time after that row's W, so row 42's value must not be reused for it. The
    // diffuser's s29 goes in whole, here and again in row 57 for the second loop.
    m.W(26508, s29 + m.R(6868, 2));                                              // 43
    std::int32_t const s33 = m.T(16158, 2422, k2);                               // 44
    std::int32_t const s34 = m.T(13732, 1816, k0);                               // 45
    // The second loop has the gains of the first on bases of its own: entry factors 3/4 and 3/4,
    // or 9/16 for one turn. The loops share only their input s29, so one can be retuned without
    // touching the other as long as the bases keep their spacing.
    std::int32_t const s35 = -(s33 * 3 / 4 + s34 / 2);                           // 46
    m.W(13732, s35);                                                             // 47
    std::int32_t const s36 = m.T(13732, 1816, k0);                               // 48
    m.W(11912, s36 + s35 / 2);                                                   // 49
    std::int32_t const s37 = m.T(11912, 2834, k2);                               // 50
    std::int32_t const s38 = m.T(9074, 2196, k2);                                // 51
    std::int32_t const s39 = -(s37 * 3 / 4 + s38 / 2);                           // 52
    m.W(9074, s39);                                                              // 53
    // The taps have been in locals since rows 2 to 5, so this sum does not depend on its place
    // between the calls on m; it stands where its row number puts it.
    out.left = s1 * 3 / 4 + s2 * 3 / 4 + s3 * 3 / 4 + s4 * 3 / 4;                // 54
    std::int32_t const s40 = m.T(9074, 2196, k2);                                // 55
    m.W(6862, m.R(6862, 2) / 2 + (s40 + s39 / 2) / 2);                           // 56
    m.W(16158, s29 + m.R(6862, 2));                                              // 57
    out.right = s6 * 3 / 4 + s5 * 3 / 4 + s7 * 3 / 4 + s8 * 3 / 4;               // 58
    return out;
}

// The diffuser lengths 116, 178, 366, 642 and 934 and the gains are those of 19. The diffuser
// takes its input from R(0, 2) instead of a tap of length 4000, and the loops are shorter: 1690 +
// 2242 + 2882 + 2640 = 9454 against 10334 for the first, and 8486 against 9268 for the second.
outputs medium_bright_20(auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    std::int32_t const s1 = m.R(30506, 128);                                     // 2
    std::int32_t const s2 = m.T(26566, 1392, not1);                              // 3
    std::int32_t const s3 = m.T(17172, 1078, not3);                              // 4
    // The fourth tap of each output comes from inside the diffuser here, s4 on 32460 and s8 on
    // 32090, where 19 takes it from base 0. Both are taken before the W calls of rows 18 and 22 on
    // those bases.
    std::int32_t const s4 = m.R(32460, 48);                                      // 5
    std::int32_t const s5 = m.T(30506, 1006, not3);                              // 6
    std::int32_t const s6 = m.T(26566, 334, k0);                                 // 7
    std::int32_t const s7 = m.T(17172, 302, k2);                                 // 8
    std::int32_t const s8 = m.T(32090, 344, k0);                                 // 9
    // One row does what 19 spreads over three: the section's own term at 5/8 and the input at 1/2,
    // each truncated before the sum. With 9 and 5 it gives -(5 + 2) = -7.
    std::int32_t const s9 = -(m.R(32762, 116) * 5 / 8 + m.R(0, 2) / 2);          // 10
    m.W(32762, s9);                                                              // 11
    std::int32_t const s10 = m.T(32642, 178, k2);                                // 12
    std::int32_t const s11 = -(s10 * 5 / 8 + m.R(32762) * 5 / 8 + m.R(32762, 116)); // 13
    m.W(32642, s11);                                                             // 14
    std::int32_t const s12 = m.T(32460, 366, k0);                                // 15
    std::int32_t const s13 = m.T(32642, 178, k2);                                // 16
    std::int32_t const s14 = -(m.R(32642) * 5 / 8 + s13 + s12 * 5 / 8);          // 17
    m.W(32460, s14);                                                             // 18
    std::int32_t const s15 = m.T(32090, 642, not1);                              // 19
    std::int32_t const s16 = m.T(32460, 366, k0);                                // 20
    std::int32_t const s17 = -(m.R(32460) * 5 / 8 + s15 * 5 / 8 + s16);          // 21
    m.W(32090, s17);                                                             // 22
    std::int32_t const s18 = m.T(31444, 934, k2);                                // 23
    std::int32_t const s19 = m.T(32090, 642, not1);                              // 24
    std::int32_t const s20 = -(m.R(32090) * 5 / 8 + s18 * 5 / 8 + s19);          // 25
    m.W(31444, s20);                                                             // 26
    std::int32_t const s21 = m.T(31444, 934, k2);                                // 27
    std::int32_t const s22 = m.T(30506, 1690, k0);                               // 28
    std::int32_t const s23 = m.T(28812, 2242, k0);                               // 29
    std::int32_t const s24 = -(s22 * 3 / 4 + s23 / 2);                           // 30
    m.W(28812, s24);                                                             // 31
    std::int32_t const s25 = m.T(28812, 2242, k0);                               // 32
    m.W(26566, s25 + s24 / 2);                                                   // 33
    std::int32_t const s26 = m.T(26566, 2882, k2);                               // 34
    // The 15/16 is split as in 19. Truncation towards zero makes the loss symmetrical: if m.sat
    // returns -10 for s20 = -10, the two parts are -7 and -1, so -8, just as +10 gives +8.
    std::int32_t const s27 = m.sat(s20) * 3 / 4 + s20 * 3 / 16 + s21 * 3 / 2;    // 35
    std::int32_t const s28 = m.T(23680, 2640, k2);                               // 36
    std::int32_t const s29 = -(s26 * 3 / 4 + s28 / 2);                           // 37
    m.W(23680, s29);                                                             // 38
    std::int32_t const s30 = m.T(23680, 2640, k2);                               // 39
    // Rows 40 and 41 depend on their order, as rows 54 and 55 do: the W on the one-pole's base
    // comes first, and R with length 2 is then called afresh for the loop's input.
    m.W(12528, m.R(12528, 2) / 2 + (s30 + s29 / 2) / 2);                         // 40
    m.W(30506, s27 + m.R(12528, 2));                                             // 41
    std::int32_t const s31 = m.T(21036, 1824, k0);                               // 42
    std::int32_t const s32 = m.T(19208, 2032, k2);                               // 43
    std::int32_t const s33 = -(s31 * 3 / 4 + s32 / 2);                           // 44
    m.W(19208, s33);                                                             // 45
    std::int32_t const s34 = m.T(19208, 2032, k2);                               // 46
    m.W(17172, s34 + s33 / 2);                                                   // 47
    std::int32_t const s35 = m.T(17172, 2034, k0);                               // 48
    std::int32_t const s36 = m.T(15134, 2596, k0);                               // 49
    std::int32_t const s37 = -(s35 * 3 / 4 + s36 / 2);                           // 50
    m.W(15134, s37);                                                             // 51
    out.left = s1 * 3 / 4 + s2 * 3 / 4 + s3 * 3 / 4 + s4 * 3 / 4;                // 52
    std::int32_t const s38 = m.T(15134, 2596, k0);                               // 53
    m.W(12522, m.R(12522, 2) / 2 + (s38 + s37 / 2) / 2);                         // 54
    m.W(21036, s27 + m.R(12522, 2));                                             // 55
    out.right = s6 * 3 / 4 + s5 * 3 / 4 + s7 * 3 / 4 + s8 * 3 / 4;               // 56
    return out;
}

// Programs 23 and 25: one network; 25 feeds its diffuser from the low-pass at 2296 (row 9) and takes the
// loop's first tap whole (row 38).
outputs large_23_25(int program, auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    std::int32_t const s1 = m.T(26652, 1134, k2);                                // 2
    std::int32_t const s2 = m.T(19012, 3782, not1);                              // 3
    std::int32_t const s3 = m.T(11242, 4006, not3);                              // 4
    std::int32_t const s4 = m.T(26652, 2380, not3);                              // 5
    std::int32_t const s5 = m.T(19012, 1780, k0);                                // 6
    std::int32_t const s6 = m.T(11242, 1342, k2);                                // 7
    // This row runs for both programs and ahead of row 9, so for 25 the R(2296, 2) there follows
    // the W made here. Inside this row the order is the reverse: R(2296, 2) is an argument and is
    // evaluated before the W.
    m.W(2296, m.R(0, 2) / 2 + m.R(2296, 2) / 2);                                 // 8
    // Only 23 is tested for, here and in row 38, so any other number would run as 25.
    std::int32_t const s7 = program == 23 ? m.R(0, 2) : m.R(2296, 2);            // 9
    std::int32_t const s8 = m.T(32762, 642, k0);                                 // 10
    std::int32_t const s9 = -(s7 / 2 + s8 / 2);                                  // 11
    m.W(32762, s9);                                                              // 12
    std::int32_t const s10 = m.T(32762, 642, k0);                                // 13
    std::int32_t const s11 = m.T(32116, 862, k2);                                // 14
    std::int32_t const s12 = -(s9 / 2 + s10 + s11 / 2);                          // 15
    m.W(32116, s12);                                                             // 16
    std::int32_t const s13 = m.T(32116, 862, k2);                                // 17
    std::int32_t const s14 = m.T(31250, 1336, k0);                               // 18
    std::int32_t const s15 = -(s12 / 2 + s13 + s14 / 2);                         // 19
    m.W(31250, s15);                                                             // 20
    std::int32_t const s16 = m.T(31250, 1336, k0);                               // 21
    std::int32_t const s17 = m.T(29910, 2470, k2);                               // 22
    std::int32_t const s18 = -(s15 / 2 + s16 + s17 / 2);                         // 23
    m.W(29910, s18);                                                             // 24
    std::int32_t const s19 = m.T(29910, 2470, k2);                               // 25
    std::int32_t const s20 = m.T(27436, 468, k0);                                // 26
    std::int32_t const s21 = -(s18 / 2 + s19 + s20 / 2);                         // 27
    m.W(27436, s21);                                                             // 28
    std::int32_t const s22 = m.T(27436, 468, k0);                                // 29
    std::int32_t const s23 = m.T(26964, 308, k2);                                // 30
    std::int32_t const s24 = s21 / 2 + s22 + s23 / 2;                            // 31
    m.W(26964, -s24);                                                            // 32
    // Rows 33 and 35 form the diffuser's output at 3/2, with s24 still unnegated and so
    // subtracted: s24 = 100 and s26 = 40 give -75 + 60 = -15, which is 3/2 of 40 - 50.
    std::int32_t const s25 = -(s24 * 3 / 4);                                     // 33
    std::int32_t const s26 = m.T(26964, 308, k2);                                // 34
    std::int32_t const s27 = s26 * 3 / 2;                                        // 35
    std::int32_t const s28 = m.T(26652, 4448, k0);                               // 36
    std::int32_t const s29 = m.T(22200, 3184, k0);                               // 37
    // The entry factor is 1/2 for 23 and 1 for 25. With the 3/4 and 1/2 of rows 44 and 50, one
    // turn of the loop comes to 3/16 for 23 and 3/8 for 25, so 25 keeps more of its tail. For s28
    // = 5 and s29 = 3 the row gives -3 for 23 and -6 for 25.
    std::int32_t const s30 = program == 23 ? -(s28 / 2 + s29 / 2) : -(s28 + s29 / 2); // 38
    m.W(22200, s30);                                                             // 39
    std::int32_t const s31 = m.T(22200, 3184, k0);                               // 40
    m.W(19012, s31 + s30 / 2);                                                   // 41
    std::int32_t const s32 = m.T(19012, 5220, k2);                               // 42
    std::int32_t const s33 = m.T(13788, 2542, k2);                               // 43
    std::int32_t const s34 = -(s32 * 3 / 4 + s33 / 2);                           // 44
    m.W(13788, s34);                                                             // 45
    std::int32_t const s35 = m.T(13788, 2542, k2);                               // 46
    m.W(11242, s35 + s34 / 2);                                                   // 47
    std::int32_t const s36 = m.T(11242, 6714, k0);                               // 48
    std::int32_t const s37 = m.T(4524, 2224, k0);                                // 49
    std::int32_t const s38 = -(s36 / 2 + s37 / 2);                               // 50
    m.W(4524, s38);                                                              // 51
    std::int32_t const s39 = m.T(4524, 2224, k0);                                // 52
    std::int32_t const s40 = s39 + s38 / 2 + m.R(2290, 2) / 2;                   // 53
    m.W(2290, s40);                                                              // 54
    // s40 goes to W as it is in row 54 and through m.sat here. The / 2 balances the one-pole,
    // whose steady value is twice its input because row 53 adds that input whole to half of
    // R(2290, 2).
    m.W(26652, s25 + s27 + m.sat(s40) / 2);                                      // 55
    // The product comes before the division: a tap of 7 gives 7 * 9 / 8 = 7, while 7 / 8 * 9 would
    // give 0.
    out.left = s4 * 9 / 8 + s5 * 9 / 8 + s6 * 9 / 8;                             // 56
    out.right = s1 * 9 / 8 + s2 * 9 / 8 + s3 * 9 / 8;                            // 57
    return out;
}

// Programs 24 and 26: three ring lines H, six diffuser lines D, the ring's allpass lines A and the
// smoother F; 26 takes the previous input for 24's smoothed input tap (rows 8 to 10) and reads three
// lines at other lengths: N4 on D4, NA2 on A2, NA3 on A3.
struct large_24_26 {
    // Besides naming the program for the runner, this selects the input path in large_24_26, so it
    // has to agree with the bases of its table entry.
    int program;
    // In descending order the bases run D1 to D6, H1, A1, H2, A2, H3, A3 and F. Each but F lies
    // one line length plus 4 below its predecessor: for 24, H1 - 4448 - 4 = 20202 is A1 and A1 -
    // 2184 - 4 = 18014 is H2.
    std::int32_t H1, H2, H3, D1, D2, D3, D4, D5, D6, A1, A2, A3, F;
    // A change to one of these lengths moves each base below its line. The 400 words by which 26's
    // N4 is shorter show up between D4 and D5: 27912 - 25438 = 2474 for 24, and 29910 - 27836 =
    // 2074 for 26.
    std::uint32_t N4, NA2, NA3;
};

// Designated initialisers must follow the order of the members, and a member left out becomes 0
// without an error. D1 reflects the input path: 32768 - 2000 - 4 = 30764 for 24 and 32768 - 2 - 4
// = 32762 for 26.
constexpr std::array<large_24_26, 2> larges_24_26{{
    {.program = 24, .H1 = 24654, .H2 = 18014, .H3 = 10318, .D1 = 30764, .D2 = 30118, .D3 = 29252, .D4 = 27912,
     .D5 = 25438, .D6 = 24966, .A1 = 20202, .A2 = 12790, .A3 = 3600, .F = 2018, .N4 = 2470, .NA2 = 2468, .NA3 = 1572},
    {.program = 26, .H1 = 27052, .H2 = 20412, .H3 = 12642, .D1 = 32762, .D2 = 32116, .D3 = 31250, .D4 = 29910,
     .D5 = 27836, .D6 = 27364, .A1 = 22600, .A2 = 15188, .A3 = 5924, .F = 3690, .N4 = 2070, .NA2 = 2542, .NA3 = 2224},
}};

// Both programs share these rows apart from the input. The diffuser runs through D1 to D6, and its
// output waits in s36 while the ring goes from H1 through A1, H2, A2, H3 and A3 to F. The last row
// joins the two on H1, so the ring's next turn starts from a base whose taps for this sample have
// already been taken.
outputs large_24_26(large_24_26 const& p, auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    std::int32_t const s1 = m.T(p.H1, 1134, k2);                                 // 2
    std::int32_t const s2 = m.T(p.H2, 3782, not1);                               // 3
    std::int32_t const s3 = m.T(p.H3, 4006, not3);                               // 4
    std::int32_t const s4 = m.T(p.H1, 1134, k2);                                 // 5
    std::int32_t const s5 = m.T(p.H2, 1780, k0);                                 // 6
    std::int32_t const s6 = m.T(p.H3, 1342, k2);                                 // 7
    std::int32_t s8 = 0;
    if (p.program == 24) {
        std::int32_t const s7 = m.T(0, 2000, not1);                              // 8
        // s8 is taken before the W on 2024 and is what the diffuser receives in row 12, so the
        // average formed in row 10 does not reach it in the same sample. Program 18 differs here:
        // it feeds its new average straight in.
        s8 = m.R(2024, 2);                                                       // 9
        m.W(2024, s7 / 2 + s8 / 2);                                              // 10
    } else {
        s8 = m.R(0, 2);                                                          // 9
    }
    std::int32_t const s9 = m.T(p.D1, 642, not3);                                // 11
    std::int32_t const s10 = -(s8 / 2 + s9 / 2);                                 // 12
    m.W(p.D1, s10);                                                              // 13
    std::int32_t const s11 = m.T(p.D1, 642, not3);                               // 14
    std::int32_t const s12 = m.T(p.D2, 862, not1);                               // 15
    std::int32_t const s13 = -(s10 / 2 + s11 + s12 / 2);                         // 16
    m.W(p.D2, s13);                                                              // 17
    std::int32_t const s14 = m.T(p.D2, 862, not1);                               // 18
    std::int32_t const s15 = m.T(p.D3, 1336, not3);                              // 19
    std::int32_t const s16 = -(s13 / 2 + s14 + s15 / 2);                         // 20
    m.W(p.D3, s16);                                                              // 21
    std::int32_t const s17 = m.T(p.D3, 1336, not3);                              // 22
    std::int32_t const s18 = m.T(p.D4, p.N4, not1);                              // 23
    std::int32_t const s19 = -(s16 / 2 + s17 + s18 / 2);                         // 24
    m.W(p.D4, s19);                                                              // 25
    std::int32_t const s20 = m.T(p.D4, p.N4, not1);                              // 26
    std::int32_t const s21 = m.T(p.D5, 468, not3);                               // 27
    std::int32_t const s22 = -(s19 / 2 + s20 + s21 / 2);                         // 28
    m.W(p.D5, s22);                                                              // 29
    std::int32_t const s23 = m.T(p.D5, 468, not3);                               // 30
    std::int32_t const s24 = m.T(p.D6, 308, not1);                               // 31
    std::int32_t const s25 = -(s22 / 2 + s23 + s24 / 2);                         // 32
    m.W(p.D6, s25);                                                              // 33
    std::int32_t const s26 = m.T(p.D6, 308, not1);                               // 34
    std::int32_t const s27 = m.T(p.H1, 4448, not3);                              // 35
    std::int32_t const s28 = m.T(p.A1, 2184, k0);                                // 36
    // The ring's input enters whole, as in 25. With the 3/4 and 1/2 of rows 43 and 50, one turn
    // comes to 3/8.
    std::int32_t const s29 = -(s27 + s28 / 2);                                   // 37
    m.W(p.A1, s29);                                                              // 38
    std::int32_t const s30 = m.T(p.A1, 2184, k0);                                // 39
    m.W(p.H2, s30 + s29 / 2);                                                    // 40
    std::int32_t const s31 = m.T(p.H2, 5220, k2);                                // 41
    std::int32_t const s32 = m.T(p.A2, p.NA2, k2);                               // 42
    std::int32_t const s33 = -(s31 * 3 / 4 + s32 / 2);                           // 43
    m.W(p.A2, s33);                                                              // 44
    std::int32_t const s34 = m.T(p.A2, p.NA2, k2);                               // 45
    m.W(p.H3, s34 + s33 / 2);                                                    // 46
    std::int32_t const s35 = m.T(p.H3, 6714, k0);                                // 47
    // The diffuser's output at 3/2, as in 23, but added with a plus, because s25 already carries
    // the minus sign from row 32.
    std::int32_t const s36 = s26 * 3 / 2 + s25 * 3 / 4;                          // 48
    std::int32_t const s37 = m.T(p.A3, p.NA3, k0);                               // 49
    std::int32_t const s38 = -(s35 / 2 + s37 / 2);                               // 50
    m.W(p.A3, s38);                                                              // 51
    std::int32_t const s39 = m.T(p.A3, p.NA3, k0);                               // 52
    std::int32_t const s40 = m.R(p.F, 2);                                        // 53
    m.W(p.F, s38 / 2 + s39 + s40 / 2);                                           // 54
    // R(p.F) is called after the W of row 54, so it belongs to the sum just formed, while s40 was
    // taken before it. This is where 23 and 25 use m.sat on the local; the rows differ and are
    // kept as they stand.
    std::int32_t const s41 = m.R(p.F);                                           // 55
    m.W(p.H1, s41 / 2 + s36);                                                    // 56
    out.left = s5 * 9 / 8 + s4 * 9 / 8 + s6 * 9 / 8;                             // 57
    out.right = s2 * 9 / 8 + s1 * 9 / 8 + s3 * 9 / 8;                            // 58
    return out;
}

// Programs 28 and 29: three ring lines H and the ring's allpass lines A at other bases, the ring's taps E
// and allpass lengths NA and the diffuser's fourth length N4 of their own; 29 takes 15/16 of the last
// ring tap where 28 takes 3/4 (row 54).
struct extra_large {
    // Only row 54 looks at this number; the remaining differences between 28 and 29 are in the
    // table.
    int program;
    std::int32_t H1, H2, H3, A1, A2, A3;
    // E1 and E2 are two taps on the same line H1, 2 apart, which row 42 averages. E3 and E4 are
    // the ring's taps on H2 and H3, and NA1 to NA3 belong to A1 to A3.
    std::uint32_t N4, E1, E2, NA1, E3, NA2, E4, NA3;
};

// The bases follow from the lengths. For 28, H1 - E1 - 4 = 21430 is A1, A1 - NA1 - 4 = 18642 is
// H2, and so on. In both entries A3 - NA3 - 4 comes to 526, which is why the one-pole can stay at
// the fixed base 520, 6 below; new lengths have to keep that sum or move 520 as well.
constexpr std::array<extra_large, 2> extra_larges{{
    {.program = 28, .H1 = 26682, .H2 = 18642, .H3 = 10472, .A1 = 21430, .A2 = 13018, .A3 = 2754, .N4 = 2040,
     .E1 = 5248, .E2 = 5250, .NA1 = 2784, .E3 = 5620, .NA2 = 2542, .E4 = 7714, .NA3 = 2224},
    {.program = 29, .H1 = 25482, .H2 = 18242, .H3 = 9272, .A1 = 22230, .A2 = 14018, .A3 = 4954, .N4 = 3240,
     .E1 = 3248, .E2 = 3250, .NA1 = 3984, .E3 = 4220, .NA2 = 4742, .E4 = 4314, .NA3 = 4424},
}};

// The diffuser has eight sections at fixed bases and only the fourth length varies. Its output is
// kept in s28 and s29 until the last call on m, which adds it to the ring's one-pole on H1. The
// ring passes through A1, A2 and A3 with H2 and H3 between them.
outputs extra_large_28_29(extra_large const& p, auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    std::int32_t const s1 = m.R(p.H1, 42);                                       // 2
    std::int32_t const s2 = m.T(p.H2, 3782, not3);                               // 3
    std::int32_t const s3 = m.T(p.H3, 4006, not1);                               // 4
    std::int32_t const s4 = m.T(p.H1, 2020, not1);                               // 5
    std::int32_t const s5 = m.T(p.H2, 1780, k2);                                 // 6
    std::int32_t const s6 = m.T(p.H3, 1342, k0);                                 // 7
    std::int32_t const s7 = m.T(32762, 642, not3);                               // 8
    std::int32_t const s8 = m.R(0, 2);                                           // 9
    std::int32_t const s9 = -(s7 / 2 + s8 / 2);                                  // 10
    m.W(32762, s9);                                                              // 11
    std::int32_t const s10 = m.T(32762, 642, not3);                              // 12
    std::int32_t const s11 = m.T(32116, 862, not1);                              // 13
    std::int32_t const s12 = -(s9 / 2 + s10 + s11 / 2);                          // 14
    m.W(32116, s12);                                                             // 15
    std::int32_t const s13 = m.T(32116, 862, not1);                              // 16
    std::int32_t const s14 = m.T(31250, 1936, not3);                             // 17
    std::int32_t const s15 = -(s12 / 2 + s13 + s14 / 2);                         // 18
    m.W(31250, s15);                                                             // 19
    std::int32_t const s16 = m.T(31250, 1936, not3);                             // 20
    // The fourth section comes here in the signal path but lies below the next four in memory:
    // 31250 - 1936 - 4 is 29310, the fifth section's base, and 28984 - 254 - 4 is 28726. Being
    // last before H1, its length N4 moves only the ring: 28726 - 2040 - 4 = 26682 for 28 and 28726
    // - 3240 - 4 = 25482 for 29.
    std::int32_t const s17 = m.T(28726, p.N4, not1);                             // 21
    std::int32_t const s18 = -(s15 / 2 + s16 + s17 / 2);                         // 22
    m.W(28726, s18);                                                             // 23
    std::int32_t const s19 = m.T(28726, p.N4, not1);                             // 24
    std::int32_t const s20 = m.R(29310, 46);                                     // 25
    // s20 serves twice, as this section's own term and, in row 29, as its contribution to the next
    // section, where the sections before it make a second T call after their W. Adding a second
    // call here would depart from the row.
    std::int32_t const s21 = -(s20 / 2) - (s18 / 2 + s19);                       // 26
    m.W(29310, s21);                                                             // 27
    std::int32_t const s22 = m.R(29260, 112);                                    // 28
    std::int32_t const s23 = -(s22 / 2) - (s21 / 2 + s20);                       // 29
    m.W(29260, s23);                                                             // 30
    std::int32_t const s24 = m.T(29144, 156, not1);                              // 31
    std::int32_t const s25 = -(s23 / 2 + s22 + s24 / 2);                         // 32
    m.W(29144, s25);                                                             // 33
    std::int32_t const s26 = m.T(29144, 156, not1);                              // 34
    std::int32_t const s27 = m.T(28984, 254, not3);                              // 35
    std::int32_t const s28 = -(s25 / 2 + s26 + s27 / 2);                         // 36
    m.W(28984, s28);                                                             // 37
    std::int32_t const s29 = m.T(28984, 254, not3);                              // 38
    std::int32_t const s30 = m.T(p.H1, p.E1, k2);                                // 39
    std::int32_t const s31 = m.T(p.H1, p.E2, not3);                              // 40
    std::int32_t const s32 = m.T(p.A1, p.NA1, k2);                               // 41
    // The two taps on H1 are halved one by one, so together they enter at 1 and average
    // neighbouring positions. With s30 = s31 = 3 they contribute 1 + 1 = 2, where halving their
    // sum would give 3.
    std::int32_t const s33 = -(s30 / 2) - s31 / 2 - s32 / 2;                     // 42
    m.W(p.A1, s33);                                                              // 43
    std::int32_t const s34 = m.T(p.A1, p.NA1, k2);                               // 44
    m.W(p.H2, s34 + s33 / 2);                                                    // 45
    std::int32_t const s35 = m.T(p.H2, p.E3, k0);                                // 46
    std::int32_t const s36 = m.T(p.A2, p.NA2, k0);                               // 47
    std::int32_t const s37 = -(s35 * 15 / 16 + s36 / 2);                         // 48
    m.W(p.A2, s37);                                                              // 49
    std::int32_t const s38 = m.T(p.A2, p.NA2, k0);                               // 50
    m.W(p.H3, s38 + s37 / 2);                                                    // 51
    std::int32_t const s39 = m.T(p.H3, p.E4, k2);                                // 52
    std::int32_t const s40 = m.T(p.A3, p.NA3, k2);                               // 53
    // With the 1 of row 42 and the 15/16 of row 48, one turn of the ring comes to 45/64 for 28 and
    // 225/256 for 29, so 29 decays more slowly for each turn. For s39 = 100 and s40 = 10 the row
    // gives -80 for 28 and -98 for 29.
    std::int32_t const s41 = p.program == 28 ? -(s39 * 3 / 4 + s40 / 2) : -(s39 * 15 / 16 + s40 / 2); // 54
    m.W(p.A3, s41);                                                              // 55
    std::int32_t const s42 = m.T(p.A3, p.NA3, k2);                               // 56
    std::int32_t const s43 = m.R(520, 2);                                        // 57
    m.W(520, s41 / 2 + s42 + s43 / 2);                                           // 58
    std::int32_t const s44 = m.R(520);                                           // 59
    // R(520) has to follow the W of row 58. Its half undoes the doubling of the one-pole, and the
    // diffuser's output s28 / 2 + s29 goes in at full level, without the 3/2 that 23 to 26 give
    // it.
    m.W(p.H1, s28 / 2 + s44 / 2 + s29);                                          // 60
    out.left = s4 * 9 / 8 + s5 * 9 / 8 + s6 * 9 / 8;                             // 61
    out.right = s1 * 9 / 8 + s2 * 9 / 8 + s3 * 9 / 8;                            // 62
    return out;
}

// The listing functions take m as auto and are therefore templates, whose bare names cannot be
// passed as an argument. The lambdas delay the choice of the type until the call. Each program
// number is paired by hand with its function.
TEST(mv2_int16_large_reverbs_reference, reverbs_17_to_20_run_word_for_word_as_their_rows)
{
    expect_listing(17, [](auto const& m, std::int32_t in) { return large_bright_17(m, in); });
    expect_listing(18, [](auto const& m, std::int32_t in) { return large_dark_18(m, in); });
    expect_listing(19, [](auto const& m, std::int32_t in) { return medium_bright_19(m, in); });
    expect_listing(20, [](auto const& m, std::int32_t in) { return medium_bright_20(m, in); });
}

TEST(mv2_int16_large_reverbs_reference, reverbs_23_to_26_28_and_29_run_word_for_word_as_their_rows)
{
    // The lambda hands the program number on, since large_23_25 chooses its two differing rows by
    // it.
    expect_each({23, 25}, [](int program, auto const& m, std::int32_t in) { return large_23_25(program, m, in); });
    // The number and the rows come from the same table entry, so they cannot drift apart, and an
    // entry added to the table is run without a change here. Capturing p by reference is enough
    // because it names an element of a namespace-scope array, which outlives the call.
    for (auto const& p : larges_24_26)
        expect_listing(p.program, [&p](auto const& m, std::int32_t in) { return large_24_26(p, m, in); });
    // Both entries go through one function, so a wrong base or length in the table shows up only
    // under the program it belongs to, while a wrong shared row affects 28 and 29 alike.
    for (auto const& p : extra_larges)
        expect_listing(p.program, [&p](auto const& m, std::int32_t in) { return extra_large_28_29(p, m, in); });
}

} // namespace
