// MV2's medium reverbs 5, 8, 9, 10, 11, 14 and 16 on float memory held bit for bit to their steps, written
// out below as their documentation gives them rather than read from the generator's tables: noise through
// the plug-in's runner and, beside it, through the same frame with the steps in the program's place, in
// "Full Float" with every read modulated at full depth and rate, in the allpass kind (whose slots follow
// the order of the reads) and the spline kind (fractional reads). From cleared memories at 25 and 100 %,
// and at both ends of the size range from filled memories. The generated bodies and the generator's tables
// are one source; a sum regrouped in a table regroups its body with it, and only steps of their own part
// from both.

#include "emulations/mv2/float_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using namespace mv2_float_steps;
using qelm::sarvek::output_pair;

// Programs 5 and 8: sixteen output taps, a five-section diffuser and two loops of four stages, each loop
// damped by a one-pole low-pass. Program 8 feeds its diffuser through a low-pass of the input at 13624.
output_pair<float> medium_5_8(int program, auto const& s, float x)
{
    // Offsets count from the write position, which moves on by one word per sample, so a value
    // stored at a base is met again L(N) samples later by a read of that base with N. L(N) is N /
    // 2 at 100 % and N at 200 %: the read (-864, 240) returns what went in at -864 about 120
    // samples before, shifted by its modulation.
    output_pair<float> out{};
    // The input is picked up from offset 0 by D(0, 2), which sits L(2) words below it, one word at
    // 100 %. The diffuser therefore works on the input of an earlier call, and x itself reaches
    // neither output in this one.
    s.store(0, x);                                                              // 1
    // Steps 2 to 9 are the taps of the right output, 10 to 17 those of the left, mostly on the
    // same lines at other distances. Their order matters in the allpass kind: a read keeps its
    // state from sample to sample in the slot that its place in the order gives it. Two reads
    // changed about would trade slots, which shows as soon as the slots start out unequal.
    float const v2 = s.M(-864, 240, k2);                                        // 2
    float const v3 = s.M(-2204, 668, not3);                                     // 3
    float const v4 = s.M(-3632, 504, k2);                                       // 4
    float const v5 = s.M(-5348, 956, not3);                                     // 5
    float const v6 = s.M(-10278, 738, not3);                                    // 6
    float const v7 = s.M(-11428, 998, not3);                                    // 7
    float const v8 = s.M(-12794, 1446, not3);                                   // 8
    float const v9 = s.M(-14540, 414, not3);                                    // 9
    float const v10 = s.M(-864, 258, not3);                                     // 10
    float const v11 = s.M(-2204, 260, k2);                                      // 11
    float const v12 = s.M(-3632, 918, not3);                                    // 12
    float const v13 = s.M(-5348, 554, k2);                                      // 13
    float const v14 = s.M(-10278, 726, k2);                                     // 14
    float const v15 = s.M(-11428, 416, k2);                                     // 15
    float const v16 = s.M(-12794, 902, k2);                                     // 16
    // The left's eighth tap leaves the pattern: the right's sits on the loop line at -14540, this
    // one on the allpass line at -16210. It names no LFO output, so it stays at L(112), 56 samples
    // at 100 %.
    float const v17 = s.D(-16210, 112);                                         // 17
    // Both branches end at step 23 with the first section's sum in v23, so the numbering agrees
    // again from step 24 on. Program 5 has no steps 18 to 20.
    float v23 = 0.0f;
    if (program == 8) {
        // The low-pass adds its own last word to the input and stores half of the sum. At 100 % an
        // input of one gives v20 = 1, then 0.5, then 0.25, and a quarter of each goes on: 0.25 +
        // 0.125 + 0.0625 and so forth add up to 0.5, the gain at which program 5 takes its input
        // directly.
        float const v18 = s.D(0, 2);                                            // 18
        float const v19 = s.D(13624, 2);                                        // 19
        float const v20 = v18 + v19;                                            // 20
        s.store(13624, v20 * 0.5f);                                             // 21
        float const v22 = s.D(-6, 38);                                          // 22
        v23 = v20 * 0.25f + v22 * 0.75f;                                        // 23
    } else {
        // Program 5 halves the input as it enters the diffuser. The 0.75 on the other term is the
        // feedback of the first section, the same in both branches.
        float const v21 = s.D(-6, 38);                                          // 21
        float const v22 = s.D(0, 2);                                            // 22
        v23 = v21 * 0.75f + v22 * 0.5f;                                         // 23
    }
    // A diffuser section stores the negated sum of its input and 0.75 of its own delayed word d.
    // What it passes on is d - 0.75 x sum, so its gain is 0.75 on the direct path and 0.75 in the
    // feedback, which makes it an allpass: it spreads the signal in time and leaves the level of a
    // steady tone as it was.
    s.store(-6, -v23);                                                          // 24
    float const v25 = s.D(-48, 90);                                             // 25
    float const v26 = s.D(-6, 38);                                              // 26
    // Two things are folded into one expression: the first section's output, v26 - 0.75 x v23, and
    // the second section's feedback, 0.75 x v25. The difference is taken before the product, so
    // there is one multiplication and one rounding for it; multiplied out, the same sum can differ
    // in its last bit and fail an exact comparison.
    float const v27 = (v25 - v23) * 0.75f + v26;                                // 27
    s.store(-48, -v27);                                                         // 28
    float const v29 = s.M(-142, 168, k2);                                       // 29
    float const v30 = s.D(-48, 90);                                             // 30
    float const v31 = (v29 - v27) * 0.75f + v30;                                // 31
    s.store(-142, -v31);                                                        // 32
    float const v33 = s.M(-314, 230, k0);                                       // 33
    // Steps 29 and 34 read one place twice, and the store at -142 between them does not touch it,
    // since it writes the base and the read lies L(168) below. The second read still has to stay a
    // read of its own: in the allpass kind it has its own slot, and reusing v29 would also move
    // the slots of the reads after it.
    float const v34 = s.M(-142, 168, k2);                                       // 34
    float const v35 = (v33 - v31) * 0.75f + v34;                                // 35
    s.store(-314, -v35);                                                        // 36
    float const v37 = s.M(-548, 312, k2);                                       // 37
    float const v38 = s.M(-314, 230, k0);                                       // 38
    float const v39 = (v37 - v35) * 0.75f + v38;                                // 39
    s.store(-548, -v39);                                                        // 40
    float const v41 = s.M(-548, 312, k2);                                       // 41
    // The first loop starts here and runs through the lines at -864, -2204, -3632 and -5348, with
    // an allpass after each. The bases leave room for 200 %, where L(N) is N: -864 - 1336 = -2200
    // ends four words short of the next base, -2204. A longer read or a moved base would use up
    // that margin.
    float const v42 = s.M(-864, 1336, k0);                                      // 42
    float const v43 = s.M(-7108, 956, k0);                                      // 43
    // Here 0.75 is the decay of the stage and 0.5 the feedback of its allpass. Take a constant 1
    // at the end of the line: the sum settles at 0.75 - 0.5 x 0.5 = 0.5, the word stored is -0.5,
    // and the stage passes on -0.5 - 0.25 = -0.75. A stage thus turns the sign as well, and four
    // of them turn it back.
    float const v44 = v42 * 0.75f + v43 * 0.5f;                                 // 44
    s.store(-7108, -v44);                                                       // 45
    // Both reads of an allpass line name the same LFO output, here k0 at steps 43 and 46. The
    // feedback and the output of the allpass must see the same delay, or it would colour the loop
    // instead of only spreading it.
    float const v46 = s.M(-7108, 956, k0);                                      // 46
    // The line at -2204 gets its new word after the taps v3 and v11 have been read from it. At 100
    // % the nearer of them, (-2204, 260), comes to this word about 130 samples later.
    s.store(-2204, v46 - v44 * 0.5f);                                           // 47
    float const v48 = s.M(-2204, 1424, k0);                                     // 48
    float const v49 = s.M(-8068, 624, k2);                                      // 49
    float const v50 = v48 * 0.75f + v49 * 0.5f;                                 // 50
    s.store(-8068, -v50);                                                       // 51
    float const v52 = s.M(-8068, 624, k2);                                      // 52
    s.store(-3632, v52 - v50 * 0.5f);                                           // 53
    float const v54 = s.M(-3632, 1712, k0);                                     // 54
    float const v55 = s.M(-8696, 912, k0);                                      // 55
    float const v56 = v54 * 0.75f + v55 * 0.5f;                                 // 56
    s.store(-8696, -v56);                                                       // 57
    float const v58 = s.M(-8696, 912, k0);                                      // 58
    s.store(-5348, v58 - v56 * 0.5f);                                           // 59
    float const v60 = s.M(-5348, 1756, k0);                                     // 60
    float const v61 = s.M(-9612, 662, k2);                                      // 61
    float const v62 = v60 * 0.75f + v61 * 0.5f;                                 // 62
    s.store(-9612, -v62);                                                       // 63
    float const v64 = s.M(-9612, 662, k2);                                      // 64
    // A one-pole low-pass closes the loop, with its state one L(2) back at 13618. It lets the
    // loop's high end die away faster than its low end.
    float const v65 = s.D(13618, 2);                                            // 65
    // The word at 13618 holds the sum before it is halved; the halving follows at step 68. A
    // constant 1 builds the word up to 2 and comes out as 1, while a signal that changes sign with
    // every sample leaves 1 / (1 + 0.5) x 0.5, a third, at 100 %. Slow signals so keep 0.75 x 0.75
    // x 0.75 x 0.75, about 0.316, per trip round the loop.
    float const v66 = v64 - v62 * 0.5f + v65 * 0.5f;                            // 66
    s.store(13618, v66);
    // This is the output of the fifth diffuser section, which has no following section to be
    // folded into. An input of one runs through the direct paths within one sample as 0.5, -0.375,
    // 0.28125, -0.2109375 and 0.158203125, and v67 becomes -0.11865234375.
    float const v67 = v41 - v39 * 0.75f;                                        // 67
    // The loop is closed by writing its damped end back to its first line together with the
    // diffuser's output. The shortest trip round it at 100 % is (1336 + 1424 + 1712 + 1756) / 2 =
    // 3114 samples, as the allpasses also have a direct path.
    s.store(-864, v66 * 0.5f + v67);                                            // 68
    // The second loop has the form of the first, on the lines at -10278, -11428, -12794 and
    // -14540. The two share nothing but the diffuser's output v67, which goes into both, and they
    // meet again in the sums of the outputs.
    float const v69 = s.M(-10278, 1146, k0);                                    // 69
    // This allpass takes not1 where the other three of the second loop take k2 or k0, so the LFO
    // outputs cannot be filled in from the pattern of the neighbours.
    float const v70 = s.M(-16210, 824, not1);                                   // 70
    float const v71 = v69 * 0.75f + v70 * 0.5f;                                 // 71
    s.store(-16210, -v71);                                                      // 72
    float const v73 = s.M(-16210, 824, not1);                                   // 73
    s.store(-11428, v73 - v71 * 0.5f);                                          // 74
    // The brackets are part of the result, since float addition rounds after every step: (1e8 -
    // 1e8) + 1 is 1, but 1e8 + (-1e8 + 1) is 0. The place of this line among the steps matters
    // less, as its taps were all read at the top.
    out.left = (v10 + v11 + (v12 + v13) + (v14 + v15 + v16) + v17) * 1.125f;    // 75
    float const v76 = s.M(-11428, 1362, k0);                                    // 76
    // The layout passes the end of the negative offsets here. The line at -16210 needs 824 words
    // and a margin of four, which leads to -17038, and 15730 is the same word 32768 further on.
    // The bases then keep falling as before: 15730 - 762 - 4 = 14964.
    float const v77 = s.M(15730, 762, k2);                                      // 77
    float const v78 = v76 * 0.75f + v77 * 0.5f;                                 // 78
    s.store(15730, -v78);                                                       // 79
    float const v80 = s.M(15730, 762, k2);                                      // 80
    s.store(-12794, v80 - v78 * 0.5f);                                          // 81
    float const v82 = s.M(-12794, 1742, k0);                                    // 82
    float const v83 = s.M(14964, 868, k0);                                      // 83
    float const v84 = v82 * 0.75f + v83 * 0.5f;                                 // 84
    s.store(14964, -v84);                                                       // 85
    float const v86 = s.M(14964, 868, k0);                                      // 86
    s.store(-14540, v86 - v84 * 0.5f);                                          // 87
    // With held reads, no modulation and 100 %, an input of one to program 5 is first heard here
    // after 1 + 120 samples, through the tap v2, as -0.11865234375 x 1.125 = -0.13348388671875.
    // The left follows after 1 + 129 samples through v10 with the same value.
    out.right = (v2 + v3 + (v4 + v5) + (v6 + v7 + v8) + v9) * 1.125f;           // 88
    float const v89 = s.M(-14540, 1666, k0);                                    // 89
    float const v90 = s.M(14092, 464, k2);                                      // 90
    float const v91 = v89 * 0.75f + v90 * 0.5f;                                 // 91
    s.store(14092, -v91);                                                       // 92
    float const v93 = s.M(14092, 464, k2);                                      // 93
    // The second loop has its own low-pass word at 13612. The one at 13618 reads down to 13616 at
    // 200 %, so the two states stay apart at that size as well.
    float const v94 = s.D(13612, 2);                                            // 94
    float const v95 = v93 - v91 * 0.5f + v94 * 0.5f;                            // 95
    s.store(13612, v95);
    // The diffuser's output stands first here and second at step 68. Addition gives the same value
    // either way round; what has to stay is that the halved low-pass word is one operand and v67
    // the other.
    s.store(-10278, v67 + v95 * 0.5f);                                          // 96
    return out;
}

