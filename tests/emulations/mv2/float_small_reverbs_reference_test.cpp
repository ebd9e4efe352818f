// MV2's small bright reverbs 1, 2 and 3 on float memory held bit for bit to their steps, written out below
// as their documentation gives them rather than read from the generator's table: noise through the
// plug-in's runner and, beside it, through the same frame with the steps in the program's place, in "Full
// Float" with every read modulated at full depth and rate, in the allpass kind (whose slots follow the
// order of the reads) and the spline kind (fractional reads). From cleared memories at 25 and 100 %, and
// at both ends of the size range from filled memories. The generated bodies and the generator's tables
// are one source; a sum regrouped in a table regroups its body with it, and only steps of their own part
// from both.

#include "emulations/mv2/float_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using namespace mv2_float_steps;
using qelm::sarvek::output_pair;

// Program 1: fourteen output taps, a five-section diffuser and two loops of four allpass stages, each
// loop damped by one word; the second stage of each loop sums two reads of the line before it.
output_pair<float> small_bright_1(auto const& s, float x)
{
    // One call is one sample. The order is: input word, output taps, diffuser, first loop, second
    // loop, with the output sums placed where their steps fall. Statement order is part of the
    // reference, because the allpass kind ties its slots to the order of the reads.
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    // All fourteen taps are read before a loop line is written in this sample, so the outputs
    // carry earlier samples only and x cannot reach them at once. They are summed much later, at
    // steps 82 and 93. Moving a read down to its sum would change the read order that the slots
    // depend on.
    float const v2 = s.D(-824, 24);                                             // 2
    float const v3 = s.M(-1670, 468, k0);                                       // 3
    float const v4 = s.M(-2698, 504, not3);                                     // 4
    float const v5 = s.M(-3814, 756, k0);                                       // 5
    float const v6 = s.M(-7144, 338, k0);                                       // 6
    float const v7 = s.M(-8018, 398, k2);                                       // 7
    float const v8 = s.M(-8984, 846, not3);                                     // 8
    float const v9 = s.M(-824, 290, not1);                                      // 9
    float const v10 = s.M(-1670, 260, not3);                                    // 10
    float const v11 = s.M(-2698, 918, k0);                                      // 11
    float const v12 = s.M(-3814, 554, not3);                                    // 12
    float const v13 = s.M(-7144, 206, not3);                                    // 13
    float const v14 = s.M(-8018, 416, not3);                                    // 14
    // This tap does not come from one of the long loop lines: -11280 is the memory of the second
    // loop's first allpass stage, which step 68 rewrites later in the sample.
    float const v15 = s.D(-11280, 32);                                          // 15
    float const v16 = s.D(-6, 38);                                              // 16
    float const v17 = s.D(0, 2);                                                // 17
    // First diffuser section with coefficient 0.75; the input enters at half level. The line
    // receives the negated sum, so what returns from it already has the sign that makes this
    // addition a subtraction of 0.75 times the older sum.
    float const v18 = v17 * 0.5f + v16 * 0.75f;                                 // 18
    s.store(-6, -v18);                                                          // 19
    float const v20 = s.D(-48, 90);                                             // 20
    // Same word and delay as step 16, read again on purpose. In the modulated sections below, such
    // a repeat takes a place of its own in the read order, so reusing the earlier value would
    // shift the reads that follow.
    float const v21 = s.D(-6, 38);                                              // 21
    // One multiply serves two sections: v21 - 0.75 * v18 is the output of the section before, and
    // 0.75 * v20 is the feedback of this one. With empty lines and v17 = 1, v18 is 0.5, v22 is
    // -0.375 and v26 is 0.28125. The sign flips at each section.
    float const v22 = (v20 - v18) * 0.75f + v21;                                // 22
    s.store(-48, -v22);                                                         // 23
    float const v24 = s.M(-142, 168, k0);                                       // 24
    float const v25 = s.D(-48, 90);                                             // 25
    float const v26 = (v24 - v22) * 0.75f + v25;                                // 26
    s.store(-142, -v26);                                                        // 27
    float const v28 = s.M(-314, 230, k2);                                       // 28
    float const v29 = s.M(-142, 168, k0);                                       // 29
    float const v30 = v29 + (v28 - v26) * 0.75f;                                // 30
    s.store(-314, -v30);                                                        // 31
    float const v32 = s.M(-548, 272, k0);                                       // 32
    float const v33 = s.M(-314, 230, k2);                                       // 33
    float const v34 = v33 + (v32 - v30) * 0.75f;                                // 34
    s.store(-548, -v34);                                                        // 35
    float const v36 = s.M(-548, 272, k0);                                       // 36
    // The first loop starts here. Its lines lie back to back at falling bases, and the longest
    // read of each stops just short of the next: -824 - 842 = -1666, four above -1670. A longer
    // delay at these figures needs the bases below it moved too.
    float const v37 = s.M(-824, 842, k2);                                       // 37
    float const v38 = s.M(-5174, 556, not1);                                    // 38
    // Sum node of an allpass stage with coefficient 0.5 and an overall gain of -0.5. With an empty
    // line and v37 = 1, the sum is 1, the line takes -0.5 and the next line takes -0.25. When the
    // -0.5 comes back alone, the sum is -0.5 and the output is -0.5 + 0.125 = -0.375.
    float const v39 = v38 + v37;                                                // 39
    s.store(-5174, v39 * -0.5f);                                                // 40
    float const v41 = s.M(-5174, 556, not1);                                    // 41
    // The output must use the sum formed before the store, together with a second read of the
    // line. This write comes ahead of steps 43 and 44, which read the line at -1670 in the same
    // sample.
    s.store(-1670, v41 + v39 * -0.25f);                                         // 42
    // Two reads two words apart, each with its own LFO output, feed the next stage in place of a
    // single read. Their sum is scaled by 0.25 where one read would need 0.5, so the stage sees
    // their mean.
    float const v43 = s.M(-1670, 1024, not1);                                   // 43
    float const v44 = s.M(-1670, 1026, k2);                                     // 44
    float const v45 = s.M(-5734, 424, not3);                                    // 45
    // Unlike its neighbours, this stage halves on the way in and stores the negated node, which
    // makes its gain +0.5. With both reads at 1 and an empty line, v46 is -0.5, the line takes 0.5
    // and the output is 0.25. The bracketed sum is taken first, and that rounding must stay.
    float const v46 = v45 * 0.5f + (v44 + v43) * -0.25f;                        // 46
    s.store(-5734, -v46);                                                       // 47
    float const v48 = s.M(-5734, 424, not3);                                    // 48
    s.store(-2698, v48 - v46 * 0.5f);                                           // 49
    float const v50 = s.M(-2698, 1112, not1);                                   // 50
    float const v51 = s.M(-6162, 512, not1);                                    // 51
    float const v52 = v51 + v50;                                                // 52
    s.store(-6162, v52 * -0.5f);                                                // 53
    float const v54 = s.M(-6162, 512, not1);                                    // 54
    s.store(-3814, v54 + v52 * -0.25f);                                         // 55
    float const v56 = s.M(-3814, 1356, not1);                                   // 56
    float const v57 = s.M(-6678, 462, not3);                                    // 57
    float const v58 = v57 + v56;                                                // 58
    s.store(-6678, v58 * -0.5f);                                                // 59
    float const v60 = s.M(-6678, 462, not3);                                    // 60
    float const v61 = s.D(-13380, 2);                                           // 61
    // The last allpass output goes through a recursive word that keeps half of its older value. A
    // constant input of 1 builds up as 1, 1.5, 1.75 towards 2, and the 0.5 at step 64 brings it
    // back to 1. The read has to come before the store that replaces the word.
    float const v62 = v61 * 0.5f + (v60 + v58 * -0.25f);                        // 62
    // Part of step 62, which both forms and writes the word. The local v62 then goes on to step
    // 64, so no read back is needed.
    s.store(-13380, v62);
    // Closes the diffuser: 1.125 is 1.5 * 0.75, so this is 1.5 times the last section's output,
    // v36 - 0.75 * v34. Both loops take this same value.
    float const v63 = v36 * 1.5f + v34 * -1.125f;                               // 63
    s.store(-824, v62 * 0.5f + v63);                                            // 64
    // The second loop repeats the shape of the first on its own lines, from -7144 through -8018,
    // -8984 and -10130. It shares nothing with the first loop but the diffuser output v63.
    float const v65 = s.M(-7144, 870, not1);                                    // 65
    float const v66 = s.M(-11280, 584, not3);                                   // 66
    float const v67 = v66 + v65;                                                // 67
    s.store(-11280, v67 * -0.5f);                                               // 68
    float const v69 = s.M(-11280, 584, not3);                                   // 69
    s.store(-8018, v69 + v67 * -0.25f);                                         // 70
    float const v71 = s.M(-8018, 962, k0);                                      // 71
    float const v72 = s.M(-8018, 964, not1);                                    // 72
    float const v73 = s.M(-11868, 562, k0);                                     // 73
    float const v74 = v73 * 0.5f + (v72 + v71) * -0.25f;                        // 74
    s.store(-11868, -v74);                                                      // 75
    float const v76 = s.M(-11868, 562, k0);                                     // 76
    s.store(-8984, v76 - v74 * 0.5f);                                           // 77
    float const v78 = s.M(-8984, 1142, k0);                                     // 78
    float const v79 = s.M(-12434, 468, k2);                                     // 79
    float const v80 = v79 + v78;                                                // 80
    s.store(-12434, v80 * -0.5f);                                               // 81
    // Uses only values read at steps 9 to 15, so its place among the loop steps does not affect
    // the result. The additions run left to right, and another grouping could round differently.
    out.left = (v10 + v9 + v11 + v12 + v13 + v14 + v15) * 0.75f;                // 82
    float const v83 = s.M(-12434, 468, k2);                                     // 83
    s.store(-10130, v83 + v80 * -0.25f);                                        // 84
    float const v85 = s.M(-10130, 1146, not1);                                  // 85
    float const v86 = s.M(-12906, 464, k0);                                     // 86
    float const v87 = v86 + v85;                                                // 87
    s.store(-12906, v87 * -0.5f);                                               // 88
    float const v89 = s.M(-12906, 464, k0);                                     // 89
    float const v90 = s.D(-13386, 2);                                           // 90
    float const v91 = v90 * 0.5f + (v89 + v87 * -0.25f);                        // 91
    s.store(-13386, v91);
    // The loop line is written last, after step 65 has read it. Feedback and fresh diffuser signal
    // therefore enter together and are first heard in a later sample.
    s.store(-7144, v91 * 0.5f + v63);                                           // 92
    // The bracket round v3 + v2 is significant, since float addition is not associative: 1e8f +
    // -1e8f + 1.0f gives 1, while 1e8f + (-1e8f + 1.0f) gives 0. Dropping it could change the last
    // bits and fail a bit for bit comparison.
    out.right = (v4 + v5 + v6 + v7 + v8 + (v3 + v2)) * 0.75f;                   // 93
    return out;
}

