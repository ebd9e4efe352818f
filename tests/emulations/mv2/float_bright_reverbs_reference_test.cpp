// MV2's bright reverbs 15, 19, 20 and 27 on float memory held bit for bit to their steps, written out below
// as their documentation gives them rather than read from the generator's tables: noise through the
// plug-in's runner and, beside it, through the same frame with the steps in the program's place, in "Full
// Float" with every read modulated at full depth and rate, in the allpass kind (whose slots follow the
// order of the reads) and the spline kind (fractional reads). From cleared memories at 25 and 100 %, and at
// both ends of the size range from filled memories. The generated bodies and the generator's tables are one
// source; a sum regrouped in a table regroups its body with it, and only steps of their own part from both.

#include "emulations/mv2/float_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using namespace mv2_float_steps;
using qelm::sarvek::output_pair;

// Programs 15 and 27: fourteen output taps, a five-section diffuser and two loops of four segments, each
// closed through a low-pass word; 27's loops take their first segments' reads unscaled, scale their second
// segments' sums rather than their terms, and close without a low-pass word.
output_pair<float> medium_bright_15(auto const& s, float x)
{
    // Modulated reads stand one to a statement throughout, because C++ leaves the order in which a
    // sum's operands are evaluated open and the allpass slots follow the order of the reads.
    // Folding two of them into one expression, or moving one past another, could hand them each
    // other's slots.
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    // Steps 2 to 8 gather the right output's seven taps and steps 9 to 15 the left's, ahead of the
    // stores that refill the tapped lines. Both sides tap the same six lines at different lengths;
    // the seventh tap is on 15050 for the right and on 13104 for the left.
    float const v2 = s.M(-924, 1040, not1);                                     // 2
    float const v3 = s.M(-2864, 668, not1);                                     // 3
    float const v4 = s.M(-4492, 504, k0);                                       // 4
    float const v5 = s.M(-6408, 956, not1);                                     // 5
    float const v6 = s.M(-14402, 738, not1);                                    // 6
    float const v7 = s.M(-15952, 998, not1);                                    // 7
    // Offsets wrap: taken modulo 32768, 15050 is -17718, which is 1766 below -15952 and leaves
    // room for that line's longest read of 1762. Neighbouring lines are spaced this way down to
    // 4934, with at least four words to spare, so lengthening a read means moving the lines below
    // it.
    float const v8 = s.M(15050, 1446, not1);                                    // 8
    float const v9 = s.M(-924, 258, k0);                                        // 9
    float const v10 = s.M(-2864, 260, k0);                                      // 10
    float const v11 = s.M(-4492, 918, not1);                                    // 11
    float const v12 = s.M(-6408, 554, k0);                                      // 12
    float const v13 = s.M(-14402, 726, k0);                                     // 13
    float const v14 = s.M(-15952, 416, k0);                                     // 14
    float const v15 = s.M(13104, 1782, k2);                                     // 15
    // The first diffuser section is an allpass of coefficient 0.75 with its input halved. It
    // stores its node negated, and its output, the delayed word minus 0.75 of the node, is not
    // kept as a value of its own but folded into the sum of step 18.
    float const v16 = s.D(0, 2) * 0.5f + s.D(-6, 38) * 0.75f;                   // 16
    s.store(-6, -v16);                                                          // 17
    // Two things happen in one sum: section 1's output, D(-6, 38) - 0.75 v16, and section 2's
    // feedback, 0.75 of D(-48, 90). The difference is taken before the product, and multiplying
    // the terms separately could round to another last bit.
    float const v18 = (s.D(-48, 90) - v16) * 0.75f + s.D(-6, 38);               // 18
    s.store(-48, -v18);                                                         // 19
    float const v20 = s.M(-142, 168, k0);                                       // 20
    // With the diffuser's lines empty and 1 read from the input, the nodes run 0.5, -0.375,
    // 0.28125, -0.2109375, 0.158203125, and v32 comes to -0.11865234375, which is 0.5 times 0.75
    // to the fifth power with the sign turned at each of the five sections.
    float const v21 = (v20 - v18) * 0.75f + s.D(-48, 90);                       // 21
    s.store(-142, -v21);                                                        // 22
    float const v23 = s.M(-314, 250, k2);                                       // 23
    // Line -142 is read a second time, after its store, with the length and LFO output of step 20.
    // Reusing v20 would leave out a read and move the later ones to other slots, even where the
    // two values agree.
    float const v24 = s.M(-142, 168, k0);                                       // 24
    float const v25 = v24 + (v23 - v21) * 0.75f;                                // 25
    s.store(-314, -v25);                                                        // 26
    float const v27 = s.M(-568, 352, k0);                                       // 27
    float const v28 = s.M(-314, 250, k2);                                       // 28
    float const v29 = v28 + (v27 - v25) * 0.75f;                                // 29
    s.store(-568, -v29);                                                        // 30
    float const v31 = s.M(-568, 352, k0);                                       // 31
    // v32 is the diffuser's finished output. It feeds both loops, at steps 57 and 84, and is the
    // only value they share; neither loop stores into the other's lines.
    float const v32 = v31 - v29 * 0.75f;                                        // 32
    // Here starts the first of four like segments: the end of a delay line, scaled by 0.75, goes
    // through an allpass of coefficient 0.5 into the next delay line. With 1 at the end of the
    // delay and the allpass line empty, v35 is 0.75, -0.75 is stored and -0.375 is passed on.
    float const v33 = s.M(-924, 1936, k2);                                      // 33
    float const v34 = s.M(-8632, 1356, k2);                                     // 34
    float const v35 = v34 * 0.5f + v33 * 0.75f;                                 // 35
    s.store(-8632, -v35);                                                       // 36
    // The second read of the allpass line must keep the length and LFO output of the first, or the
    // feedback and the output would be taken at different delays and the section would no longer
    // pass all frequencies alike.
    float const v37 = s.M(-8632, 1356, k2);                                     // 37
    s.store(-2864, v37 - v35 * 0.5f);                                           // 38
    float const v39 = s.M(-2864, 1624, k2);                                     // 39
    float const v40 = s.M(-9992, 1224, k0);                                     // 40
    float const v41 = v40 * 0.5f + v39 * 0.75f;                                 // 41
    s.store(-9992, -v41);                                                       // 42
    float const v43 = s.M(-9992, 1224, k0);                                     // 43
    s.store(-4492, v43 - v41 * 0.5f);                                           // 44
    float const v45 = s.M(-4492, 1912, k2);                                     // 45
    float const v46 = s.M(-11220, 1512, k2);                                    // 46
    float const v47 = v46 * 0.5f + v45 * 0.75f;                                 // 47
    s.store(-11220, -v47);                                                      // 48
    float const v49 = s.M(-11220, 1512, k2);                                    // 49
    s.store(-6408, v49 - v47 * 0.5f);                                           // 50
    float const v51 = s.M(-6408, 2220, k2);                                     // 51
    float const v52 = s.M(-12736, 1662, k0);                                    // 52
    float const v53 = v52 * 0.5f + v51 * 0.75f;                                 // 53
    s.store(-12736, -v53);                                                      // 54
    float const v55 = s.M(-12736, 1662, k0);                                    // 55
    // The low-pass word keeps half of its earlier value and adds the loop's signal whole, so a
    // steady 1 settles at 2. Step 57 takes half of it, which brings the gain for a steady signal
    // back to 1.
    float const v56 = s.D(4940, 2) * 0.5f + (v55 - v53 * 0.5f);                 // 56
    s.store(4940, v56);
    // This store closes the first loop onto the line step 33 reads. With the reads at rest, a trip
    // round has a gain of at most 0.75 to the fourth power, about 0.316: the allpasses keep the
    // level and the low-pass can only lower it.
    s.store(-924, v56 * 0.5f + v32);                                            // 57
    // The second loop repeats the first's four segments from line -14402 through -15952, 15050 and
    // 13104, and closes through low-pass word 4934 instead of 4940.
    float const v58 = s.M(-14402, 1546, k2);                                    // 58
    float const v59 = s.M(10680, 1024, k0);                                     // 59
    float const v60 = v59 * 0.5f + v58 * 0.75f;                                 // 60
    s.store(10680, -v60);                                                       // 61
    float const v62 = s.M(10680, 1024, k0);                                     // 62
    s.store(-15952, v62 - v60 * 0.5f);                                          // 63
    float const v64 = s.M(-15952, 1762, k2);                                    // 64
    float const v65 = s.M(9652, 1562, k2);                                      // 65
    float const v66 = v65 * 0.5f + v64 * 0.75f;                                 // 66
    s.store(9652, -v66);                                                        // 67
    // The sum uses only values read at steps 9 to 15, so its place among the loop's steps takes no
    // slot and changes no read. The additions run from left to right, and that order is part of
    // what is compared.
    out.left = (v10 + v9 + v11 + v12 + v13 + v14 + v15) * 1.125f;               // 68
    float const v69 = s.M(9652, 1562, k2);                                      // 69
    s.store(15050, v69 - v66 * 0.5f);                                           // 70
    float const v71 = s.M(15050, 1942, k2);                                     // 71
    float const v72 = s.M(8086, 1268, k0);                                      // 72
    float const v73 = v72 * 0.5f + v71 * 0.75f;                                 // 73
    s.store(8086, -v73);                                                        // 74
    float const v75 = s.M(8086, 1268, k0);                                      // 75
    s.store(13104, v75 - v73 * 0.5f);                                           // 76
    float const v77 = s.M(13104, 2420, not3);                                   // 77
    float const v78 = s.M(6814, 1864, k2);                                      // 78
    float const v79 = v78 * 0.5f + v77 * 0.75f;                                 // 79
    s.store(6814, -v79);                                                        // 80
    // The parentheses set the rounding. In float, 1 + 2^-24 + 2^-24 from left to right stays at 1,
    // while 1 + (2^-24 + 2^-24) gives 1 + 2^-23, so a regrouped sum can fail a comparison bit for
    // bit.
    out.right = (v6 + v7 + v8 + (v4 + v5 + (v3 + v2))) * 1.125f;                // 81
    float const v82 = s.M(6814, 1864, k2);                                      // 82
    float const v83 = s.D(4934, 2) * 0.5f + (v82 - v79 * 0.5f);                 // 83
    s.store(4934, v83);
    s.store(-14402, v83 * 0.5f + v32);                                          // 84
    return out;
}

