// MV2's blooms 45 and 49 and slow gates 30, 31, 33 and 34 on 16-bit memory held word for word to their
// listings, written out below row by row rather than read from the generator's listings: noise through
// the plug-in's runner and, beside it, through the same frame with the rows in the program's place
// (int16_listing_steps.h). The generated bodies and the generator's check read one listing, and only rows
// of their own part from it.

#include "emulations/mv2/int16_listing_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using namespace mv2_int16_steps;

// Programs 45 and 49: two one-pole words, a fixed and fourteen modulated diffuser sections, and two output
// branches. Bloom 2 reads its input through a tap (row 3) and has every line but 0 and 22 3998 words
// lower.
outputs bloom_45_49(int program, auto const& m, std::int32_t in)
{
    outputs out{};
    // Program 49's input tap is 4000 words long where 45's read is 2, and the difference, 3998, is
    // the distance the other lines move down. A new line must therefore be given as its address in
    // program 45 less d, while 0 and 22 stay as they are in both programs.
    std::int32_t const d = program == 45 ? 0 : 3998;
    m.W(0, in);                                                                  // 1
    // This read stands before row 6 rewrites 4386, so s1 is the smoothed input of the sample
    // before. Row 12 passes that older value to the diffuser; taken after the write, the input
    // would arrive one sample early.
    std::int32_t const s1 = m.R(4386 - d, 2);                                    // 2
    std::int32_t const s2 = program == 45 ? m.R(0, 2) : m.T(0, 4000, not1);      // 3
    // s3 and s4 are the ends of the two output branches as the previous sample left them. Rows 83
    // and 95 overwrite both words later in the frame, so the reads have to stay up here for the
    // outputs to lag by that sample.
    std::int32_t const s3 = m.R(4380 - d, 2);                                    // 4
    std::int32_t const s4 = m.R(4374 - d, 2);                                    // 5
    // The input's one-pole: half the old word plus half the new one, each truncated toward zero by
    // itself. A steady input word of 1000 gives 500, 750, 875, 937 and so on, and settles at 999,
    // because 999 / 2 + 1000 / 2 = 499 + 500.
    m.W(4386 - d, s1 / 2 + s2 / 2);                                              // 6
    std::int32_t const s5 = m.R(22, 2);                                          // 7
    std::int32_t const s6 = m.R(4368 - d, 2);                                    // 8
    // The loop's one-pole, with its sign turned. For a steady s5 of 1000 it runs -250, -375, -437
    // and on to -499, where -499 / 2 - 250 = -499 holds it. Row 12 then adds 499 * 3 / 2 = 748, so
    // a slow signal comes back at about three quarters.
    std::int32_t const s7 = s6 / 2 - s5 / 4;                                     // 9
    m.W(4368 - d, s7);                                                           // 10
    std::int32_t const s8 = m.R(32762 - d, 26);                                  // 11
    // s7 * 3 / 2 multiplies before it divides: for s7 = 5 that is 15 / 2 = 7, while 5 / 2 * 3
    // would give 6. The fixed section mixes the smoothed input, the filtered feedback and half of
    // its own delayed word s8, and s8 serves again in row 15 as part of the section's output.
    std::int32_t const s9 = -(s8 / 2) - s1 - s7 * 3 / 2;                         // 12
    m.W(32762 - d, s9);                                                          // 13
    std::int32_t const s10 = m.T(32732 - d, 166, k0);                            // 14
    // The pattern of the sections that follow: s9 / 2 + s8 is the output of the section before,
    // and this one stores the negative of that output plus half its own delayed word. Stored and
    // delayed word together make an allpass with coefficient 1/2. The next row uses the whole s11,
    // not the word that memory kept of it, so a sum beyond 16 bits is clamped in the line but goes
    // on unclamped through s11 / 2.
    std::int32_t const s11 = -(s9 / 2 + s8 + s10 / 2);                           // 15
    m.W(32732 - d, s11);                                                         // 16
    // The same tap as in row 14, read a second time after the write. Where reads are interpolated
    // by allpass, each modulated read filters against its own slot, taken in the order of the
    // reads, so s10 cannot stand in for s12: the two may differ, and dropping one would shift the
    // slots of all reads after it.
    std::int32_t const s12 = m.T(32732 - d, 166, k0);                            // 17
    // The order in the chain is fixed: second read of the section just written, then first read of
    // the next one, then the next write. Neighbouring sections alternate between k0 and k2, and
    // both reads of one section take the same LFO output so that they aim at one place in the
    // line.
    std::int32_t const s13 = m.T(32562 - d, 232, k2);                            // 18
    std::int32_t const s14 = -(s11 / 2 + s12 + s13 / 2);                         // 19
    m.W(32562 - d, s14);                                                         // 20
    std::int32_t const s15 = m.T(32562 - d, 232, k2);                            // 21
    std::int32_t const s16 = m.T(32326 - d, 478, k0);                            // 22
    std::int32_t const s17 = -(s14 / 2 + s15 + s16 / 2);                         // 23
    // Each head lies the length of its line plus 4 below the head before it: 32562 - 232 - 4 =
    // 32326 and 32326 - 478 - 4 = 31844. A longer read in one section would come up against the
    // next line unless all the heads below it moved too.
    m.W(32326 - d, s17);                                                         // 24
    std::int32_t const s18 = m.T(32326 - d, 478, k0);                            // 25
    std::int32_t const s19 = m.T(31844 - d, 678, k2);                            // 26
    std::int32_t const s20 = -(s17 / 2 + s18 + s19 / 2);                         // 27
    m.W(31844 - d, s20);                                                         // 28
    std::int32_t const s21 = m.T(31844 - d, 678, k2);                            // 29
    std::int32_t const s22 = m.T(31162 - d, 962, k0);                            // 30
    std::int32_t const s23 = -(s20 / 2 + s21 + s22 / 2);                         // 31
    m.W(31162 - d, s23);                                                         // 32
    std::int32_t const s24 = m.T(31162 - d, 962, k0);                            // 33
    std::int32_t const s25 = m.T(30196 - d, 1110, k2);                           // 34
    std::int32_t const s26 = -(s23 / 2 + s24 + s25 / 2);                         // 35
    m.W(30196 - d, s26);                                                         // 36
    std::int32_t const s27 = m.T(30196 - d, 1110, k2);                           // 37
    std::int32_t const s28 = m.T(29082 - d, 1646, k0);                           // 38
    // Following only the stored halves from s9 = 100 with silent lines shows the truncation: s11 =
    // -50, s14 = 25, s17 = -12, s20 = 6, s23 = -3, s26 = 1, and s29 = 0. What comes out beyond
    // this section in the same sample needs a larger input; the rest arrives later through the
    // delayed words.
    std::int32_t const s29 = -(s26 / 2 + s27 + s28 / 2);                         // 39
    m.W(29082 - d, s29);                                                         // 40
    std::int32_t const s30 = m.T(29082 - d, 1646, k0);                           // 41
    std::int32_t const s31 = m.T(27432 - d, 1998, k2);                           // 42
    std::int32_t const s32 = -(s29 / 2 + s30 + s31 / 2);                         // 43
    m.W(27432 - d, s32);                                                         // 44
    std::int32_t const s33 = m.T(27432 - d, 1998, k2);                           // 45
    std::int32_t const s34 = m.T(25430 - d, 2200, k0);                           // 46
    std::int32_t const s35 = -(s32 / 2 + s33 + s34 / 2);                         // 47
    m.W(25430 - d, s35);                                                         // 48
    std::int32_t const s36 = m.T(25430 - d, 2200, k0);                           // 49
    std::int32_t const s37 = m.T(23226 - d, 2694, k2);                           // 50
    std::int32_t const s38 = -(s35 / 2 + s36 + s37 / 2);                         // 51
    m.W(23226 - d, s38);                                                         // 52
    std::int32_t const s39 = m.T(23226 - d, 2694, k2);                           // 53
    std::int32_t const s40 = m.T(20528 - d, 3126, k0);                           // 54
    std::int32_t const s41 = -(s38 / 2 + s39 + s40 / 2);                         // 55
    m.W(20528 - d, s41);                                                         // 56
    std::int32_t const s42 = m.T(20528 - d, 3126, k0);                           // 57
    std::int32_t const s43 = m.T(17398 - d, 3682, k2);                           // 58
    std::int32_t const s44 = -(s41 / 2 + s42 + s43 / 2);                         // 59
    m.W(17398 - d, s44);                                                         // 60
    std::int32_t const s45 = m.T(17398 - d, 3682, k2);                           // 61
    std::int32_t const s46 = m.T(13712 - d, 4002, k0);                           // 62
    std::int32_t const s47 = -(s44 / 2 + s45 + s46 / 2);                         // 63
    m.W(13712 - d, s47);                                                         // 64
    std::int32_t const s48 = m.T(13712 - d, 4002, k0);                           // 65
    std::int32_t const s49 = m.T(9706 - d, 4166, k2);                            // 66
    std::int32_t const s50 = -(s47 / 2 + s48 + s49 / 2);                         // 67
    m.W(9706 - d, s50);                                                          // 68
    std::int32_t const s51 = m.T(9706 - d, 4166, k2);                            // 69
    std::int32_t const s52 = -(s50 / 2 + s51);                                   // 70
    m.W(22, s52);                                                                // 71
    // Read back after the write rather than taken from s52, so both output branches start from the
    // stored word. If s52 passes 16 bits, they hear the clamped value; with s52 = 40000 they would
    // get 32767.
    std::int32_t const s53 = m.R(22);                                            // 72
    std::int32_t const s54 = m.T(5332 - d, 294, k0);                             // 73
    // First output branch. s53 enters whole while the section's own delayed word is halved, so
    // this is the same allpass as in the chain, with the loop's word as its input.
    std::int32_t const s55 = -(s53 + s54 / 2);                                   // 74
    m.W(5332 - d, s55);                                                          // 75
    std::int32_t const s56 = m.T(5332 - d, 294, k0);                             // 76
    // A plain tap needs a single read: s57 is the feedback of this section in row 78 and its
    // delayed output in row 81. Only the modulated sections read their line twice.
    std::int32_t const s57 = m.R(5536 - d, 86);                                  // 77
    std::int32_t const s58 = -(s57 / 2) - (s55 / 2 + s56);                       // 78
    m.W(5536 - d, s58);                                                          // 79
    std::int32_t const s59 = m.R(5446 - d, 110);                                 // 80
    std::int32_t const s60 = -(s59 / 2) - (s58 / 2 + s57);                       // 81
    m.W(5446 - d, s60);                                                          // 82
    // The end of the branch waits in 4380 for the next sample, where row 4 picks it up as s3 and
    // row 96 sends it to the right side.
    m.W(4380 - d, -(s60 / 2 + s59));                                             // 83
    // The second branch starts again from s53, not from the end of the first one. Its three
    // lengths of 498, 96 and 42 against 294, 86 and 110 are what sets the two sides apart, along
    // with the LFO output k2 in place of k0.
    std::int32_t const s61 = m.T(4888 - d, 498, k2);                             // 84
    std::int32_t const s62 = -(s53 + s61 / 2);                                   // 85
    m.W(4888 - d, s62);                                                          // 86
    // The sides cross over: s4 comes from the branch written last, at 4374, and s3 from the one
    // written first, at 4380. Exchanging them would swap left and right without changing anything
    // in the loop.
    out.left = -s4;                                                              // 87
    std::int32_t const s63 = m.T(4888 - d, 498, k2);                             // 88
    std::int32_t const s64 = m.R(4988 - d, 96);                                  // 89
    std::int32_t const s65 = -(s64 / 2) - (s62 / 2 + s63);                       // 90
    m.W(4988 - d, s65);                                                          // 91
    std::int32_t const s66 = m.R(5034 - d, 42);                                  // 92
    std::int32_t const s67 = -(s66 / 2) - (s65 / 2 + s64);                       // 93
    m.W(5034 - d, s67);                                                          // 94
    m.W(4374 - d, -(s67 / 2 + s66));                                             // 95
    out.right = -s3;                                                             // 96
    return out;
}