// Programs 2 and 3: sixteen output taps, the diffuser and four loops of two allpass stages and a damping
// word, on words, lengths and LFO outputs of their own.
struct small_bright {
    // Key by which steps() picks the row; program 1 has no row, as its steps are written with
    // literals.
    int program;
    // Word bases. For loops 2 to 4, H is the line read first and written last, S the line between
    // the two allpass stages, A the two stage memories and F the damping word. Loop 1 has only F1
    // here, because its other bases are the same in both programs. They are signed, since a base
    // may lie on either side of zero.
    std::int32_t F1, H2, A21, S2, A22, F2, H3, A31, S3, A32, F3, H4, A41, S4, A42, F4;
    // Delays that differ between the two programs; those they share stay as literals in the steps.
    // An nT number counts the output taps in reading order, so nT11 belongs to the eleventh tap,
    // v12. The others carry the name of the base they are read from, with nA12 for loop 1's second
    // stage.
    std::uint32_t nT1, nT2, nT11, nT13, nA12, nS2, nA22, nH3, nA32, nH4;
    // LFO outputs of taps 1, 5, 9 and 13. The two programs swap k0 and not1 on these four taps,
    // while the remaining reads use the same outputs in both.
    lfo kT1, kT5, kT9, kT13;
};

// The positive bases continue the falling run of the negative ones modulo 32768. In program 2, S3
// - 1962 = -17766, which is 15002 after adding 32768, four above A31 at 14998. In program 3 the
// step across comes one line earlier, between H3 and S3. A changed delay therefore shifts the
// bases after it.
constexpr std::array<small_bright, 2> small_brights{{
    {.program = 2, .F1 = 7272, .H2 = -7266, .A21 = -11632, .S2 = -10050, .A22 = -12988, .F2 = 7266, .H3 = -13854,
     .A31 = 14998, .S3 = -15804, .A32 = 13570, .F3 = 7260, .H4 = 12804, .A41 = 9212, .S4 = 11258, .A42 = 7940,
     .F4 = 7254, .nT1 = 240, .nT2 = 668, .nT11 = 918, .nT13 = 726, .nA12 = 624, .nS2 = 1578, .nA22 = 862,
     .nH3 = 1946, .nA32 = 762, .nH4 = 1542, .kT1 = k0, .kT5 = not1, .kT9 = not1, .kT13 = k0},
    {.program = 3, .F1 = 4950, .H2 = -7666, .A21 = -12432, .S2 = -10450, .A22 = -13788, .F2 = 4944, .H3 = -15054,
     .A31 = 13276, .S3 = 15242, .A32 = 11848, .F3 = 4938, .H4 = 10882, .A41 = 6890, .S4 = 8936, .A42 = 5618,
     .F4 = 4932, .nT1 = 640, .nT2 = 1468, .nT11 = 1718, .nT13 = 1126, .nA12 = 1024, .nS2 = 1978, .nA22 = 1262,
     .nH3 = 2468, .nA32 = 962, .nH4 = 1942, .kT1 = not1, .kT5 = k0, .kT9 = k0, .kT13 = not1},
}};