// The taps and the diffuser have the shape of program 15's, with the same diffuser lines and
// lengths. The loops run -924, -2864, -5042, -7864 and -15602, 15416, 12944, 10050, and the last
// segment of each stores straight into the loop's first line.
output_pair<float> large_bright_27(auto const& s, float x)
{
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    float const v2 = s.M(-924, 840, not1);                                      // 2
    float const v3 = s.M(-2864, 668, k0);                                       // 3
    float const v4 = s.M(-5042, 504, not3);                                     // 4
    float const v5 = s.M(-7864, 956, k0);                                       // 5
    float const v6 = s.M(-15602, 738, k0);                                      // 6
    float const v7 = s.M(15416, 998, not3);                                     // 7
    float const v8 = s.M(12944, 646, not3);                                     // 8
    float const v9 = s.M(-924, 258, k0);                                        // 9
    float const v10 = s.M(-2864, 260, not3);                                    // 10
    float const v11 = s.M(-5042, 918, k0);                                      // 11
    float const v12 = s.M(-7864, 554, not3);                                    // 12
    float const v13 = s.M(-15602, 726, not3);                                   // 13
    float const v14 = s.M(15416, 416, k2);                                      // 14
    float const v15 = s.M(10050, 982, k0);                                      // 15
    float const v16 = s.D(0, 2) * 0.5f + s.D(-6, 38) * 0.75f;                   // 16
    s.store(-6, -v16);                                                          // 17
    float const v18 = (s.D(-48, 90) - v16) * 0.75f + s.D(-6, 38);               // 18
    s.store(-48, -v18);                                                         // 19
    float const v20 = s.M(-142, 168, k0);                                       // 20
    float const v21 = (v20 - v18) * 0.75f + s.D(-48, 90);                       // 21
    s.store(-142, -v21);                                                        // 22
    float const v23 = s.M(-314, 250, k2);                                       // 23
    float const v24 = s.M(-142, 168, k0);                                       // 24
    float const v25 = v24 + (v23 - v21) * 0.75f;                                // 25
    s.store(-314, -v25);                                                        // 26
    float const v27 = s.M(-568, 352, k0);                                       // 27
    float const v28 = s.M(-314, 250, k2);                                       // 28
    float const v29 = v28 + (v27 - v25) * 0.75f;                                // 29
    s.store(-568, -v29);                                                        // 30
    float const v31 = s.M(-568, 352, k0);                                       // 31
    float const v32 = v31 - v29 * 0.75f;                                        // 32
    float const v33 = s.M(-924, 1936, k2);                                      // 33
    float const v34 = s.M(-10676, 2112, not1);                                  // 34
    // With the delay's read taken whole, this segment passes its signal at gain 1 where program
    // 15's passes 0.75. A 1 at the end of the delay and an empty allpass line give v35 = 1, a
    // stored -1 and -0.5 passed on.
    float const v35 = v34 * 0.5f + v33;                                         // 35
    s.store(-10676, -v35);                                                      // 36
    float const v37 = s.M(-10676, 2112, not1);                                  // 37
    s.store(-2864, v37 - v35 * 0.5f);                                           // 38
    // Line -2864 is read twice, at 2174 and 2176 words and on different LFO outputs. The two reads
    // are added to each other before the allpass word joins them, and the order of the reads
    // decides their slots.
    float const v39 = s.M(-2864, 2174, not1);                                   // 39
    float const v40 = s.M(-2864, 2176, k2);                                     // 40
    float const v41 = s.M(-12792, 1224, not3);                                  // 41
    float const v42 = v41 + (v40 + v39);                                        // 42
    // The scale of 0.5 sits on the store and not on the terms, so v42 is twice the usual node and
    // the output takes a quarter of it. With both delay reads at 1 and the allpass line empty, v42
    // is 2, -1 is stored and -0.5 is passed on, as if the mean of the two reads had entered whole.
    s.store(-12792, v42 * -0.5f);                                               // 43
    float const v44 = s.M(-12792, 1224, not3);                                  // 44
    s.store(-5042, v44 + v42 * -0.25f);                                         // 45
    float const v46 = s.M(-5042, 2818, not1);                                   // 46
    float const v47 = s.M(-14020, 712, not1);                                   // 47
    float const v48 = v47 * 0.5f + v46 * 0.75f;                                 // 48
    s.store(-14020, -v48);                                                      // 49
    float const v50 = s.M(-14020, 712, not1);                                   // 50
    s.store(-7864, v50 - v48 * 0.5f);                                           // 51
    float const v52 = s.M(-7864, 2808, not1);                                   // 52
    float const v53 = s.M(-14736, 862, not3);                                   // 53
    float const v54 = v53 * 0.5f + v52 * 0.75f;                                 // 54
    s.store(-14736, -v54);                                                      // 55
    float const v56 = s.M(-14736, 862, not3);                                   // 56
    // No low-pass word stands between the last segment and the loop's first line, and the
    // diffuser's output is added last. With the reads at rest, the segments' gains of 1, 1, 0.75
    // and 0.75 allow at most 0.5625 per trip.
    s.store(-924, v56 + v54 * -0.5f + v32);                                     // 57
    float const v58 = s.M(-15602, 1746, not1);                                  // 58
    float const v59 = s.M(6826, 1974, k2);                                      // 59
    float const v60 = v59 * 0.5f + v58;                                         // 60
    s.store(6826, -v60);                                                        // 61
    float const v62 = s.M(6826, 1974, k2);                                      // 62
    s.store(15416, v62 - v60 * 0.5f);                                           // 63
    float const v64 = s.M(15416, 2470, not1);                                   // 64
    float const v65 = s.M(4848, 1362, k0);                                      // 65
    // Only one delay read enters this segment, against two at step 42, so the 0.5 on the store
    // gives it a gain of 0.5. The second loop's trip is thus at most 1 x 0.5 x 0.75 x 0.75 =
    // 0.28125.
    float const v66 = v65 + v64;                                                // 66
    s.store(4848, v66 * -0.5f);                                                 // 67
    float const v68 = s.M(4848, 1362, k0);                                      // 68
    s.store(12944, v68 + v66 * -0.25f);                                         // 69
    out.left = (v10 + v9 + v11 + v12 + v13 + v14 + v15) * 1.125f;               // 70
    float const v71 = s.M(12944, 2890, k0);                                     // 71
    float const v72 = s.M(3482, 1268, k2);                                      // 72
    float const v73 = v72 * 0.5f + v71 * 0.75f;                                 // 73
    s.store(3482, -v73);                                                        // 74
    float const v75 = s.M(3482, 1268, k2);                                      // 75
    s.store(10050, v75 - v73 * 0.5f);                                           // 76
    float const v77 = s.M(10050, 3220, not1);                                   // 77
    float const v78 = s.M(2210, 864, not3);                                     // 78
    float const v79 = v78 * 0.5f + v77 * 0.75f;                                 // 79
    s.store(2210, -v79);                                                        // 80
    float const v81 = s.M(2210, 864, not3);                                     // 81
    s.store(-15602, v81 + v79 * -0.5f + v32);                                   // 82
    out.right = (v6 + v7 + v8 + (v4 + v5 + (v3 + v2))) * 1.125f;                // 83
    return out;
}