// Programs 9 to 11: fourteen output taps, a five-section diffuser and two loops of four stages; they
// differ in an input filter (9), gains, the form of two stages, LFO outputs, signs and loop low-passes (11).
output_pair<float> medium_dark_9(auto const& s, float x)
{
    // With its allpasses taken as flat, a trip round either loop of program 9 keeps 0.625 x 0.5 x
    // 0.625 x 0.625, about 0.122, less than the 0.153 of program 10 and the 0.220 of program 11.
    // Neither loop has a low-pass; the darker tone comes from the filter on the input.
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    // The taps use k0 and not1 where programs 10 and 11 use k2 and not3. Steps 2 to 8 belong to
    // the right output and 9 to 15 to the left.
    float const v2 = s.M(-924, 240, k0);                                        // 2
    float const v3 = s.M(-2864, 668, not1);                                     // 3
    float const v4 = s.M(-4492, 504, k0);                                       // 4
    float const v5 = s.M(-6408, 956, not1);                                     // 5
    float const v6 = s.M(-13474, 738, not1);                                    // 6
    float const v7 = s.M(-15224, 998, not1);                                    // 7
    float const v8 = s.M(15778, 646, not1);                                     // 8
    float const v9 = s.M(-924, 258, not1);                                      // 9
    float const v10 = s.M(-2864, 260, k0);                                      // 10
    float const v11 = s.M(-4492, 918, not1);                                    // 11
    float const v12 = s.M(-6408, 554, k0);                                      // 12
    float const v13 = s.M(-13474, 726, k0);                                     // 13
    float const v14 = s.M(-15224, 416, k0);                                     // 14
    float const v15 = s.M(13832, 982, k2);                                      // 15
    // The input low-pass works as in program 8, with its word at 6074. An input of one gives v18 =
    // 1, then 0.5, then 0.25 at 100 %, and the quarter taken of it at step 21 adds up to 0.5 in
    // all. The first part to enter the diffuser is thus 0.25, half of what program 10 lets in at
    // once.
    float const v16 = s.D(6074, 2);                                             // 16
    float const v17 = s.D(0, 2);                                                // 17
    float const v18 = v16 + v17;                                                // 18
    s.store(6074, v18 * 0.5f);                                                  // 19
    float const v20 = s.D(-6, 38);                                              // 20
    float const v21 = v18 * 0.25f + v20 * 0.75f;                                // 21
    s.store(-6, -v21);                                                          // 22
    float const v23 = s.D(-48, 90);                                             // 23
    float const v24 = s.D(-6, 38);                                              // 24
    float const v25 = (v23 - v21) * 0.75f + v24;                                // 25
    s.store(-48, -v25);                                                         // 26
    float const v27 = s.M(-142, 168, k0);                                       // 27
    float const v28 = s.D(-48, 90);                                             // 28
    float const v29 = (v27 - v25) * 0.75f + v28;                                // 29
    s.store(-142, -v29);                                                        // 30
    float const v31 = s.M(-314, 250, k2);                                       // 31
    float const v32 = s.M(-142, 168, k0);                                       // 32
    // The earlier section's word stands in front here, which changes nothing in the value, since a
    // sum of two terms can be turned round. The difference inside the brackets must still come
    // before the product.
    float const v33 = v32 + (v31 - v29) * 0.75f;                                // 33
    s.store(-314, -v33);                                                        // 34
    float const v35 = s.M(-568, 352, k0);                                       // 35
    float const v36 = s.M(-314, 250, k2);                                       // 36
    float const v37 = v36 + (v35 - v33) * 0.75f;                                // 37
    s.store(-568, -v37);                                                        // 38
    float const v39 = s.M(-568, 352, k0);                                       // 39
    float const v40 = s.M(-924, 1936, k2);                                      // 40
    float const v41 = s.M(-7904, 1356, k2);                                     // 41
    // The decay of this stage is 0.625 and the feedback of its allpass 0.5. A constant 1 settles
    // at a sum of 0.625 / 1.5, and the stage passes on -0.625.
    float const v42 = v41 * 0.5f + v40 * 0.625f;                                // 42
    s.store(-7904, -v42);                                                       // 43
    float const v44 = s.M(-7904, 1356, k2);                                     // 44
    s.store(-2864, v44 - v42 * 0.5f);                                           // 45
    float const v46 = s.M(-2864, 1624, k2);                                     // 46
    float const v47 = s.M(-9264, 1024, k0);                                     // 47
    // The second stage adds both reads at full level and puts the gains into what follows. Half of
    // the sum is stored, so the line and the allpass word both count at 0.5, and step 51 takes a
    // quarter, which is the usual half of that halved sum. The decay is 0.5 here, not the 0.625 of
    // the first, third and fourth stages.
    float const v48 = v47 + v46;                                                // 48
    s.store(-9264, v48 * -0.5f);                                                // 49
    float const v50 = s.M(-9264, 1024, k0);                                     // 50
    s.store(-4492, v50 + v48 * -0.25f);                                         // 51
    float const v52 = s.M(-4492, 1912, k2);                                     // 52
    float const v53 = s.M(-10292, 1512, k2);                                    // 53
    float const v54 = v53 * 0.5f + v52 * 0.625f;                                // 54
    s.store(-10292, -v54);                                                      // 55
    float const v56 = s.M(-10292, 1512, k2);                                    // 56
    s.store(-6408, v56 - v54 * 0.5f);                                           // 57
    float const v58 = s.M(-6408, 1492, k2);                                     // 58
    float const v59 = s.M(-11808, 1662, k0);                                    // 59
    float const v60 = v59 * 0.5f + v58 * 0.625f;                                // 60
    s.store(-11808, -v60);                                                      // 61
    float const v62 = s.M(-11808, 1662, k0);                                    // 62
    // Program 9 takes the diffuser's output with its sign turned, 0.75 x v37 - v39. Both loops
    // receive it so, and the factor of -1.125 in both outputs turns it back.
    float const v63 = v37 * 0.75f - v39;                                        // 63
    // The terms are added from left to right: the stage's own output first, the diffuser's last.
    // Step 90 of the second loop keeps the same grouping.
    s.store(-924, v62 + v60 * -0.5f + v63);                                     // 64
    float const v65 = s.M(-13474, 1746, k2);                                    // 65
    float const v66 = s.M(11808, 1024, k0);                                     // 66
    float const v67 = v66 * 0.5f + v65 * 0.625f;                                // 67
    s.store(11808, -v67);                                                       // 68
    float const v69 = s.M(11808, 1024, k0);                                     // 69
    s.store(-15224, v69 - v67 * 0.5f);                                          // 70
    // The minus undoes the turned sign of v63. An input of one at 100 %, with held reads and no
    // modulation, enters the loops as 0.059326171875 and first leaves on either side as that times
    // -1.125, the sign that program 10 gives as well.
    out.left = (v10 + v9 + v11 + v12 + v13 + v14 + v15) * -1.125f;              // 71
    float const v72 = s.M(-15224, 1762, k2);                                    // 72
    float const v73 = s.M(10780, 1562, k2);                                     // 73
    // The second loop has its undivided sum in its second stage too, so both loops lose the same
    // share per trip. Their lengths differ: at 100 % the long lines add up to 3482 samples in the
    // first and 3735 in this one.
    float const v74 = v73 + v72;                                                // 74
    s.store(10780, v74 * -0.5f);                                                // 75
    float const v76 = s.M(10780, 1562, k2);                                     // 76
    // The third line of the second loop starts at 15778, a positive offset that continues the
    // negative ones: -15224 - 1762 - 4 = -16990, and 32768 more gives 15778.
    s.store(15778, v76 + v74 * -0.25f);                                         // 77
    float const v78 = s.M(15778, 1942, k2);                                     // 78
    float const v79 = s.M(9214, 1268, k0);                                      // 79
    float const v80 = v79 * 0.5f + v78 * 0.625f;                                // 80
    s.store(9214, -v80);                                                        // 81
    float const v82 = s.M(9214, 1268, k0);                                      // 82
    s.store(13832, v82 - v80 * 0.5f);                                           // 83
    out.right = (v3 + v2 + v4 + v5 + v6 + v7 + v8) * -1.125f;                   // 84
    // This read takes not3, while the other seven long lines of the loops take k2.
    float const v85 = s.M(13832, 2020, not3);                                   // 85
    float const v86 = s.M(7942, 1864, k2);                                      // 86
    float const v87 = v86 * 0.5f + v85 * 0.625f;                                // 87
    s.store(7942, -v87);                                                        // 88
    float const v89 = s.M(7942, 1864, k2);                                      // 89
    s.store(-13474, v89 + v87 * -0.5f + v63);                                   // 90
    return out;
}