// Loop 3 reads its damping word back in the sample that stored it (step 83 after step 81).
output_pair<float> small_bright_2_3(small_bright const& p, auto const& s, float x)
{
    // One body serves both programs: p supplies only bases, delays and LFO outputs, while
    // coefficients and grouping are common. An edit to a sum here changes the reference for
    // programs 2 and 3 together.
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    // The sixteen taps take two reads from each H and S line, loop 1's being the literals -844 and
    // -2584. As in program 1, they are read before those lines are rewritten.
    float const v2 = s.M(-844, p.nT1, p.kT1);                                   // 2
    float const v3 = s.M(-2584, p.nT2, not1);                                   // 3
    float const v4 = s.M(p.H2, 504, k0);                                        // 4
    float const v5 = s.M(p.S2, 956, not1);                                      // 5
    float const v6 = s.M(p.H3, 738, p.kT5);                                     // 6
    float const v7 = s.M(p.S3, 998, not1);                                      // 7
    float const v8 = s.M(p.H4, 1446, not1);                                     // 8
    float const v9 = s.M(p.S4, 428, k0);                                        // 9
    float const v10 = s.M(-844, 258, p.kT9);                                    // 10
    float const v11 = s.M(-2584, 260, k0);                                      // 11
    float const v12 = s.M(p.H2, p.nT11, not1);                                  // 12
    float const v13 = s.M(p.S2, 554, k0);                                       // 13
    float const v14 = s.M(p.H3, p.nT13, p.kT13);                                // 14
    float const v15 = s.M(p.S3, 416, k0);                                       // 15
    float const v16 = s.M(p.H4, 842, k0);                                       // 16
    float const v17 = s.M(p.S4, 1782, not1);                                    // 17
    float const v18 = s.D(-6, 38);                                              // 18
    float const v19 = s.D(0, 2);                                                // 19
    // The same diffuser as in program 1, apart from the last section, whose delay is 292 instead
    // of 272. That moves the first loop line from -824 to -844.
    float const v20 = v19 * 0.5f + v18 * 0.75f;                                 // 20
    s.store(-6, -v20);                                                          // 21
    float const v22 = s.D(-48, 90);                                             // 22
    float const v23 = s.D(-6, 38);                                              // 23
    float const v24 = (v22 - v20) * 0.75f + v23;                                // 24
    s.store(-48, -v24);                                                         // 25
    float const v26 = s.M(-142, 168, k0);                                       // 26
    float const v27 = s.D(-48, 90);                                             // 27
    float const v28 = (v26 - v24) * 0.75f + v27;                                // 28
    s.store(-142, -v28);                                                        // 29
    float const v30 = s.M(-314, 230, k2);                                       // 30
    float const v31 = s.M(-142, 168, k0);                                       // 31
    float const v32 = v31 + (v30 - v28) * 0.75f;                                // 32
    s.store(-314, -v32);                                                        // 33
    float const v34 = s.M(-548, 292, k0);                                       // 34
    float const v35 = s.M(-314, 230, k2);                                       // 35
    float const v36 = v35 + (v34 - v32) * 0.75f;                                // 36
    s.store(-548, -v36);                                                        // 37
    float const v38 = s.M(-548, 292, k0);                                       // 38
    float const v39 = s.M(-844, 1736, k2);                                      // 39
    // Each of these loops has two stages of gain -0.5, so the signs cancel: by the coefficients
    // alone, a steady signal comes round at 0.25, as the damping word and the halving after it
    // cancel out.
    float const v40 = s.M(-5278, 1356, k2);                                     // 40
    float const v41 = v40 + v39;                                                // 41
    s.store(-5278, v41 * -0.5f);                                                // 42
    float const v43 = s.M(-5278, 1356, k2);                                     // 43
    s.store(-2584, v43 - v41 * 0.25f);                                          // 44
    float const v45 = s.M(-2584, 2690, k2);                                     // 45
    float const v46 = s.M(-6638, p.nA12, k0);                                   // 46
    float const v47 = v46 + v45;                                                // 47
    s.store(-6638, v47 * -0.5f);                                                // 48
    float const v49 = s.M(-6638, p.nA12, k0);                                   // 49
    float const v50 = s.D(p.F1, 2);                                             // 50
    // The damping read follows both stage reads and precedes the store to F1. The bracket adds the
    // stage output first, and the halved old word joins last.
    float const v51 = v50 * 0.5f + (v49 - v47 * 0.25f);                         // 51
    s.store(p.F1, v51);
    float const v52 = v38 * 1.5f + v36 * -1.125f;                               // 52
    // Loops 1 and 2 take the diffuser output at half level through v53, while loops 3 and 4 take
    // v52 in full at steps 84 and 99.
    float const v53 = v52 * 0.5f;                                               // 53
    s.store(-844, v51 * 0.5f + v53);                                            // 54
    float const v55 = s.M(p.H2, 2780, k2);                                      // 55
    float const v56 = s.M(p.A21, 1352, k2);                                     // 56
    float const v57 = v56 + v55;                                                // 57
    s.store(p.A21, v57 * -0.5f);                                                // 58
    float const v59 = s.M(p.A21, 1352, k2);                                     // 59
    s.store(p.S2, v59 + v57 * -0.25f);                                          // 60
    float const v61 = s.M(p.S2, p.nS2, k2);                                     // 61
    float const v62 = s.M(p.A22, p.nA22, k0);                                   // 62
    float const v63 = v62 + v61;                                                // 63
    s.store(p.A22, v63 * -0.5f);                                                // 64
    float const v65 = s.M(p.A22, p.nA22, k0);                                   // 65
    float const v66 = s.D(p.F2, 2);                                             // 66
    float const v67 = v66 * 0.5f + (v65 + v63 * -0.25f);                        // 67
    s.store(p.F2, v67);
    s.store(p.H2, v67 * 0.5f + v53);                                            // 68
    float const v69 = s.M(p.H3, p.nH3, k2);                                     // 69
    float const v70 = s.M(p.A31, 1424, k2);                                     // 70
    float const v71 = v70 + v69;                                                // 71
    s.store(p.A31, v71 * -0.5f);                                                // 72
    float const v73 = s.M(p.A31, 1424, k2);                                     // 73
    s.store(p.S3, v73 + v71 * -0.25f);                                          // 74
    float const v75 = s.M(p.S3, 1962, k2);                                      // 75
    float const v76 = s.M(p.A32, p.nA32, k0);                                   // 76
    float const v77 = v76 + v75;                                                // 77
    s.store(p.A32, v77 * -0.5f);                                                // 78
    float const v79 = s.M(p.A32, p.nA32, k0);                                   // 79
    float const v80 = s.D(p.F3, 2);                                             // 80
    // The sum is not kept in a local here, unlike in the other three loops, so step 83 has to
    // fetch it from memory.
    s.store(p.F3, v80 * 0.5f + (v79 + v77 * -0.25f));                           // 81
    out.left = (v11 + v10 + v12 + v13 + v14 + v15 + v16 + v17) * 0.75f;         // 82
    // Must stay after step 81: read earlier, F3 would still hold the older word, and the loop
    // would be fed one update late.
    float const v83 = s.mem(p.F3);                                              // 83
    s.store(p.H3, v83 * 0.5f + v52);                                            // 84
    float const v85 = s.M(p.H4, p.nH4, k2);                                     // 85
    float const v86 = s.M(p.A41, 1268, k2);                                     // 86
    float const v87 = v86 + v85;                                                // 87
    s.store(p.A41, v87 * -0.5f);                                                // 88
    float const v89 = s.M(p.A41, 1268, k2);                                     // 89
    s.store(p.S4, v89 + v87 * -0.25f);                                          // 90
    float const v91 = s.M(p.S4, 2042, k2);                                      // 91
    float const v92 = s.M(p.A42, 664, k0);                                      // 92
    float const v93 = v92 + v91;                                                // 93
    s.store(p.A42, v93 * -0.5f);                                                // 94
    // Three groups with a fixed order: v3 + v2 joins v4 + v5, that total is added to v6 + v7 + v8,
    // and v9 comes last. The sum falls between the store and second read of A42 but touches
    // neither.
    out.right = (v6 + v7 + v8 + (v4 + v5 + (v3 + v2)) + v9) * 0.75f;            // 95
    float const v96 = s.M(p.A42, 664, k0);                                      // 96
    float const v97 = s.D(p.F4, 2);                                             // 97
    float const v98 = v97 * 0.5f + (v96 + v93 * -0.25f);                        // 98
    s.store(p.F4, v98);
    s.store(p.H4, v98 * 0.5f + v52);                                            // 99
    return out;
}

output_pair<float> steps(int program, auto const& s, float x)
{
    // Programs other than 1 are looked up in the table, which has rows for 2 and 3 only, so a
    // further program needs a row before it is listed in the test.
    return program == 1 ? small_bright_1(s, x) : small_bright_2_3(of_program(small_brights, program), s, x);
}

constexpr std::array<sized_run, 2> runs{{{25.0f, 6144}, {100.0f, 4096}}};

TEST(mv2_float_small_reverbs_reference, small_bright_reverbs_run_bit_for_bit_as_their_steps)
{
    // The lambda leaves the type of s open, so the same steps can be instantiated for whatever
    // memory access expect_each hands in. The program number is passed through on each call, which
    // means no state is kept here between samples.
    expect_each({1, 2, 3}, runs, [](int program, auto const& s, float x) { return steps(program, s, x); });
}

} // namespace