// Programs 19 and 20: eight output taps, two of them (t5, t9) on the input line in 19 and on diffuser
// lines in 20, the diffuser's input t11 taken L(4000) behind the input in 19 and L(2) in 20, a
// five-section diffuser and two loops of two allpass stages, each closed through a low-pass word; lines,
// lengths and LFO outputs of their own.
struct medium_bright {
    int program;
    // The five d are the diffuser's lines in order. In the first loop a1 and a3 are plain delays,
    // a2 and a4 the allpass lines they run into, and a5 the low-pass word that leads back to a1;
    // the b lines form the second loop in the same way.
    std::int32_t d1, d2, d3, d4, d5, a1, a2, a3, a4, a5, b1, b2, b3, b4, b5;
    // Only lengths that differ between the two programs are fields. The others, such as 2242 for
    // line a2 and the diffuser's 116 to 934, stand as numbers in the steps, so changing one there
    // changes both programs.
    std::uint32_t na1, na3, na4, nb1, nb2, nb3, nb4;
    // An LFO output is named after the step that first uses it. Those on allpass lines serve two
    // reads: k21 goes to steps 21 and 27, and k34 to steps 34 and 39.
    lfo k3, k4, k6, k7, k8, k21, k25, k33, k34, k41, k42, k55, k56, k63, k64;
    // These three are whole reads rather than lengths, because line, length and kind all vary: t5
    // is modulated on the input line in 19 and a plain read of a diffuser line in 20.
    read_of t5, t9, t11;
};