// Program 30: the gate sum of the input and nine taps, nine diffuser sections and a ring of four lines.
outputs slow_gate_30(auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    // Rows 2 to 9 tap the four ring lines before any of them is written in this sample. The first
    // four reads make the right output and the next four the left one, although row 85 sums the
    // left first; modulated reads must keep this order because their slots follow it.
    std::int32_t const s1 = m.R(12218, 10);                                      // 2
    std::int32_t const s2 = m.T(10750, 722, k2);                                 // 3
    std::int32_t const s3 = m.T(8144, 240, not1);                                // 4
    std::int32_t const s4 = m.T(6444, 1722, not3);                               // 5
    std::int32_t const s5 = m.T(12218, 252, not1);                               // 6
    std::int32_t const s6 = m.T(10750, 1794, not3);                              // 7
    std::int32_t const s7 = m.R(8144, 2);                                        // 8
    std::int32_t const s8 = m.T(6444, 712, k2);                                  // 9
    // Without a length this reads the word row 1 has just stored, so the present input is the
    // first term of the gate and the nine taps bring its earlier words.
    std::int32_t const s9 = m.R(0);                                              // 10
    std::int32_t const s10 = m.T(0, 490, not1);                                  // 11
    std::int32_t const s11 = m.T(0, 1046, k2);                                   // 12
    std::int32_t const s12 = m.T(0, 1782, not3);                                 // 13
    std::int32_t const s13 = m.T(0, 2400, k0);                                   // 14
    std::int32_t const s14 = m.T(0, 3136, not1);                                 // 15
    std::int32_t const s15 = m.T(0, 3974, k2);                                   // 16
    std::int32_t const s16 = m.T(0, 5134, not3);                                 // 17
    std::int32_t const s17 = m.T(0, 5786, k0);                                   // 18
    std::int32_t const s18 = m.T(0, 6208, not1);                                 // 19
    // Each of the ten terms is halved and truncated before the sum: two taps at 1 give 0 + 0, not
    // 2 / 2 = 1. The sum itself is not stored or clamped. With every term at 32767 it reaches 10 *
    // 16383 = 163830 in size, which fits 32 bits but not 16.
    std::int32_t const s19 = -s9 / 2 - s10 / 2 - s11 / 2 - s12 / 2 - s13 / 2 - s14 / 2 - s15 / 2 - s16 / 2 - s17 / 2 - s18 / 2; // 20
    std::int32_t const s20 = m.T(14764, 490, k0);                                // 21
    // The gate enters at five eighths, made of an eighth and a half truncated apart: 13 gives 1 +
    // 6 = 7, while 13 * 5 / 8 would give 8. The delayed word does use the one product, s20 * 5 /
    // 8, so the two forms must not be exchanged.
    std::int32_t const s21 = -(s19 / 8 + s20 * 5 / 8 + s19 / 2);                 // 22
    m.W(14764, s21);                                                             // 23
    // In these sections the next line's first read comes before the present line's second one in
    // row 26, the reverse of the bloom's order. The plain read between them takes the word row 23
    // has just stored.
    std::int32_t const s22 = m.T(14270, 378, k2);                                // 24
    std::int32_t const s23 = m.R(14764);                                         // 25
    std::int32_t const s24 = m.T(14764, 490, k0);                                // 26
    // The output of the section above is five eighths of its written sum plus its delayed word
    // s24. The half comes from memory and the eighth from the whole sum, which matters once the
    // write clamps: s21 = 40000 is stored as 32767 and gives 16383 + 5000 = 21383, not 25000.
    std::int32_t const s25 = -s23 / 2 - (s21 / 8 + s22 * 5 / 8 + s24);           // 27
    m.W(14270, s25);                                                             // 28
    std::int32_t const s26 = m.T(13888, 290, k0);                                // 29
    std::int32_t const s27 = m.R(14270);                                         // 30
    std::int32_t const s28 = m.T(14270, 378, k2);                                // 31
    std::int32_t const s29 = -s27 / 2 - (s25 / 8 + s26 * 5 / 8 + s28);           // 32
    m.W(13888, s29);                                                             // 33
    std::int32_t const s30 = m.T(13594, 246, k2);                                // 34
    std::int32_t const s31 = m.R(13888);                                         // 35
    std::int32_t const s32 = m.T(13888, 290, k0);                                // 36
    std::int32_t const s33 = -s31 / 2 - (s29 / 8 + s30 * 5 / 8 + s32);           // 37
    m.W(13594, s33);                                                             // 38
    std::int32_t const s34 = m.T(13344, 396, k0);                                // 39
    std::int32_t const s35 = m.R(13594);                                         // 40
    std::int32_t const s36 = m.T(13594, 246, k2);                                // 41
    std::int32_t const s37 = -s35 / 2 - (s33 / 8 + s34 * 5 / 8 + s36);           // 42
    m.W(13344, s37);                                                             // 43
    std::int32_t const s38 = m.T(13344, 396, k0);                                // 44
    std::int32_t const s39 = m.R(12944, 68);                                     // 45
    // m.sat(s37) takes the place of a read of 13344 just after its write; gate_33_34 has
    // m.R(13344) for the same term. Plain s37 / 2 would agree until the sum leaves 16 bits. From
    // this section on the coefficient is 1/2 instead of 5/8.
    std::int32_t const s40 = -s39 / 2 - m.sat(s37) / 2 - (s37 / 8 + s38);        // 46
    m.W(12944, s40);                                                             // 47
    std::int32_t const s41 = m.T(12872, 138, k0);                                // 48
    std::int32_t const s42 = -(s40 / 2 + s39 + s41 / 2);                         // 49
    m.W(12872, s42);                                                             // 50
    std::int32_t const s43 = m.T(12872, 138, k0);                                // 51
    std::int32_t const s44 = m.T(12730, 208, k2);                                // 52
    std::int32_t const s45 = -(s42 / 2 + s43 + s44 / 2);                         // 53
    m.W(12730, s45);                                                             // 54
    std::int32_t const s46 = m.T(12730, 208, k2);                                // 55
    std::int32_t const s47 = m.T(12518, 296, k0);                                // 56
    // The ninth section keeps its sum unturned and turns it in the write instead, so the word in
    // the line is again the negative of input plus half the delayed word. Row 60 therefore
    // subtracts s48 / 2 where other sections add half of what they wrote.
    std::int32_t const s48 = s45 / 2 + s46 + s47 / 2;                            // 57
    m.W(12518, -s48);                                                            // 58
    std::int32_t const s49 = m.T(12518, 296, k0);                                // 59
    // s50, the diffuser's output, is kept for rows 72 and 84, and the ring starts here. It runs
    // from 12218 through the section at 11220 to 10750, on to 8144, 6444 and back to 12218, with
    // one allpass section between each two lines.
    std::int32_t const s50 = -s48 / 2 + s49;                                     // 60
    std::int32_t const s51 = m.T(12218, 994, k2);                                // 61
    std::int32_t const s52 = m.T(11220, 466, k2);                                // 62
    std::int32_t const s53 = -(s51 / 2 + s52 / 2);                               // 63
    m.W(11220, s53);                                                             // 64
    std::int32_t const s54 = m.T(11220, 466, k2);                                // 65
    m.W(10750, s53 / 2 + s54);                                                   // 66
    std::int32_t const s55 = m.T(10750, 2020, k0);                               // 67
    std::int32_t const s56 = m.T(8726, 578, k0);                                 // 68
    // The ring's losses sit at the inputs of its sections: 1/2 in row 63, 3/4 here, 1/2 in row 75
    // and 3/4 in row 81. Together a slow signal keeps 9/64 of its size per turn, since the allpass
    // sections change its sign but not its size.
    std::int32_t const s57 = -(s55 * 3 / 4 + s56 / 2);                           // 69
    m.W(8726, s57);                                                              // 70
    std::int32_t const s58 = m.T(8726, 578, k0);                                 // 71
    // The diffuser's output joins the ring in two places, here and in row 84, opposite each other.
    // The section's output is subtracted, which undoes the sign its stored sum turned.
    m.W(8144, s50 - s57 / 2 - s58);                                              // 72
    std::int32_t const s59 = m.T(8144, 1180, k2);                                // 73
    std::int32_t const s60 = m.T(6960, 512, k2);                                 // 74
    std::int32_t const s61 = -(s59 / 2 + s60 / 2);                               // 75
    m.W(6960, s61);                                                              // 76
    std::int32_t const s62 = m.T(6960, 512, k2);                                 // 77
    m.W(6444, s61 / 2 + s62);                                                    // 78
    std::int32_t const s63 = m.T(6444, 2142, k0);                                // 79
    std::int32_t const s64 = m.T(4298, 450, not3);                               // 80
    std::int32_t const s65 = -(s63 * 3 / 4 + s64 / 2);                           // 81
    m.W(4298, s65);                                                              // 82
    std::int32_t const s66 = m.T(4298, 450, not3);                               // 83
    m.W(12218, s50 - s65 / 2 - s66);                                             // 84
    // The four halves are truncated one by one and the sum is not limited in this row: four taps
    // at 32767 make 4 * 16383 = 65532.
    out.left = s5 / 2 + s6 / 2 + s7 / 2 + s8 / 2;                                // 85
    out.right = s1 / 2 + s2 / 2 + s3 / 2 + s4 / 2;                               // 86
    return out;
}

