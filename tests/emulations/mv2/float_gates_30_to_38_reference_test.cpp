// MV2's slow gates 30, 31, 33 and 34 and fast gate 38 on float memory held bit for bit to their steps,
// written out below as their documentation gives them rather than read from the generator's tables: noise
// through the plug-in's runner and, beside it, through the same frame with the steps in the program's
// place, in "Full Float" with every read modulated at full depth and rate, in the allpass kind (whose slots
// follow the order of the reads) and the spline kind (fractional reads). From cleared memories at 25 and
// 100 %, long enough at 100 % for the gates' windows to have passed, and at both ends of the size range
// from filled memories. The generated bodies and the generator's tables are one source; a sum regrouped in
// a table regroups its body with it, and only steps of their own part from both.

#include "emulations/mv2/float_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using namespace mv2_float_steps;
using qelm::sarvek::output_pair;

// Programs 30 and 31: output taps first, a window of taps on the input line summed with the input, a
// chain of nine sections, then two cross-coupled branches (30) or two separate loops (31).
output_pair<float> slow_gate_30(auto const& s, float x)
{
    // vN holds the result of step N, and the numbers at the right count the steps. A store without
    // a number belongs to the step just above it, as store(14764, v20) does to step 20. A step
    // added or dropped therefore renumbers the names and the margin together.
    output_pair<float> out{};
    float const v1 = x;                                                         // 1
    s.store(0, v1);
    // Each M read stands in a statement of its own, and that fixes the order of the reads: C++ may
    // evaluate the two operands of a + in either order. Moving an M call into a sum, or reordering
    // these lines, could hand the allpass kind's slots to different reads and change the samples
    // while the formula looks the same. Offsets count two to the sample at 100 %, so 722 lies 361
    // samples back.
    float const v2 = s.M(10750, 722, k2);                                       // 2
    float const v3 = s.M(8144, 240, not1);                                      // 3
    float const v4 = s.M(6444, 1722, not3);                                     // 4
    float const v5 = s.M(12218, 252, not1);                                     // 5
    float const v6 = s.M(10750, 1794, not3);                                    // 6
    float const v7 = s.M(6444, 712, k2);                                        // 7
    // The window's LFO arguments go round not1, k2, not3, k0 and begin again, so neighbouring taps
    // never move together. The last tap, 6208, lies 3104 samples back at 100 %, which is how long
    // a click at the input keeps feeding the chain directly.
    float const v8 = s.M(0, 490, not1);                                         // 8
    float const v9 = s.M(0, 1046, k2);                                          // 9
    float const v10 = s.M(0, 1782, not3);                                       // 10
    float const v11 = s.M(0, 2400, k0);                                         // 11
    float const v12 = s.M(0, 3136, not1);                                       // 12
    float const v13 = s.M(0, 3974, k2);                                         // 13
    float const v14 = s.M(0, 5134, not3);                                       // 14
    float const v15 = s.M(0, 5786, k0);                                         // 15
    // The ten terms are added strictly from left to right, with the undelayed input second. Float
    // addition is not associative: 2^24 + 1 + 1 gives 2^24, because each 1 is rounded away, while
    // 1 + 1 + 2^24 gives 2^24 + 2. Sorting the terms or adding parentheses can thus change the
    // last bit and fail the comparison.
    float const v16 = s.M(0, 6208, not1);                                       // 16
    float const v17 = s.M(14764, 490, k0);                                      // 17
    float const v18 = v8 + v1 + v9 + v10 + v11 + v12 + v13 + v14 + v15 + v16;   // 18
    // The window enters the first section at -0.25 - 0.0625 = -0.3125 of its sum, as two products
    // added at different points. With v18 = 16 and v17 = 0 this is -4 + (0 - 1) = -5. Merging them
    // into one product by -0.3125 keeps the value on paper but not the order of rounding.
    float const v19 = v18 * -0.25f + (v17 * 0.625f + v18 * -0.0625f);           // 19
    float const v20 = -v19;                                                     // 20
    s.store(14764, v20);
    float const v21 = s.M(14270, 378, k2);                                      // 21
    float const v22 = s.M(14764, 490, k0);                                      // 22
    float const v23 = v22 + (v20 * 0.5f + v21 * 0.625f) + v19 * -0.125f;        // 23
    float const v24 = -v23;                                                     // 24
    s.store(14270, v24);
    float const v25 = s.M(13888, 290, k0);                                      // 25
    float const v26 = s.M(14270, 378, k2);                                      // 26
    float const v27 = v26 + (v24 * 0.5f + v25 * 0.625f) + v23 * -0.125f;        // 27
    float const v28 = -v27;                                                     // 28
    s.store(13888, v28);
    float const v29 = s.M(13594, 246, k2);                                      // 29
    float const v30 = s.M(13888, 290, k0);                                      // 30
    float const v31 = v30 + (v28 * 0.5f + v29 * 0.625f) + v27 * -0.125f;        // 31
    float const v32 = -v31;                                                     // 32
    s.store(13594, v32);
    float const v33 = s.M(13344, 396, k0);                                      // 33
    float const v34 = s.M(13594, 246, k2);                                      // 34
    float const v35 = v34 + (v32 * 0.5f + v33 * 0.625f) + v31 * -0.125f;        // 35
    s.store(13344, -v35);                                                       // 36
    float const v37 = s.M(13344, 396, k0);                                      // 37
    float const v38 = s.D(12944, 68) * 0.5f + (v37 - v35 * 0.625f);             // 38
    s.store(12944, -v38);                                                       // 39
    float const v40 = s.M(12872, 138, k0);                                      // 40
    float const v41 = v40 * 0.5f + (s.D(12944, 68) - v38 * 0.5f);               // 41
    s.store(12872, -v41);                                                       // 42
    float const v43 = s.M(12872, 138, k0);                                      // 43
    float const v44 = s.M(12730, 208, k2);                                      // 44
    float const v45 = v44 * 0.5f + (v43 - v41 * 0.5f);                          // 45
    s.store(12730, -v45);                                                       // 46
    float const v47 = s.M(12730, 208, k2);                                      // 47
    float const v48 = s.M(12518, 296, k0);                                      // 48
    float const v49 = v48 * 0.5f + (v47 - v45 * 0.5f);                          // 49
    s.store(12518, -v49);                                                       // 50
    float const v51 = s.M(12518, 296, k0);                                      // 51
    float const v52 = s.M(12218, 994, k2);                                      // 52
    float const v53 = s.M(11220, 466, k2);                                      // 53
    // A section with its input halved, written with one factor moved: v54 is twice the section's
    // inner value, so the line gets v54 * -0.5 and the output takes v54 * -0.25. With v52 = 1 and
    // an empty line, -0.5 is stored and -0.25 passed on. Over time the section passes its input at
    // half level, the sign turned.
    float const v54 = v53 + v52;                                                // 54
    s.store(11220, v54 * -0.5f);                                                // 55
    float const v56 = s.M(11220, 466, k2);                                      // 56
    s.store(10750, v56 + v54 * -0.25f);                                         // 57
    float const v58 = s.M(10750, 2020, k0);                                     // 58
    float const v59 = s.M(8726, 578, k0);                                       // 59
    float const v60 = v59 * 0.5f + v58 * 0.75f;                                 // 60
    s.store(8726, -v60);                                                        // 61
    out.left = (v6 + v5 + s.D(8144, 2) + v7) * 0.5f;                            // 62
    float const v63 = s.M(8726, 578, k0);                                       // 63
    float const v64 = v51 - v49 * 0.5f;                                         // 64
    s.store(8144, v60 * 0.5f + v64 - v63);                                      // 65
    float const v66 = s.M(8144, 1180, k2);                                      // 66
    float const v67 = s.M(6960, 512, k2);                                       // 67
    float const v68 = v67 + v66;                                                // 68
    s.store(6960, v68 * -0.5f);                                                 // 69
    float const v70 = s.M(6960, 512, k2);                                       // 70
    s.store(6444, v70 + v68 * -0.25f);                                          // 71
    float const v72 = s.M(6444, 2142, k0);                                      // 72
    float const v73 = s.M(4298, 450, not3);                                     // 73
    float const v74 = v73 * 0.5f + v72 * 0.75f;                                 // 74
    s.store(4298, -v74);                                                        // 75
    out.right = (v3 + v4 + (v2 + s.D(12218, 10))) * 0.5f;                       // 76
    float const v77 = s.M(4298, 450, not3);                                     // 77
    s.store(12218, v74 * 0.5f + v64 - v77);                                     // 78
    return out;
}