// Program 10 keeps the bases and read lengths of program 9 but takes the input without a filter,
// uses 0.625 in all eight loop stages, leaves the diffuser's sign as it is and largely exchanges
// k0 with k2 and not1 with not3. Control runs straight through: taps, diffuser, first loop, second
// loop, with the two outputs summed from the taps on the way.
output_pair<float> medium_bright_10(auto const& s, float x)
{
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    float const v2 = s.M(-924, 240, k2);                                        // 2
    float const v3 = s.M(-2864, 668, not3);                                     // 3
    float const v4 = s.M(-4492, 504, k2);                                       // 4
    float const v5 = s.M(-6408, 956, not3);                                     // 5
    float const v6 = s.M(-13474, 738, not3);                                    // 6
    float const v7 = s.M(-15224, 998, not3);                                    // 7
    float const v8 = s.M(15778, 646, not3);                                     // 8
    float const v9 = s.M(-924, 258, not3);                                      // 9
    float const v10 = s.M(-2864, 260, k2);                                      // 10
    float const v11 = s.M(-4492, 918, not3);                                    // 11
    float const v12 = s.M(-6408, 554, k2);                                      // 12
    float const v13 = s.M(-13474, 726, k2);                                     // 13
    float const v14 = s.M(-15224, 416, k2);                                     // 14
    float const v15 = s.M(13832, 982, k0);                                      // 15
    float const v16 = s.D(-6, 38);                                              // 16
    float const v17 = s.D(0, 2);                                                // 17
    // The input enters at half level in one piece, so the first sample of an impulse brings 0.5 to
    // the first section and the next ones bring nothing but that section's feedback.
    float const v18 = v17 * 0.5f + v16 * 0.75f;                                 // 18
    s.store(-6, -v18);                                                          // 19
    float const v20 = s.D(-48, 90);                                             // 20
    float const v21 = s.D(-6, 38);                                              // 21
    float const v22 = (v20 - v18) * 0.75f + v21;                                // 22
    s.store(-48, -v22);                                                         // 23
    float const v24 = s.M(-142, 168, k2);                                       // 24
    float const v25 = s.D(-48, 90);                                             // 25
    float const v26 = (v24 - v22) * 0.75f + v25;                                // 26
    s.store(-142, -v26);                                                        // 27
    float const v28 = s.M(-314, 250, k0);                                       // 28
    float const v29 = s.M(-142, 168, k2);                                       // 29
    float const v30 = v29 + (v28 - v26) * 0.75f;                                // 30
    s.store(-314, -v30);                                                        // 31
    float const v32 = s.M(-568, 352, k2);                                       // 32
    float const v33 = s.M(-314, 250, k0);                                       // 33
    float const v34 = v33 + (v32 - v30) * 0.75f;                                // 34
    s.store(-568, -v34);                                                        // 35
    float const v36 = s.M(-568, 352, k2);                                       // 36
    float const v37 = s.M(-924, 1936, k0);                                      // 37
    float const v38 = s.M(-7904, 1356, k0);                                     // 38
    // All eight stages share this form, so a trip round a loop keeps 0.625 to the fourth power,
    // about 0.153, at any frequency as far as the allpasses stay flat.
    float const v39 = v38 * 0.5f + v37 * 0.625f;                                // 39
    s.store(-7904, -v39);                                                       // 40
    float const v41 = s.M(-7904, 1356, k0);                                     // 41
    s.store(-2864, v41 - v39 * 0.5f);                                           // 42
    float const v43 = s.M(-2864, 1624, k0);                                     // 43
    float const v44 = s.M(-9264, 1024, k2);                                     // 44
    float const v45 = v44 * 0.5f + v43 * 0.625f;                                // 45
    s.store(-9264, -v45);                                                       // 46
    float const v47 = s.M(-9264, 1024, k2);                                     // 47
    s.store(-4492, v47 - v45 * 0.5f);                                           // 48
    float const v49 = s.M(-4492, 1912, k0);                                     // 49
    float const v50 = s.M(-10292, 1512, k0);                                    // 50
    float const v51 = v50 * 0.5f + v49 * 0.625f;                                // 51
    s.store(-10292, -v51);                                                      // 52
    float const v53 = s.M(-10292, 1512, k0);                                    // 53
    s.store(-6408, v53 - v51 * 0.5f);                                           // 54
    float const v55 = s.M(-6408, 1492, k0);                                     // 55
    float const v56 = s.M(-11808, 1662, k2);                                    // 56
    float const v57 = v56 * 0.5f + v55 * 0.625f;                                // 57
    s.store(-11808, -v57);                                                      // 58
    float const v59 = s.M(-11808, 1662, k2);                                    // 59
    float const v60 = v36 - v34 * 0.75f;                                        // 60
    // There is no low-pass word in between: the last stage goes straight back to the first line.
    // Its own two terms are added before v60.
    s.store(-924, v59 + v57 * -0.5f + v60);                                     // 61
    float const v62 = s.M(-13474, 1746, k0);                                    // 62
    float const v63 = s.M(11808, 1024, k2);                                     // 63
    float const v64 = v63 * 0.5f + v62 * 0.625f;                                // 64
    s.store(11808, -v64);                                                       // 65
    float const v66 = s.M(11808, 1024, k2);                                     // 66
    s.store(-15224, v66 - v64 * 0.5f);                                          // 67
    out.left = (v10 + v9 + v11 + v12 + v13 + v14 + v15) * 1.125f;               // 68
    float const v69 = s.M(-15224, 1762, k0);                                    // 69
    float const v70 = s.M(10780, 1562, k0);                                     // 70
    float const v71 = v70 * 0.5f + v69 * 0.625f;                                // 71
    s.store(10780, -v71);                                                       // 72
    float const v73 = s.M(10780, 1562, k0);                                     // 73
    s.store(15778, v73 - v71 * 0.5f);                                           // 74
    float const v75 = s.M(15778, 1942, k0);                                     // 75
    float const v76 = s.M(9214, 1268, k2);                                      // 76
    float const v77 = v76 * 0.5f + v75 * 0.625f;                                // 77
    s.store(9214, -v77);                                                        // 78
    // The right sum stands between the two halves of the third stage of the second loop. It uses
    // v2 to v8 alone, so it needs nothing from the steps around it.
    out.right = (v3 + v2 + v4 + v5 + v6 + v7 + v8) * 1.125f;                    // 79
    float const v80 = s.M(9214, 1268, k2);                                      // 80
    s.store(13832, v80 - v77 * 0.5f);                                           // 81
    float const v82 = s.M(13832, 2020, not1);                                   // 82
    // The exchange of k0 and k2 against program 9 breaks off here: that program reads (7942, 1864)
    // with k2, this one with not3, and program 11 with k0. Step 86 has to name not3 as well.
    float const v83 = s.M(7942, 1864, not3);                                    // 83
    float const v84 = v83 * 0.5f + v82 * 0.625f;                                // 84
    s.store(7942, -v84);                                                        // 85
    float const v86 = s.M(7942, 1864, not3);                                    // 86
    s.store(-13474, v86 + v84 * -0.5f + v60);                                   // 87
    return out;
}