// Program 31: six gate taps, the same nine sections on other LFO outputs, and two loops of two lines.
outputs slow_gate_31(auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    // The output taps sit on the heads of the two loops, 12218 and 9498 for the first, 6892 and
    // 4392 for the second, so each side hears both loops. As in program 30, the right side's four
    // reads come first.
    std::int32_t const s1 = m.T(12218, 246, not3);                               // 2
    std::int32_t const s2 = m.T(9498, 722, k0);                                  // 3
    std::int32_t const s3 = m.T(6892, 410, not3);                                // 4
    std::int32_t const s4 = m.T(4392, 1722, k0);                                 // 5
    std::int32_t const s5 = m.T(12218, 252, k0);                                 // 6
    std::int32_t const s6 = m.T(9498, 1794, not1);                               // 7
    std::int32_t const s7 = m.T(6892, 404, k2);                                  // 8
    std::int32_t const s8 = m.T(4392, 712, not3);                                // 9
    std::int32_t const s9 = m.R(0);                                              // 10
    std::int32_t const s10 = m.T(0, 490, not1);                                  // 11
    std::int32_t const s11 = m.T(0, 1782, k2);                                   // 12
    std::int32_t const s12 = m.T(0, 3136, not3);                                 // 13
    std::int32_t const s13 = m.T(0, 3974, k0);                                   // 14
    std::int32_t const s14 = m.T(0, 5492, not1);                                 // 15
    std::int32_t const s15 = m.T(0, 6490, k2);                                   // 16
    // The same gate as program 30's with fewer terms. Seven halves reach at most 114688 in size,
    // and the whole sum goes on to the first section.
    std::int32_t const s16 = -s9 / 2 - s10 / 2 - s11 / 2 - s12 / 2 - s13 / 2 - s14 / 2 - s15 / 2; // 17
    std::int32_t const s17 = m.T(14764, 490, not3);                              // 18
    std::int32_t const s18 = -(s16 / 8 + s17 * 5 / 8 + s16 / 2);                 // 19
    m.W(14764, s18);                                                             // 20
    std::int32_t const s19 = m.T(14270, 378, not1);                              // 21
    std::int32_t const s20 = m.R(14764);                                         // 22
    std::int32_t const s21 = m.T(14764, 490, not3);                              // 23
    std::int32_t const s22 = -s20 / 2 - (s18 / 8 + s19 * 5 / 8 + s21);           // 24
    m.W(14270, s22);                                                             // 25
    std::int32_t const s23 = m.T(13888, 290, not3);                              // 26
    std::int32_t const s24 = m.R(14270);                                         // 27
    std::int32_t const s25 = m.T(14270, 378, not1);                              // 28
    std::int32_t const s26 = -s24 / 2 - (s22 / 8 + s23 * 5 / 8 + s25);           // 29
    m.W(13888, s26);                                                             // 30
    std::int32_t const s27 = m.T(13594, 246, not1);                              // 31
    std::int32_t const s28 = m.R(13888);                                         // 32
    std::int32_t const s29 = m.T(13888, 290, not3);                              // 33
    std::int32_t const s30 = -s28 / 2 - (s26 / 8 + s27 * 5 / 8 + s29);           // 34
    m.W(13594, s30);                                                             // 35
    std::int32_t const s31 = m.T(13344, 396, not3);                              // 36
    std::int32_t const s32 = m.R(13594);                                         // 37
    std::int32_t const s33 = m.T(13594, 246, not1);                              // 38
    std::int32_t const s34 = -s32 / 2 - (s30 / 8 + s31 * 5 / 8 + s33);           // 39
    m.W(13344, s34);                                                             // 40
    std::int32_t const s35 = m.T(13344, 396, not3);                              // 41
    std::int32_t const s36 = m.R(12944, 68);                                     // 42
    // As in program 30, the clamped half stands for the stored word at 13344 while s34 / 8 takes
    // the whole sum.
    std::int32_t const s37 = -s36 / 2 - m.sat(s34) / 2 - (s34 / 8 + s35);        // 43
    m.W(12944, s37);                                                             // 44
    std::int32_t const s38 = m.T(12872, 138, not3);                              // 45
    std::int32_t const s39 = -(s37 / 2 + s36 + s38 / 2);                         // 46
    m.W(12872, s39);                                                             // 47
    std::int32_t const s40 = m.T(12872, 138, not3);                              // 48
    std::int32_t const s41 = m.T(12730, 208, not1);                              // 49
    std::int32_t const s42 = -(s39 / 2 + s40 + s41 / 2);                         // 50
    m.W(12730, s42);                                                             // 51
    std::int32_t const s43 = m.T(12730, 208, not1);                              // 52
    std::int32_t const s44 = m.T(12518, 296, not3);                              // 53
    std::int32_t const s45 = s42 / 2 + s43 + s44 / 2;                            // 54
    m.W(12518, -s45);                                                            // 55
    std::int32_t const s46 = m.T(12518, 296, not3);                              // 56
    std::int32_t const s47 = -s45 / 2 + s46;                                     // 57
    std::int32_t const s48 = m.T(12218, 2246, not1);                             // 58
    std::int32_t const s49 = m.T(9968, 466, not1);                               // 59
    // First loop: 12218 to 9498 and back. Its input loses a quarter here and half in row 67, so a
    // slow signal keeps 3/8 of its size in one turn.
    std::int32_t const s50 = -(s48 * 3 / 4 + s49 / 2);                           // 60
    m.W(9968, s50);                                                              // 61
    std::int32_t const s51 = m.T(9968, 466, not1);                               // 62
    m.W(9498, s50 / 2 + s51);                                                    // 63
    std::int32_t const s52 = m.T(9498, 2020, k2);                                // 64
    std::int32_t const s53 = m.T(9498, 2022, not3);                              // 65
    std::int32_t const s54 = m.T(7474, 578, k2);                                 // 66
    // Two reads two words apart, on the LFO outputs k2 and not3, share the loop's half gain. Each
    // quarter is truncated by itself, so 3 and 3 give 0 and not 6 / 4 = 1. The sum is not negated
    // here as it is in row 60.
    std::int32_t const s55 = s52 / 4 + s53 / 4 - s54 / 2;                        // 67
    m.W(7474, s55);                                                              // 68
    std::int32_t const s56 = m.T(7474, 578, k2);                                 // 69
    // This write closes the first loop on its own head; the second one closes on 6892 in row 83.
    // Both take the same s47, and no signal passes from one loop to the other. Program 34 has
    // these two returns exchanged.
    m.W(12218, s47 - s55 / 2 - s56);                                             // 70
    std::int32_t const s57 = m.T(6892, 1980, k0);                                // 71
    std::int32_t const s58 = m.T(4908, 512, k0);                                 // 72
    std::int32_t const s59 = -(s57 * 3 / 4 + s58 / 2);                           // 73
    m.W(4908, s59);                                                              // 74
    std::int32_t const s60 = m.T(4908, 512, k0);                                 // 75
    m.W(4392, s59 / 2 + s60);                                                    // 76
    std::int32_t const s61 = m.T(4392, 2742, not1);                              // 77
    std::int32_t const s62 = m.T(4392, 2744, k2);                                // 78
    std::int32_t const s63 = m.T(1646, 450, k0);                                 // 79
    // The second loop repeats the shape of the first with other lengths: 3/4 in row 73, two
    // quarter reads here, and again 3/8 of a slow signal kept per turn.
    std::int32_t const s64 = s61 / 4 + s62 / 4 - s63 / 2;                        // 80
    m.W(1646, s64);                                                              // 81
    std::int32_t const s65 = m.T(1646, 450, k0);                                 // 82
    m.W(6892, s47 - s64 / 2 - s65);                                              // 83
    out.left = s5 / 2 + s6 / 2 + s7 / 2 + s8 / 2;                                // 84
    out.right = s1 / 2 + s2 / 2 + s3 / 2 + s4 / 2;                               // 85
    return out;
}