output_pair<float> slow_gate_31(auto const& s, float x)
{
    output_pair<float> out{};
    float const v1 = x;                                                         // 1
    s.store(0, v1);
    // All eight output taps are read before any line but the input is written in this sample, four
    // for each side. Unlike gate 30, no fixed read joins the output sums later, so steps 65 and 77
    // only add up values already held.
    float const v2 = s.M(12218, 246, not3);                                     // 2
    float const v3 = s.M(9498, 722, k0);                                        // 3
    float const v4 = s.M(6892, 410, not3);                                      // 4
    float const v5 = s.M(4392, 1722, k0);                                       // 5
    float const v6 = s.M(12218, 252, k0);                                       // 6
    float const v7 = s.M(9498, 1794, not1);                                     // 7
    float const v8 = s.M(6892, 404, k2);                                        // 8
    float const v9 = s.M(4392, 712, not3);                                      // 9
    float const v10 = s.M(0, 490, not1);                                        // 10
    float const v11 = s.M(0, 1782, k2);                                         // 11
    float const v12 = s.M(0, 3136, not3);                                       // 12
    float const v13 = s.M(0, 3974, k0);                                         // 13
    float const v14 = s.M(0, 5492, not1);                                       // 14
    float const v15 = s.M(0, 6490, k2);                                         // 15
    float const v16 = s.M(14764, 490, not3);                                    // 16
    // Seven terms here, the input again second. The longest tap, 6490, lies 3245 samples back at
    // 100 %. The scaling to -0.3125 in the next step is the same as in gate 30, although fewer
    // terms go into the sum.
    float const v17 = v10 + v1 + v11 + v12 + v13 + v14 + v15;                   // 17
    float const v18 = v17 * -0.25f + (v16 * 0.625f + v17 * -0.0625f);           // 18
    float const v19 = -v18;                                                     // 19
    s.store(14764, v19);
    float const v20 = s.M(14270, 378, not1);                                    // 20
    float const v21 = s.M(14764, 490, not3);                                    // 21
    float const v22 = v21 + (v19 * 0.5f + v20 * 0.625f) + v18 * -0.125f;        // 22
    float const v23 = -v22;                                                     // 23
    s.store(14270, v23);
    float const v24 = s.M(13888, 290, not3);                                    // 24
    float const v25 = s.M(14270, 378, not1);                                    // 25
    float const v26 = v25 + (v23 * 0.5f + v24 * 0.625f) + v22 * -0.125f;        // 26
    float const v27 = -v26;                                                     // 27
    s.store(13888, v27);
    float const v28 = s.M(13594, 246, not1);                                    // 28
    float const v29 = s.M(13888, 290, not3);                                    // 29
    float const v30 = v29 + (v27 * 0.5f + v28 * 0.625f) + v26 * -0.125f;        // 30
    float const v31 = -v30;                                                     // 31
    s.store(13594, v31);
    float const v32 = s.M(13344, 396, not3);                                    // 32
    float const v33 = s.M(13594, 246, not1);                                    // 33
    float const v34 = v33 + (v31 * 0.5f + v32 * 0.625f) + v30 * -0.125f;        // 34
    s.store(13344, -v34);                                                       // 35
    float const v36 = s.M(13344, 396, not3);                                    // 36
    float const v37 = s.D(12944, 68) * 0.5f + (v36 - v34 * 0.625f);             // 37
    s.store(12944, -v37);                                                       // 38
    float const v39 = s.M(12872, 138, not3);                                    // 39
    float const v40 = v39 * 0.5f + (s.D(12944, 68) - v37 * 0.5f);               // 40
    s.store(12872, -v40);                                                       // 41
    float const v42 = s.M(12872, 138, not3);                                    // 42
    float const v43 = s.M(12730, 208, not1);                                    // 43
    float const v44 = v43 * 0.5f + (v42 - v40 * 0.5f);                          // 44
    s.store(12730, -v44);                                                       // 45
    float const v46 = s.M(12730, 208, not1);                                    // 46
    float const v47 = s.M(12518, 296, not3);                                    // 47
    float const v48 = v47 * 0.5f + (v46 - v44 * 0.5f);                          // 48
    s.store(12518, -v48);                                                       // 49
    float const v50 = s.M(12518, 296, not3);                                    // 50
    float const v51 = s.M(12218, 2246, not1);                                   // 51
    float const v52 = s.M(9968, 466, not1);                                     // 52
    float const v53 = v52 * 0.5f + v51 * 0.75f;                                 // 53
    s.store(9968, -v53);                                                        // 54
    float const v55 = s.M(9968, 466, not1);                                     // 55
    s.store(9498, v55 - v53 * 0.5f);                                            // 56
    float const v57 = s.M(9498, 2020, k2);                                      // 57
    float const v58 = s.M(9498, 2022, not3);                                    // 58
    float const v59 = s.M(7474, 578, k2);                                       // 59
    // Two taps two words apart are added, one sample at 100 %. Their sum times -0.25 is their mean
    // times -0.5, which dulls the loop: equal values of 1 give -0.5, while +1 and -1 cancel. The
    // taps have different LFO arguments, so their distance drifts with the modulation. The bracket
    // adds the taps before scaling; scaling each one first would change the grouping.
    float const v60 = v59 * 0.5f + (v58 + v57) * -0.25f;                        // 60
    s.store(7474, -v60);                                                        // 61
    float const v62 = s.M(7474, 578, k2);                                       // 62
    float const v63 = v50 - v48 * 0.5f;                                         // 63
    s.store(12218, v60 * 0.5f + v63 - v62);                                     // 64
    out.left = (v7 + v6 + v8 + v9) * 0.5f;                                      // 65
    float const v66 = s.M(6892, 1980, k0);                                      // 66
    float const v67 = s.M(4908, 512, k0);                                       // 67
    float const v68 = v67 * 0.5f + v66 * 0.75f;                                 // 68
    s.store(4908, -v68);                                                        // 69
    float const v70 = s.M(4908, 512, k0);                                       // 70
    s.store(4392, v70 - v68 * 0.5f);                                            // 71
    float const v72 = s.M(4392, 2742, not1);                                    // 72
    float const v73 = s.M(4392, 2744, k2);                                      // 73
    float const v74 = s.M(1646, 450, k0);                                       // 74
    float const v75 = v74 * 0.5f + (v73 + v72) * -0.25f;                        // 75
    s.store(1646, -v75);                                                        // 76
    out.right = (v4 + v5 + (v3 + v2)) * 0.5f;                                   // 77
    float const v78 = s.M(1646, 450, k0);                                       // 78
    s.store(6892, v75 * 0.5f + v63 - v78);                                      // 79
    return out;
}