// Program 11 follows program 10 step by step up to the loops, then decays more slowly and damps
// them. The first two stages of each loop keep 0.75 instead of 0.625, and each loop ends in a
// one-pole low-pass with a word of its own, at 6068 and 6062. The extra steps shift the numbering
// against program 10 from step 60 on.
output_pair<float> medium_bright_11(auto const& s, float x)
{
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    float const v2 = s.M(-924, 240, k2);                                        // 2
    float const v3 = s.M(-2864, 668, not3);                                     // 3
    float const v4 = s.M(-4492, 504, k2);                                       // 4
    float const v5 = s.M(-6408, 956, not3);                                     // 5
    float const v6 = s.M(-13474, 738, not3);                                    // 6
    float const v7 = s.M(-15224, 998, not3);                                    // 7
    float const v8 = s.M(15778, 646, not3);                                     // 8
    float const v9 = s.M(-924, 258, not3);                                      // 9
    float const v10 = s.M(-2864, 260, k2);                                      // 10
    float const v11 = s.M(-4492, 918, not3);                                    // 11
    float const v12 = s.M(-6408, 554, k2);                                      // 12
    float const v13 = s.M(-13474, 726, k2);                                     // 13
    float const v14 = s.M(-15224, 416, k2);                                     // 14
    float const v15 = s.M(13832, 982, k0);                                      // 15
    float const v16 = s.D(-6, 38);                                              // 16
    float const v17 = s.D(0, 2);                                                // 17
    float const v18 = v17 * 0.5f + v16 * 0.75f;                                 // 18
    s.store(-6, -v18);                                                          // 19
    float const v20 = s.D(-48, 90);                                             // 20
    float const v21 = s.D(-6, 38);                                              // 21
    float const v22 = (v20 - v18) * 0.75f + v21;                                // 22
    s.store(-48, -v22);                                                         // 23
    float const v24 = s.M(-142, 168, k2);                                       // 24
    float const v25 = s.D(-48, 90);                                             // 25
    float const v26 = (v24 - v22) * 0.75f + v25;                                // 26
    s.store(-142, -v26);                                                        // 27
    float const v28 = s.M(-314, 250, k0);                                       // 28
    float const v29 = s.M(-142, 168, k2);                                       // 29
    float const v30 = v29 + (v28 - v26) * 0.75f;                                // 30
    s.store(-314, -v30);                                                        // 31
    float const v32 = s.M(-568, 352, k2);                                       // 32
    float const v33 = s.M(-314, 250, k0);                                       // 33
    float const v34 = v33 + (v32 - v30) * 0.75f;                                // 34
    s.store(-568, -v34);                                                        // 35
    float const v36 = s.M(-568, 352, k2);                                       // 36
    float const v37 = s.M(-924, 1936, k0);                                      // 37
    float const v38 = s.M(-7904, 1356, k0);                                     // 38
    // The first two stages of the loop use 0.75 and the last two 0.625, which keeps 0.5625 x
    // 0.390625, about 0.220, per trip for slow signals.
    float const v39 = v38 * 0.5f + v37 * 0.75f;                                 // 39
    s.store(-7904, -v39);                                                       // 40
    float const v41 = s.M(-7904, 1356, k0);                                     // 41
    s.store(-2864, v41 - v39 * 0.5f);                                           // 42
    float const v43 = s.M(-2864, 1624, k0);                                     // 43
    float const v44 = s.M(-9264, 1024, k2);                                     // 44
    float const v45 = v44 * 0.5f + v43 * 0.75f;                                 // 45
    s.store(-9264, -v45);                                                       // 46
    float const v47 = s.M(-9264, 1024, k2);                                     // 47
    s.store(-4492, v47 - v45 * 0.5f);                                           // 48
    float const v49 = s.M(-4492, 1912, k0);                                     // 49
    float const v50 = s.M(-10292, 1512, k0);                                    // 50
    // The gain falls back to 0.625 from this stage on. It is easily missed, as the rest of the
    // line has the form of steps 39 and 45.
    float const v51 = v50 * 0.5f + v49 * 0.625f;                                // 51
    s.store(-10292, -v51);                                                      // 52
    float const v53 = s.M(-10292, 1512, k0);                                    // 53
    s.store(-6408, v53 - v51 * 0.5f);                                           // 54
    float const v55 = s.M(-6408, 1492, k0);                                     // 55
    float const v56 = s.M(-11808, 1662, k2);                                    // 56
    float const v57 = v56 * 0.5f + v55 * 0.625f;                                // 57
    s.store(-11808, -v57);                                                      // 58
    float const v59 = s.M(-11808, 1662, k2);                                    // 59
    // The low-pass of the first loop reads its word from L(2) back and adds the stage's output in
    // brackets, so that output is rounded as a value of its own first. Programs 5 and 8 add the
    // same kinds of terms from left to right, which comes to the same grouping.
    float const v60 = s.D(6068, 2);                                             // 60
    float const v61 = v60 * 0.5f + (v59 - v57 * 0.5f);                          // 61
    // The sum is stored whole and halved when it goes back to the line. A single 1 from the stage
    // returns as 0.5, 0.25, 0.125 and so on at 100 %, and so as 1 in all.
    s.store(6068, v61);
    float const v62 = v36 - v34 * 0.75f;                                        // 62
    s.store(-924, v61 * 0.5f + v62);                                            // 63
    float const v64 = s.M(-13474, 1746, k0);                                    // 64
    float const v65 = s.M(11808, 1024, k2);                                     // 65
    // The second loop repeats the split of the first: 0.75 here and at step 73, 0.625 at steps 79
    // and 86.
    float const v66 = v65 * 0.5f + v64 * 0.75f;                                 // 66
    s.store(11808, -v66);                                                       // 67
    float const v68 = s.M(11808, 1024, k2);                                     // 68
    s.store(-15224, v68 - v66 * 0.5f);                                          // 69
    out.left = (v10 + v9 + v11 + v12 + v13 + v14 + v15) * 1.125f;               // 70
    float const v71 = s.M(-15224, 1762, k0);                                    // 71
    float const v72 = s.M(10780, 1562, k0);                                     // 72
    float const v73 = v72 * 0.5f + v71 * 0.75f;                                 // 73
    s.store(10780, -v73);                                                       // 74
    float const v75 = s.M(10780, 1562, k0);                                     // 75
    s.store(15778, v75 - v73 * 0.5f);                                           // 76
    float const v77 = s.M(15778, 1942, k0);                                     // 77
    float const v78 = s.M(9214, 1268, k2);                                      // 78
    float const v79 = v78 * 0.5f + v77 * 0.625f;                                // 79
    s.store(9214, -v79);                                                        // 80
    float const v81 = s.M(9214, 1268, k2);                                      // 81
    s.store(13832, v81 - v79 * 0.5f);                                           // 82
    out.right = (v3 + v2 + v4 + v5 + v6 + v7 + v8) * 1.125f;                    // 83
    float const v84 = s.M(13832, 2020, not1);                                   // 84
    float const v85 = s.M(7942, 1864, k0);                                      // 85
    float const v86 = v85 * 0.5f + v84 * 0.625f;                                // 86
    s.store(7942, -v86);                                                        // 87
    float const v88 = s.M(7942, 1864, k0);                                      // 88
    // The second low-pass uses 6062, six words below the first, which leaves both words free of
    // each other with L(2) = 2 at 200 %.
    float const v89 = s.D(6062, 2);                                             // 89
    float const v90 = v89 * 0.5f + (v88 - v86 * 0.5f);                          // 90
    s.store(6062, v90);
    // The undamped diffuser output is added after the low-pass, so the filter acts on what has
    // been round the loop and not on what enters it.
    s.store(-13474, v90 * 0.5f + v62);                                          // 91
    return out;
}