// Programs 33 and 34 share the gate of seventeen taps and the first eight sections; 33 closes two loops
// through one-pole words, 34 adds a ninth section and one ring of four lines.
// Rows 10 to 58 of programs 33 and 34: the gate and the first eight sections; s48 and s49 go on.
std::array<std::int32_t, 2> gate_33_34(auto const& m)
{
    std::int32_t const s9 = -(m.R(0) / 2);                                       // 10
    // Each row holds one modulated read, because C++ does not fix the order in which the operands
    // of a sum are evaluated. The seventeen taps go through not1, k2, not3 and k0 in turn, and a
    // tap added or removed in the middle would move the LFO output of all that follow.
    std::int32_t const s10 = s9 - m.T(0, 490, not1) / 2;                         // 11
    std::int32_t const s11 = s10 - m.T(0, 1782, k2) / 2;                         // 12
    std::int32_t const s12 = s11 - m.T(0, 3136, not3) / 2;                       // 13
    std::int32_t const s13 = s12 - m.T(0, 3974, k0) / 2;                         // 14
    std::int32_t const s14 = s13 - m.T(0, 5492, not1) / 2;                       // 15
    std::int32_t const s15 = s14 - m.T(0, 6490, k2) / 2;                         // 16
    std::int32_t const s16 = s15 - m.T(0, 7356, not3) / 2;                       // 17
    std::int32_t const s17 = s16 - m.T(0, 8464, k0) / 2;                         // 18
    std::int32_t const s18 = s17 - m.T(0, 9960, not1) / 2;                       // 19
    std::int32_t const s19 = s18 - m.T(0, 10246, k2) / 2;                        // 20
    std::int32_t const s20 = s19 - m.T(0, 11530, not3) / 2;                      // 21
    std::int32_t const s21 = s20 - m.T(0, 12690, k0) / 2;                        // 22
    std::int32_t const s22 = s21 - m.T(0, 14090, not1) / 2;                      // 23
    std::int32_t const s23 = s22 - m.T(0, 15178, k2) / 2;                        // 24
    std::int32_t const s24 = s23 - m.T(0, 16490, not3) / 2;                      // 25
    std::int32_t const s25 = s24 - m.T(0, 17062, k0) / 2;                        // 26
    // The running sum equals a single sum of separately halved terms. It can reach 18 * 16384 =
    // 294912 in size, so it must stay in 32 bits until the first section scales it.
    std::int32_t const s26 = s25 - m.T(0, 17842, not1) / 2;                      // 27
    std::int32_t const s27 = m.T(14764, 490, k2);                                // 28
    std::int32_t const s28 = -(s26 / 8 + s27 * 5 / 8 + s26 / 2);                 // 29
    m.W(14764, s28);                                                             // 30
    std::int32_t const s29 = m.T(14270, 378, k0);                                // 31
    std::int32_t const s30 = m.T(14764, 490, k2);                                // 32
    // The section's output in the form of program 30's row 27 with the bracket opened. Division
    // truncates toward zero, so turning the sign before or after it gives the same number. The
    // half is again read back from memory and the eighth taken from the whole s28.
    std::int32_t const s31 = -(m.R(14764) / 2) - s28 / 8 - s29 * 5 / 8 - s30;    // 33
    m.W(14270, s31);                                                             // 34
    std::int32_t const s32 = m.T(13888, 290, k2);                                // 35
    std::int32_t const s33 = m.T(14270, 378, k0);                                // 36
    std::int32_t const s34 = -(m.R(14270) / 2) - s31 / 8 - s32 * 5 / 8 - s33;    // 37
    m.W(13888, s34);                                                             // 38
    std::int32_t const s35 = m.T(13594, 246, k0);                                // 39
    std::int32_t const s36 = m.T(13888, 290, k2);                                // 40
    std::int32_t const s37 = -(m.R(13888) / 2) - s34 / 8 - s35 * 5 / 8 - s36;    // 41
    m.W(13594, s37);                                                             // 42
    std::int32_t const s38 = m.T(13344, 396, k2);                                // 43
    std::int32_t const s39 = m.T(13594, 246, k0);                                // 44
    std::int32_t const s40 = -(m.R(13594) / 2) - s37 / 8 - s38 * 5 / 8 - s39;    // 45
    m.W(13344, s40);                                                             // 46
    std::int32_t const s41 = m.T(13344, 396, k2);                                // 47
    // Both reads in this row are plain and no write lies between them, so their order is free. The
    // half of s40 comes from the stored word here, where programs 30 and 31 clamp the sum
    // themselves.
    std::int32_t const s42 = -(m.R(12944, 68) / 2) - m.R(13344) / 2 - s40 / 8 - s41; // 48
    m.W(12944, s42);                                                             // 49
    // Row 49 wrote the head of this line, not the word 68 back, so this read finds what row 48
    // halved.
    std::int32_t const s43 = m.R(12944, 68);                                     // 50
    std::int32_t const s44 = m.T(12872, 138, k2);                                // 51
    std::int32_t const s45 = -(s42 / 2 + s43 + s44 / 2);                         // 52
    m.W(12872, s45);                                                             // 53
    std::int32_t const s46 = m.T(12872, 138, k2);                                // 54
    std::int32_t const s47 = m.T(12730, 208, k0);                                // 55
    std::int32_t const s48 = -(s45 / 2 + s46 + s47 / 2);                         // 56
    m.W(12730, s48);                                                             // 57
    std::int32_t const s49 = m.T(12730, 208, k0);                                // 58
    // The eighth section's output is s49 + s48 / 2, but the two parts go back separately because
    // the callers use them differently: program 33 sends the output straight into its loops, while
    // 34 gives both parts to a ninth section. s48 is the whole sum, not its stored word.
    return {s48, s49};
}