// Program 38: two short chains fed from the window sums of earlier samples, then a smoothed input and a
// window of 25 taps on its line, summed into the word the chains read.
output_pair<float> fast_gate_38(auto const& s, float x)
{
    output_pair<float> out{};
    float const v1 = s.D(4596, 42) + s.D(22, 4);                                // 1
    s.store(4596, v1 * -0.5f);                                                  // 2
    float const v3 = s.D(4550, 106) * 0.5f + (s.D(4596, 42) - v1 * 0.25f);      // 3
    s.store(4550, -v3);                                                         // 4
    float const v5 = s.M(4440, 346, k2);                                        // 5
    float const v6 = v5 * 0.5f + (v3 * -0.5f + s.D(4550, 106));                 // 6
    s.store(4440, -v6);                                                         // 7
    float const v8 = s.M(4440, 346, k2);                                        // 8
    float const v9 = s.D(4090, 64) + s.D(22, 4);                                // 9
    s.store(4090, v9 * -0.5f);                                                  // 10
    float const v11 = s.M(4022, 150, k2);                                       // 11
    float const v12 = v11 * 0.5f + (s.D(4090, 64) - v9 * 0.25f);                // 12
    s.store(4022, -v12);                                                        // 13
    float const v14 = s.M(4022, 150, k2);                                       // 14
    float const v15 = s.M(3868, 266, not3);                                     // 15
    float const v16 = v15 * 0.5f + v14 + v12 * -0.5f;                           // 16
    s.store(3868, -v16);                                                        // 17
    float const v18 = s.M(3868, 266, not3);                                     // 18
    // A one-pole smoother: half the input plus 0.75 of the value one sample back at 100 %. A
    // single 1 gives 0.5, 0.375, 0.28125 and so on, and a steady 1 settles at 0.5 / (1 - 0.75) =
    // 2. The next step halves the smoothed signal again, so a steady 1 stands at 1 on the window's
    // line.
    s.store(-4, x * 0.5f + s.D(-4, 2) * 0.75f);                                 // 19
    s.store(-22, s.D(-4, 16) * 0.5f);                                           // 20
    // The 25 window taps read line -22, which was written one step earlier, and go round k0, not1,
    // k2, not3. They run from 304 to 7116 words, or 152 to 3558 samples at 100 %, so nothing of
    // the current input reaches the sum directly.
    float const v21 = s.M(-22, 304, k0);                                        // 21
    float const v22 = s.M(-22, 444, not1);                                      // 22
    float const v23 = s.M(-22, 802, k2);                                        // 23
    float const v24 = s.M(-22, 1046, not3);                                     // 24
    float const v25 = s.M(-22, 1500, k0);                                       // 25
    float const v26 = s.M(-22, 1728, not1);                                     // 26
    float const v27 = s.M(-22, 2108, k2);                                       // 27
    float const v28 = s.M(-22, 2216, not3);                                     // 28
    float const v29 = s.M(-22, 2444, k0);                                       // 29
    float const v30 = s.M(-22, 2846, not1);                                     // 30
    float const v31 = s.M(-22, 3088, k2);                                       // 31
    float const v32 = s.M(-22, 3462, not3);                                     // 32
    float const v33 = s.M(-22, 3702, k0);                                       // 33
    float const v34 = s.M(-22, 4070, not1);                                     // 34
    float const v35 = s.M(-22, 4276, k2);                                       // 35
    float const v36 = s.M(-22, 4490, not3);                                     // 36
    float const v37 = s.M(-22, 4864, k0);                                       // 37
    float const v38 = s.M(-22, 5136, not1);                                     // 38
    float const v39 = s.M(-22, 5420, k2);                                       // 39
    float const v40 = s.M(-22, 5724, not3);                                     // 40
    float const v41 = s.M(-22, 6050, k0);                                       // 41
    float const v42 = s.M(-22, 6220, not1);                                     // 42
    float const v43 = s.M(-22, 6512, k2);                                       // 43
    float const v44 = s.M(-22, 6880, not3);                                     // 44
    float const v45 = s.M(-22, 7116, k0);                                       // 45
    // The nesting is part of the arithmetic. The innermost pair v22 + v21 forms a sum of its own,
    // and each bracket outside it adds its own terms from left to right before taking in the inner
    // result. The groups hold 2, 2, 3, 4, 5, 6 and 3 taps from the inside out, 25 in all.
    // Flattening the brackets changes the roundings.
    s.store(22, (v43 + v44 + v45 + (v37 + v38 + v39 + v40 + v41 + v42 + (v32 + v33 + v34 + v35 + v36 + (v28 + v29 + v30 + v31 + (v25 + v26 + v27 + (v23 + v24 + (v22 + v21))))))) * -0.5f); // 46
    // v18 - 0.5 * v16 is the output of the chain's last section, raised by 1.5. Multiplied out,
    // that gives the factors -0.75 and 1.5, each applied before the addition. With the halved
    // entry of the chain, the window word passes at 0.5 * 1.5 = 0.75 in size.
    out.left = v16 * -0.75f + v18 * 1.5f;                                       // 47
    out.right = v6 * -0.75f + v8 * 1.5f;                                        // 48
    return out;
}