// Programs 14 and 16: fourteen output taps, the diffuser and two undamped loops of four stages. Program 14
// feeds its diffuser through a low-pass of the input at 6146.
output_pair<float> medium_14_16(int program, auto const& s, float x)
{
    // Program 16 is this function without steps 16 to 18. The two programs share every tap,
    // section and loop stage, and differ only in where step 20 takes the diffuser's input from.
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    float const v2 = s.M(-924, 240, k0);                                        // 2
    float const v3 = s.M(-2264, 668, not1);                                     // 3
    float const v4 = s.M(-3892, 504, k0);                                       // 4
    float const v5 = s.M(-5808, 956, not1);                                     // 5
    float const v6 = s.M(-13402, 738, not1);                                    // 6
    float const v7 = s.M(-14752, 998, not1);                                    // 7
    float const v8 = s.M(16250, 1446, not1);                                    // 8
    float const v9 = s.M(-924, 258, not1);                                      // 9
    float const v10 = s.M(-2264, 260, k0);                                      // 10
    float const v11 = s.M(-3892, 918, not1);                                    // 11
    float const v12 = s.M(-5808, 554, k0);                                      // 12
    float const v13 = s.M(-13402, 726, k0);                                     // 13
    float const v14 = s.M(-14752, 416, k0);                                     // 14
    float const v15 = s.M(14304, 1782, k2);                                     // 15
    // The filter stores half of the input plus its own last word at 6146. Program 16 neither
    // writes nor reads that word.
    if (program == 14) {
        float const v16 = s.D(0, 2);                                            // 16
        float const v17 = s.D(6146, 2);                                         // 17
        s.store(6146, (v16 + v17) * 0.5f);                                      // 18
    }
    float const v19 = s.D(-6, 38);                                              // 19
    // Program 14 reads the filter's word back from L(2) below, so at 100 % it gets the store of
    // the sample before, not the one of step 18. An input of one is stored as 0.5 one sample later
    // and reaches v21 as 0.25 after two. Programs 8 and 9 use the sum directly and are one sample
    // earlier.
    float const v20 = program == 14 ? s.D(6146, 2) : s.D(0, 2);                 // 20
    float const v21 = v19 * 0.75f + v20 * 0.5f;                                 // 21
    s.store(-6, -v21);                                                          // 22
    float const v23 = s.D(-48, 90);                                             // 23
    float const v24 = s.D(-6, 38);                                              // 24
    float const v25 = (v23 - v21) * 0.75f + v24;                                // 25
    s.store(-48, -v25);                                                         // 26
    float const v27 = s.M(-142, 168, k0);                                       // 27
    float const v28 = s.D(-48, 90);                                             // 28
    float const v29 = (v27 - v25) * 0.75f + v28;                                // 29
    s.store(-142, -v29);                                                        // 30
    float const v31 = s.M(-314, 250, k2);                                       // 31
    float const v32 = s.M(-142, 168, k0);                                       // 32
    float const v33 = (v31 - v29) * 0.75f + v32;                                // 33
    s.store(-314, -v33);                                                        // 34
    float const v35 = s.M(-568, 352, k0);                                       // 35
    float const v36 = s.M(-314, 250, k2);                                       // 36
    float const v37 = (v35 - v33) * 0.75f + v36;                                // 37
    s.store(-568, -v37);                                                        // 38
    float const v39 = s.M(-568, 352, k0);                                       // 39
    // Both loops are undamped and keep 0.75 in all their stages, about 0.316 per trip at any
    // frequency with flat allpasses. The long lines of this one add up to (1336 + 1624 + 1912 +
    // 2020) / 2 = 3446 samples at 100 %, those of the second to 3735.
    float const v40 = s.M(-924, 1336, k2);                                      // 40
    float const v41 = s.M(-7832, 1356, k2);                                     // 41
    float const v42 = v40 * 0.75f + v41 * 0.5f;                                 // 42
    s.store(-7832, -v42);                                                       // 43
    float const v44 = s.M(-7832, 1356, k2);                                     // 44
    // The product stands first with a negative factor. That gives the same value as v44 - v42 x
    // 0.5, since turning a sign is exact in float.
    s.store(-2264, v42 * -0.5f + v44);                                          // 45
    float const v46 = s.M(-2264, 1624, k2);                                     // 46
    float const v47 = s.M(-9192, 1024, k0);                                     // 47
    float const v48 = v46 * 0.75f + v47 * 0.5f;                                 // 48
    s.store(-9192, -v48);                                                       // 49
    float const v50 = s.M(-9192, 1024, k0);                                     // 50
    s.store(-3892, v48 * -0.5f + v50);                                          // 51
    float const v52 = s.M(-3892, 1912, k2);                                     // 52
    float const v53 = s.M(-10220, 1512, k2);                                    // 53
    float const v54 = v52 * 0.75f + v53 * 0.5f;                                 // 54
    s.store(-10220, -v54);                                                      // 55
    float const v56 = s.M(-10220, 1512, k2);                                    // 56
    s.store(-5808, v54 * -0.5f + v56);                                          // 57
    float const v58 = s.M(-5808, 2020, k2);                                     // 58
    float const v59 = s.M(-11736, 1662, k0);                                    // 59
    float const v60 = v58 * 0.75f + v59 * 0.5f;                                 // 60
    s.store(-11736, -v60);                                                      // 61
    float const v62 = s.M(-11736, 1662, k0);                                    // 62
    float const v63 = v39 - v37 * 0.75f;                                        // 63
    // The stage's two terms come first and the diffuser's output last. Step 90 writes v63 in front
    // but brackets the other two, which is the same grouping.
    s.store(-924, v60 * -0.5f + v62 + v63);                                     // 64
    float const v65 = s.M(-13402, 1346, k2);                                    // 65
    float const v66 = s.M(11880, 1024, k0);                                     // 66
    float const v67 = v65 * 0.75f + v66 * 0.5f;                                 // 67
    s.store(11880, -v67);                                                       // 68
    float const v69 = s.M(11880, 1024, k0);                                     // 69
    s.store(-14752, v67 * -0.5f + v69);                                         // 70
    float const v71 = s.M(-14752, 1762, k2);                                    // 71
    float const v72 = s.M(10852, 1562, k2);                                     // 72
    float const v73 = v71 * 0.75f + v72 * 0.5f;                                 // 73
    s.store(10852, -v73);                                                       // 74
    float const v75 = s.M(10852, 1562, k2);                                     // 75
    s.store(16250, v73 * -0.5f + v75);                                          // 76
    // Taps are summed in groups of two, two and three here, unlike the plain left-to-right sums of
    // programs 9 to 11. The same seven values added in the other way can end in a different last
    // bit.
    out.left = (v9 + v10 + (v11 + v12) + (v13 + v14 + v15)) * 1.125f;           // 77
    float const v78 = s.M(16250, 1942, k2);                                     // 78
    float const v79 = s.M(9286, 1268, k0);                                      // 79
    float const v80 = v78 * 0.75f + v79 * 0.5f;                                 // 80
    s.store(9286, -v80);                                                        // 81
    float const v82 = s.M(9286, 1268, k0);                                      // 82
    s.store(14304, v80 * -0.5f + v82);                                          // 83
    // The longest line of the loops in this function, 1210 samples at 100 %, takes not3 where the
    // other seven take k2.
    float const v84 = s.M(14304, 2420, not3);                                   // 84
    float const v85 = s.M(8014, 1864, k2);                                      // 85
    float const v86 = v84 * 0.75f + v85 * 0.5f;                                 // 86
    s.store(8014, -v86);                                                        // 87
    // In program 16 an input of one first arrives here after 121 samples at 100 % with held,
    // unmodulated reads, through v2 as in program 5. In program 14 it takes 122 and has half the
    // value, because of the filter.
    out.right = (v2 + v3 + (v4 + v5) + (v6 + v7 + v8)) * 1.125f;                // 88
    float const v89 = s.M(8014, 1864, k2);                                      // 89
    s.store(-13402, v63 + (v86 * -0.5f + v89));                                 // 90
    return out;
}