// Program 19's diffuser lines and a1 lie 3998 below program 20's, which makes room for the
// 4000-word read of the input: 0 - 4000 ends four words above d1 at -4004. In both rows a line's
// longest read stops at least four words short of the next line.
constexpr std::array<medium_bright, 2> medium_brights{{
    {.program = 19, .d1 = -4004, .d2 = -4124, .d3 = -4306, .d4 = -4676, .d5 = -5322, .a1 = -6260, .a2 = -9034,
     .a3 = -11280, .a4 = -14566, .a5 = 6868, .b1 = 16158, .b2 = 13732, .b3 = 11912, .b4 = 9074, .b5 = 6862,
     .na1 = 2770, .na3 = 3282, .na4 = 2040, .nb1 = 2422, .nb2 = 1816, .nb3 = 2834, .nb4 = 2196, .k3 = not3,
     .k4 = not1, .k6 = not1, .k7 = k2, .k8 = k0, .k21 = k2, .k25 = k0, .k33 = k2, .k34 = k2, .k41 = k0, .k42 = k0,
     .k55 = k2, .k56 = k0, .k63 = k2, .k64 = k2, .t5 = M(0, 356, not1), .t9 = M(0, 1022, k2),
     .t11 = M(0, 4000, not3)},
    {.program = 20, .d1 = -6, .d2 = -126, .d3 = -308, .d4 = -678, .d5 = -1324, .a1 = -2262, .a2 = -3956,
     .a3 = -6202, .a4 = -9088, .a5 = 12528, .b1 = -11732, .b2 = -13560, .b3 = -15596, .b4 = 15134, .b5 = 12522,
     .na1 = 1690, .na3 = 2882, .na4 = 2640, .nb1 = 1824, .nb2 = 2032, .nb3 = 2034, .nb4 = 2596, .k3 = not1,
     .k4 = not3, .k6 = not3, .k7 = k0, .k8 = k2, .k21 = not1, .k25 = k2, .k33 = k0, .k34 = k0, .k41 = k2, .k42 = k2,
     .k55 = k0, .k56 = k2, .k63 = k0, .k64 = k0, .t5 = D(-308, 48), .t9 = M(-678, 344, k0), .t11 = D(0, 2)},
}};