// Without a ninth section the first loop starts at 12518, the place where program 34 keeps that
// section's line. The loops' lines therefore lie 300 words higher than in 34, which is the 296 of
// the ninth line and the gap of 4, and the space left at the bottom holds the two one-pole words
// at 1492 and 1486.
outputs slow_gate_33(auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    std::int32_t const s1 = m.T(12518, 246, k0);                                 // 2
    std::int32_t const s2 = m.T(9798, 722, k2);                                  // 3
    std::int32_t const s3 = m.T(7192, 410, not1);                                // 4
    std::int32_t const s4 = m.T(4692, 1722, not3);                               // 5
    std::int32_t const s5 = m.T(12518, 252, not1);                               // 6
    std::int32_t const s6 = m.T(9798, 1794, not3);                               // 7
    std::int32_t const s7 = m.T(7192, 404, k0);                                  // 8
    std::int32_t const s8 = m.T(4692, 712, k2);                                  // 9
    auto const [s48, s49] = gate_33_34(m);                                       // 10 to 58
    std::int32_t const s50 = m.T(12518, 2246, k2);                               // 59
    // s50 has a statement of its own so that it is read before the tap in this expression; two
    // modulated reads in one sum would have no fixed order.
    std::int32_t const s51 = -(s50 / 2 + m.T(10268, 466, k2) / 2);               // 60
    m.W(10268, s51);                                                             // 61
    std::int32_t const s52 = m.T(10268, 466, k2);                                // 62
    m.W(9798, s51 / 2 + s52);                                                    // 63
    std::int32_t const s53 = m.T(9798, 2020, k0);                                // 64
    out.left = s5 / 2 + s6 / 2 + s7 / 2 + s8 / 2;                                // 65
    std::int32_t const s54 = s49 + s48 / 2;                                      // 66
    std::int32_t const s55 = -(s53 / 2 + m.T(7774, 578, k0) / 2);                // 67
    m.W(7774, s55);                                                              // 68
    std::int32_t const s56 = m.T(7774, 578, k0);                                 // 69
    // One-pole in the feedback path: the section's output plus half the previous word of 1492. A
    // steady output of 100 climbs 100, 150, 175, 187 and settles at 199, while a signal that
    // changes sign each sample falls to two thirds, so each turn of the loop darkens the sound.
    std::int32_t const s57 = s55 / 2 + s56 + m.R(1492, 2) / 2;                   // 70
    m.W(1492, s57);                                                              // 71
    // The whole s57 returns, not the word stored in 1492. For a slow signal the halves of rows 60
    // and 67, the doubling of the one-pole and this 3/4 make 3/8 per turn.
    m.W(12518, s54 + s57 * 3 / 4);                                               // 72
    std::int32_t const s58 = m.T(7192, 1980, k2);                                // 73
    out.right = s1 / 2 + s2 / 2 + s3 / 2 + s4 / 2;                               // 74
    std::int32_t const s59 = -(s58 / 2 + m.T(5208, 512, k2) / 2);                // 75
    m.W(5208, s59);                                                              // 76
    std::int32_t const s60 = m.T(5208, 512, k2);                                 // 77
    m.W(4692, s59 / 2 + s60);                                                    // 78
    std::int32_t const s61 = m.T(4692, 2742, k0);                                // 79
    std::int32_t const s62 = -(s61 / 2 + m.T(1946, 450, k0) / 2);                // 80
    m.W(1946, s62);                                                              // 81
    std::int32_t const s63 = m.T(1946, 450, k0);                                 // 82
    // The second loop has a filter word of its own at 1486. Sharing 1492 would mix the two loops,
    // which otherwise meet only in s54 and the outputs.
    std::int32_t const s64 = s62 / 2 + s63 + m.R(1486, 2) / 2;                   // 83
    m.W(1486, s64);                                                              // 84
    m.W(7192, s54 + s64 * 3 / 4);                                                // 85
    return out;
}