// Programs 33 and 34: a burst of the input and seventeen taps of it through a chain of eight sections
// (steps 1 to 64, alike but for the lines and LFO outputs of the eight output reads Bn, kn), then two
// damped loops (33) or a ninth section and two loops coupled crosswise (34).
struct slow_gate {
    int program;
    // B1 to B4 are the lines behind the right output and B5 to B8 those behind the left. Both rows
    // of the table name the same four lines twice, so each line is tapped once for each side, at
    // different offsets.
    std::int32_t B1, B2, B3, B4, B5, B6, B7, B8;
    // These members share names with the LFO constants used in the function: p.k2 is the argument
    // of the second output read, bare k2 is the constant. For program 33 the two happen to be
    // equal, for program 34 p.k2 is not3, so dropping the p. would go unnoticed in one program and
    // break the other.
    lfo k1, k2, k3, k4, k5, k6, k7, k8;
};

constexpr std::array<slow_gate, 2> slow_gates{{
    {.program = 33, .B1 = 12518, .B2 = 9798, .B3 = 7192, .B4 = 4692, .B5 = 12518, .B6 = 9798, .B7 = 7192,
     .B8 = 4692, .k1 = k0, .k2 = k2, .k3 = not1, .k4 = not3, .k5 = not1, .k6 = not3, .k7 = k0, .k8 = k2},
    {.program = 34, .B1 = 12218, .B2 = 9498, .B3 = 6892, .B4 = 4392, .B5 = 12218, .B6 = 9498, .B7 = 6892,
     .B8 = 4392, .k1 = k2, .k2 = not3, .k3 = k2, .k4 = not3, .k5 = not3, .k6 = k0, .k7 = not1, .k8 = k2},
}};