// This picks the written-out steps for one sample of a program. Numbers without a case fall
// through to the last function, where all but 14 run the steps of program 16, so a program added
// to the test needs a case here first.
output_pair<float> steps(int program, auto const& s, float x)
{
    switch (program) {
    case 5:
    case 8: return medium_5_8(program, s, x);
    case 9: return medium_dark_9(s, x);
    case 10: return medium_bright_10(s, x);
    case 11: return medium_bright_11(s, x);
    default: return medium_14_16(program, s, x);
    }
}

// At 25 % the lines shrink to a quarter of their length at 100 %, L(240) from 120 to 30, and the
// loops come round more often. At 100 % the longest loop needs at least 3735 samples for one trip,
// so a shorter run would end before its feedback had returned anything to compare.
constexpr std::array<sized_run, 2> runs{{{25.0f, 6144}, {100.0f, 4096}}};

TEST(mv2_float_medium_reverbs_reference, medium_reverbs_run_bit_for_bit_as_their_steps)
{
    // The lambda is needed because steps takes its second argument as auto and is thus a template,
    // which cannot be handed over by name alone. The numbers in the list have to match the cases
    // of steps.
    expect_each({5, 8, 9, 10, 11, 14, 16}, runs, [](int program, auto const& s, float x) { return steps(program, s, x); });
}

} // namespace