// The lines and lengths of program 31's loops, joined into one ring: the section at 7474 feeds
// 6892 and the one at 1646 feeds 12218. A slow signal then passes all four losses, 3/4, 1/2, 3/4
// and 1/2, and keeps 9/64 of its size in a full turn.
outputs slow_gate_34(auto const& m, std::int32_t in)
{
    outputs out{};
    m.W(0, in);                                                                  // 1
    std::int32_t const s1 = m.T(12218, 246, k2);                                 // 2
    std::int32_t const s2 = m.T(9498, 722, not3);                                // 3
    std::int32_t const s3 = m.T(6892, 410, k2);                                  // 4
    std::int32_t const s4 = m.T(4392, 1722, not3);                               // 5
    std::int32_t const s5 = m.T(12218, 252, not3);                               // 6
    std::int32_t const s6 = m.T(9498, 1794, k0);                                 // 7
    std::int32_t const s7 = m.T(6892, 404, not1);                                // 8
    std::int32_t const s8 = m.T(4392, 712, k2);                                  // 9
    auto const [s48, s49] = gate_33_34(m);                                       // 10 to 58
    std::int32_t const s50 = m.T(12518, 296, k2);                                // 59
    // The ninth section, built from the two parts gate_33_34 hands over: s48 / 2 + s49 is its
    // input and s50 its delayed word. Its own output is put together in row 71 as s58.
    std::int32_t const s51 = -(s48 / 2 + s49 + s50 / 2);                         // 60
    m.W(12518, s51);                                                             // 61
    std::int32_t const s52 = m.T(12518, 296, k2);                                // 62
    std::int32_t const s53 = m.T(12218, 2246, k0);                               // 63
    out.left = s5 / 2 + s6 / 2 + s7 / 2 + s8 / 2;                                // 64
    std::int32_t const s54 = -(s53 * 3 / 4 + m.T(9968, 466, k0) / 2);            // 65
    m.W(9968, s54);                                                              // 66
    std::int32_t const s55 = m.T(9968, 466, k0);                                 // 67
    m.W(9498, s54 / 2 + s55);                                                    // 68
    std::int32_t const s56 = m.T(9498, 2020, not1);                              // 69
    std::int32_t const s57 = m.T(9498, 2022, k2);                                // 70
    std::int32_t const s58 = s52 + s51 / 2;                                      // 71
    std::int32_t const s59 = s56 / 4 + s57 / 4 - m.T(7474, 578, not1) / 2;       // 72
    m.W(7474, s59);                                                              // 73
    std::int32_t const s60 = m.T(7474, 578, not1);                               // 74
    // The ring moves on to 6892 here, where program 31 would close its first loop on 12218. s58 is
    // added at this point and again in row 87.
    m.W(6892, s58 - s59 / 2 - s60);                                              // 75
    std::int32_t const s61 = m.T(6892, 1980, not3);                              // 76
    out.right = s1 / 2 + s2 / 2 + s3 / 2 + s4 / 2;                               // 77
    std::int32_t const s62 = -(s61 * 3 / 4 + m.T(4908, 512, not3) / 2);          // 78
    m.W(4908, s62);                                                              // 79
    std::int32_t const s63 = m.T(4908, 512, not3);                               // 80
    m.W(4392, s63 + s62 / 2);                                                    // 81
    std::int32_t const s64 = m.T(4392, 2742, k0);                                // 82
    std::int32_t const s65 = m.T(4392, 2744, not1);                              // 83
    std::int32_t const s66 = s64 / 4 + s65 / 4 - m.T(1646, 450, not3) / 2;       // 84
    m.W(1646, s66);                                                              // 85
    std::int32_t const s67 = m.T(1646, 450, not3);                               // 86
    m.W(12218, s58 - s66 / 2 - s67);                                             // 87
    return out;
}

TEST(mv2_int16_blooms_gates_reference, blooms_45_and_49_run_word_for_word_as_their_rows)
{
    // The program number goes on to bloom_45_49, which derives the line addresses and the input
    // read of row 3 from it, so one body serves both listings.
    expect_each({45, 49}, [](int program, auto const& m, std::int32_t in) { return bloom_45_49(program, m, in); });
}

TEST(mv2_int16_blooms_gates_reference, slow_gates_30_31_33_and_34_run_word_for_word_as_their_rows)
{
    // The step functions take m as auto and so are templates, which cannot be handed over by name
    // as a callable; each lambda wraps the call. The number beside it must match the function,
    // since the slow gates do not receive it themselves.
    expect_listing(30, [](auto const& m, std::int32_t in) { return slow_gate_30(m, in); });
    expect_listing(31, [](auto const& m, std::int32_t in) { return slow_gate_31(m, in); });
    expect_listing(33, [](auto const& m, std::int32_t in) { return slow_gate_33(m, in); });
    expect_listing(34, [](auto const& m, std::int32_t in) { return slow_gate_34(m, in); });
}

} // namespace