output_pair<float> slow_gate_33_34(slow_gate const& p, auto const& s, float x)
{
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    float const v2 = s.M(p.B1, 246, p.k1);                                      // 2
    float const v3 = s.M(p.B2, 722, p.k2);                                      // 3
    float const v4 = s.M(p.B3, 410, p.k3);                                      // 4
    float const v5 = s.M(p.B4, 1722, p.k4);                                     // 5
    float const v6 = s.M(p.B5, 252, p.k5);                                      // 6
    float const v7 = s.M(p.B6, 1794, p.k6);                                     // 7
    float const v8 = s.M(p.B7, 404, p.k7);                                      // 8
    float const v9 = s.M(p.B8, 712, p.k8);                                      // 9
    // This term is read back from the word that step 1 stored, whereas gates 30 and 31 add the
    // input value itself. Step 1 must therefore stay ahead of it.
    float const v10 = s.mem(0);                                                 // 10
    float const v11 = s.M(0, 490, not1);                                        // 11
    float const v12 = s.M(0, 1782, k2);                                         // 12
    float const v13 = s.M(0, 3136, not3);                                       // 13
    float const v14 = s.M(0, 3974, k0);                                         // 14
    float const v15 = s.M(0, 5492, not1);                                       // 15
    float const v16 = s.M(0, 6490, k2);                                         // 16
    float const v17 = s.M(0, 7356, not3);                                       // 17
    float const v18 = s.M(0, 8464, k0);                                         // 18
    float const v19 = s.M(0, 9960, not1);                                       // 19
    float const v20 = s.M(0, 10246, k2);                                        // 20
    float const v21 = s.M(0, 11530, not3);                                      // 21
    float const v22 = s.M(0, 12690, k0);                                        // 22
    float const v23 = s.M(0, 14090, not1);                                      // 23
    float const v24 = s.M(0, 15178, k2);                                        // 24
    float const v25 = s.M(0, 16490, not3);                                      // 25
    float const v26 = s.M(0, 17062, k0);                                        // 26
    float const v27 = s.M(0, 17842, not1);                                      // 27
    float const v28 = s.M(14764, 490, k2);                                      // 28
    // Eighteen terms in two groups: the stored input and the even-numbered taps from v16 on are
    // added first, then the eleven in the bracket, and the two sums last. The split does not
    // follow the order of the delays, so a plain loop over the taps would round differently.
    float const v29 = v10 + v16 + v18 + v20 + v22 + v24 + v26 + (v11 + v12 + v13 + v14 + v15 + v17 + v19 + v21 + v23 + v25 + v27); // 29
    // The same -0.3125 of the window as in gates 30 and 31, but grouped another way: the feedback
    // comes first, then the -0.0625 product, then the -0.25 product. The two forms are equal on
    // paper and may differ in the last bit, so neither can stand in for the other.
    float const v30 = v28 * 0.625f + v29 * -0.0625f + v29 * -0.25f;             // 30
    s.store(14764, -v30);                                                       // 31
    float const v32 = s.M(14270, 378, k0);                                      // 32
    float const v33 = s.mem(14764);                                             // 33
    float const v34 = s.M(14764, 490, k2);                                      // 34
    float const v35 = v30 * -0.125f + (v32 * 0.625f + v33 * 0.5f + v34);        // 35
    s.store(14270, -v35);                                                       // 36
    float const v37 = s.M(13888, 290, k2);                                      // 37
    float const v38 = s.mem(14270);                                             // 38
    float const v39 = s.M(14270, 378, k0);                                      // 39
    float const v40 = v35 * -0.125f + (v37 * 0.625f + v38 * 0.5f + v39);        // 40
    s.store(13888, -v40);                                                       // 41
    float const v42 = s.M(13594, 246, k0);                                      // 42
    float const v43 = s.mem(13888);                                             // 43
    float const v44 = s.M(13888, 290, k2);                                      // 44
    float const v45 = v40 * -0.125f + (v42 * 0.625f + v43 * 0.5f + v44);        // 45
    s.store(13594, -v45);                                                       // 46
    float const v47 = s.M(13344, 396, k2);                                      // 47
    float const v48 = s.mem(13594);                                             // 48
    float const v49 = s.M(13594, 246, k0);                                      // 49
    float const v50 = v45 * -0.125f + (v47 * 0.625f + v48 * 0.5f + v49);        // 50
    s.store(13344, -v50);                                                       // 51
    float const v52 = s.M(13344, 396, k2);                                      // 52
    float const v53 = s.D(12944, 68);                                           // 53
    float const v54 = v52 - v50 * 0.625f + v53 * 0.5f;                          // 54
    s.store(12944, -v54);                                                       // 55
    float const v56 = s.D(12944, 68);                                           // 56
    float const v57 = s.M(12872, 138, k2);                                      // 57
    float const v58 = v56 - v54 * 0.5f + v57 * 0.5f;                            // 58
    s.store(12872, -v58);                                                       // 59
    float const v60 = s.M(12872, 138, k2);                                      // 60
    float const v61 = s.M(12730, 208, k0);                                      // 61
    float const v62 = v60 - v58 * 0.5f + v61 * 0.5f;                            // 62
    s.store(12730, -v62);                                                       // 63
    float const v64 = s.M(12730, 208, k0);                                      // 64
    if (p.program == 33) {
        float const v65 = s.M(12518, 2246, k2);                                 // 65
        float const v66 = s.M(10268, 466, k2);                                  // 66
        float const v67 = v65 + v66;                                            // 67
        s.store(10268, v67 * -0.5f);                                            // 68
        float const v69 = s.M(10268, 466, k2);                                  // 69
        s.store(9798, v67 * -0.25f + v69);                                      // 70
        float const v71 = s.M(9798, 2020, k0);                                  // 71
        float const v72 = s.M(7774, 578, k0);                                   // 72
        float const v73 = v71 + v72;                                            // 73
        s.store(7774, v73 * -0.5f);                                             // 74
        out.left = (v6 + v7 + v8 + v9) * 0.5f;                                  // 75
        float const v76 = s.M(7774, 578, k0);                                   // 76
        float const v77 = s.D(1492, 2);                                         // 77
        float const v78 = v73 * -0.25f + v76 + v77 * 0.5f;                      // 78
        s.store(1492, v78);
        float const v79 = v64 - v62 * 0.5f;                                     // 79
        // The loop returns to its own line. Two halved sections, the damper and this 0.75 give a
        // slow signal at most 0.5 * 0.5 * 2 * 0.75 = 0.375 for each pass. Raising the damper's 0.5
        // also raises this figure, since its steady gain is 1 / (1 - 0.5). v79, the eighth
        // section's output, feeds both loops.
        s.store(12518, v78 * 0.75f + v79);                                      // 80
        float const v81 = s.M(7192, 1980, k2);                                  // 81
        float const v82 = s.M(5208, 512, k2);                                   // 82
        float const v83 = v81 + v82;                                            // 83
        s.store(5208, v83 * -0.5f);                                             // 84
        float const v85 = s.M(5208, 512, k2);                                   // 85
        s.store(4692, v83 * -0.25f + v85);                                      // 86
        out.right = (v2 + v3 + v4 + v5) * 0.5f;                                 // 87
        float const v88 = s.M(4692, 2742, k0);                                  // 88
        float const v89 = s.M(1946, 450, k0);                                   // 89
        float const v90 = v88 + v89;                                            // 90
        s.store(1946, v90 * -0.5f);                                             // 91
        float const v92 = s.M(1946, 450, k0);                                   // 92
        float const v93 = s.D(1486, 2);                                         // 93
        float const v94 = v90 * -0.25f + v92 + v93 * 0.5f;                      // 94
        s.store(1486, v94);
        s.store(7192, v79 + v94 * 0.75f);                                       // 95
    } else {
        float const v65 = s.M(12518, 296, k2);                                  // 65
        float const v66 = v64 - v62 * 0.5f + v65 * 0.5f;                        // 66
        s.store(12518, -v66);                                                   // 67
        float const v68 = s.M(12518, 296, k2);                                  // 68
        float const v69 = s.M(12218, 2246, k0);                                 // 69
        float const v70 = s.M(9968, 466, k0);                                   // 70
        float const v71 = v69 * 0.75f + v70 * 0.5f;                             // 71
        s.store(9968, -v71);                                                    // 72
        out.left = (v6 + v7 + v8 + v9) * 0.5f;                                  // 73
        float const v74 = s.M(9968, 466, k0);                                   // 74
        s.store(9498, v74 - v71 * 0.5f);                                        // 75
        float const v76 = s.M(9498, 2020, not1);                                // 76
        float const v77 = s.M(9498, 2022, k2);                                  // 77
        float const v78 = s.M(7474, 578, not1);                                 // 78
        float const v79 = (v76 + v77) * -0.25f + v78 * 0.5f;                    // 79
        s.store(7474, -v79);                                                    // 80
        float const v81 = s.M(7474, 578, not1);                                 // 81
        float const v82 = v68 - v66 * 0.5f;                                     // 82
        s.store(6892, v79 * 0.5f + v82 - v81);                                  // 83
        float const v84 = s.M(6892, 1980, not3);                                // 84
        float const v85 = s.M(4908, 512, not3);                                 // 85
        float const v86 = v84 * 0.75f + v85 * 0.5f;                             // 86
        s.store(4908, -v86);                                                    // 87
        out.right = (v2 + v3 + v4 + v5) * 0.5f;                                 // 88
        float const v89 = s.M(4908, 512, not3);                                 // 89
        s.store(4392, v89 - v86 * 0.5f);                                        // 90
        float const v91 = s.M(4392, 2742, k0);                                  // 91
        float const v92 = s.M(4392, 2744, not1);                                // 92
        float const v93 = s.M(1646, 450, not3);                                 // 93
        float const v94 = (v91 + v92) * -0.25f + v93 * 0.5f;                    // 94
        s.store(1646, -v94);                                                    // 95
        float const v96 = s.M(1646, 450, not3);                                 // 96
        // The order of the terms differs from step 83: the chain's output comes first, then the
        // half of v94, then the subtraction. Copying one line over the other would change the
        // rounding.
        s.store(12218, v82 + v94 * 0.5f - v96);                                 // 97
    }
    return out;
}

output_pair<float> steps(int program, auto const& s, float x)
{
    switch (program) {
    case 30: return slow_gate_30(s, x);
    case 31: return slow_gate_31(s, x);
    case 38: return fast_gate_38(s, x);
    // Programs without a case of their own end up in the table lookup, so a program added to the
    // test's list needs either a case here or a row in slow_gates.
    default: return slow_gate_33_34(of_program(slow_gates, program), s, x);
    }
}

// At 100 % the longest window tap (program 33's, 17842) reaches 8921 samples back.
constexpr std::array<sized_run, 2> runs{{{25.0f, 6144}, {100.0f, 9216}}};

TEST(mv2_float_gates_30_to_38_reference, slow_gates_and_fast_gate_38_run_bit_for_bit_as_their_steps)
{
    // The lambda wraps steps because steps is a function template: its s has a type that differs
    // with the memory under test, and a bare template name cannot be passed as an argument to be
    // deduced.
    expect_each({30, 31, 33, 34, 38}, runs, [](int program, auto const& s, float x) { return steps(program, s, x); });
}

} // namespace