output_pair<float> medium_bright_19_20(medium_bright const& p, auto const& s, float x)
{
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    float const v2 = s.D(p.a1, 128);                                            // 2
    float const v3 = s.M(p.a3, 1392, p.k3);                                     // 3
    float const v4 = s.M(p.b3, 1078, p.k4);                                     // 4
    float const v5 = s(p.t5);                                                   // 5
    float const v6 = s.M(p.a1, 1006, p.k6);                                     // 6
    float const v7 = s.M(p.a3, 334, p.k7);                                      // 7
    float const v8 = s.M(p.b3, 302, p.k8);                                      // 8
    float const v9 = s(p.t9);                                                   // 9
    float const v10 = s.D(p.d1, 116);                                           // 10
    float const v11 = s(p.t11);                                                 // 11
    // The word stored is the node already negated, -(0.5 v11 + 0.625 v10). That is why the later
    // sections add the stored word where program 15 subtracts its node.
    s.store(p.d1, v11 * -0.5f - v10 * 0.625f);                                  // 12
    float const v13 = s.M(p.d2, 178, k2);                                       // 13
    // mem fetches the word step 12 has just stored, so it has to follow that store. With v11 at 1
    // and empty lines, d1 holds -0.5, d2 gets 0.3125, d3 -0.1953125 and d4 0.1220703125.
    float const v14 = s.mem(p.d1);                                              // 14
    float const v15 = s.D(p.d1, 116);                                           // 15
    s.store(p.d2, -((v13 + v14) * 0.625f + v15));                               // 16
    float const v17 = s.M(p.d3, 366, k0);                                       // 17
    float const v18 = s.mem(p.d2);                                              // 18
    float const v19 = s.M(p.d2, 178, k2);                                       // 19
    s.store(p.d3, -(v19 + (v17 + v18) * 0.625f));                               // 20
    float const v21 = s.M(p.d4, 642, p.k21);                                    // 21
    float const v22 = s.mem(p.d3);                                              // 22
    float const v23 = s.M(p.d3, 366, k0);                                       // 23
    s.store(p.d4, -(v23 + (v21 + v22) * 0.625f));                               // 24
    float const v25 = s.M(p.d5, 934, p.k25);                                    // 25
    float const v26 = s.mem(p.d4);                                              // 26
    float const v27 = s.M(p.d4, 642, p.k21);                                    // 27
    float const v28 = v25 + v26;                                                // 28
    float const v29 = v28 * 0.625f;                                             // 29
    // v30 is kept without its sign turned because step 52 needs it again; only the stored word is
    // negated.
    float const v30 = v27 + v29;                                                // 30
    s.store(p.d5, -v30);                                                        // 31
    float const v32 = s.M(p.d5, 934, p.k25);                                    // 32
    float const v33 = s.M(p.a1, p.na1, p.k33);                                  // 33
    float const v34 = s.M(p.a2, 2242, p.k34);                                   // 34
    float const v35 = v34 * 0.5f;                                               // 35
    float const v36 = v33 * 0.75f;                                              // 36
    float const v37 = v35 + v36;                                                // 37
    s.store(p.a2, -v37);                                                        // 38
    float const v39 = s.M(p.a2, 2242, p.k34);                                   // 39
    s.store(p.a3, v39 - v37 * 0.5f);                                            // 40
    float const v41 = s.M(p.a3, p.na3, p.k41);                                  // 41
    float const v42 = s.M(p.a4, p.na4, p.k42);                                  // 42
    float const v43 = v42 * 0.5f;                                               // 43
    float const v44 = v41 * 0.75f;                                              // 44
    float const v45 = v43 + v44;                                                // 45
    s.store(p.a4, -v45);                                                        // 46
    float const v47 = s.M(p.a4, p.na4, p.k42);                                  // 47
    float const v48 = s.D(p.a5, 2);                                             // 48
    // The halving is inside the stored word here, (signal + earlier word) x 0.5, so a steady
    // signal already settles at its own level and step 54 adds the word unscaled.
    s.store(p.a5, (v47 + v45 * -0.5f + v48) * 0.5f);                            // 49
    // Line a5 is read afresh after its store, and a1 takes this read rather than v48 or the value
    // just stored.
    float const v50 = s.D(p.a5, 2);                                             // 50
    float const v51 = v32 * 1.5f;                                               // 51
    // Together with step 51 this is 1.5 (v32 - 0.625 v30), the last section's output raised by
    // half, since 1.5 x 0.625 = 0.9375. The two products are rounded separately before the sum,
    // which the factored form would not do.
    float const v52 = v30 * -0.9375f;                                           // 52
    float const v53 = v51 + v52;                                                // 53
    s.store(p.a1, v50 + v53);                                                   // 54
    float const v55 = s.M(p.b1, p.nb1, p.k55);                                  // 55
    float const v56 = s.M(p.b2, p.nb2, p.k56);                                  // 56
    float const v57 = v56 * 0.5f;                                               // 57
    float const v58 = v55 * 0.75f;                                              // 58
    float const v59 = v57 + v58;                                                // 59
    s.store(p.b2, -v59);                                                        // 60
    float const v61 = s.M(p.b2, p.nb2, p.k56);                                  // 61
    s.store(p.b3, v61 - v59 * 0.5f);                                            // 62
    float const v63 = s.M(p.b3, p.nb3, p.k63);                                  // 63
    float const v64 = s.M(p.b4, p.nb4, p.k64);                                  // 64
    float const v65 = v64 * 0.5f;                                               // 65
    float const v66 = v63 * 0.75f;                                              // 66
    float const v67 = v65 + v66;                                                // 67
    s.store(p.b4, -v67);                                                        // 68
    float const v69 = s.M(p.b4, p.nb4, p.k64);                                  // 69
    float const v70 = s.D(p.b5, 2);                                             // 70
    s.store(p.b5, (v69 + v67 * -0.5f + v70) * 0.5f);                            // 71
    float const v72 = s.D(p.b5, 2);                                             // 72
    // The same diffuser value v53 enters the second loop as entered the first at step 54. With the
    // reads at rest, a trip round either loop has a gain of at most 0.75 x 0.75 = 0.5625.
    s.store(p.b1, v53 + v72);                                                   // 73
    out.left = (v4 + v5 + (v3 + v2)) * 0.75f;                                   // 74
    out.right = (v8 + v9 + (v7 + v6)) * 0.75f;                                  // 75
    return out;
}

output_pair<float> steps(int program, auto const& s, float x)
{
    switch (program) {
    case 15: return medium_bright_15(s, x);
    case 27: return large_bright_27(s, x);
    // Programs 19 and 20 share one body and differ only in their row. Any number other than 15 and
    // 27 comes here, so a program added to the test needs a case or a row of its own.
    default: return medium_bright_19_20(of_program(medium_brights, program), s, x);
    }
}

// The nominal lengths belong to 200 %, so 25 % takes about an eighth of them. The four delays of
// program 27's first loop add up to 9736 words, about 1217 at 25 % and 4868 at 100 %, so it is the
// 25 % run that brings its sound round the loop, several times over.
constexpr std::array<sized_run, 2> runs{{{25.0f, 6144}, {100.0f, 4096}}};

TEST(mv2_float_bright_reverbs_reference, bright_reverbs_run_bit_for_bit_as_their_steps)
{
    // The lambda is needed because steps is a template over s and cannot be passed by name alone;
    // the type of s is settled where the lambda is called.
    expect_each({15, 19, 20, 27}, runs, [](int program, auto const& s, float x) { return steps(program, s, x); });
}

} // namespace
