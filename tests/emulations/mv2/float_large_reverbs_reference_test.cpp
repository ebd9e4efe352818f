// MV2's large reverbs 4, 6, 7, 17, 18 and 23 to 26, 28 and 29 on float memory held bit for bit to their
// steps, written out below as their documentation gives them rather than read from the generator's tables:
// noise through the plug-in's runner and, beside it, through the same frame with the steps in the program's
// place, in "Full Float" with every read modulated at full depth and rate, in the allpass kind (whose slots
// follow the order of the reads) and the spline kind (fractional reads). From cleared memories at 25 and
// 100 %, and at both ends of the size range from filled memories. The generated bodies and the generator's
// tables are one source; a sum regrouped in a table regroups its body with it, and only steps of their own
// part from both.

#include "emulations/mv2/float_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using namespace mv2_float_steps;
using qelm::sarvek::output_pair;

// Programs 4 and 18: six output taps, a low-passed input through a six-section diffuser into one loop of
// three stages closed through a low-pass word; they differ in lines, gains, LFO outputs, the order of the
// input low-pass's reads and the form of the first diffuser section and loop stage.
output_pair<float> medium_warm_4(auto const& s, float x)
{
    // A value carries the number of the step that makes it, so v9 and v11 are missing because
    // steps 9 and 11 are stores. The steps work from top to bottom on one shared memory. A store
    // moved past a read of the same line can change what that read gives, and the sums must keep
    // their grouping because float addition rounds after each term.
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    // Steps 2 to 4 become the right output and steps 5 to 7 the left, with one read for each side
    // from the lines at -2998, -9038 and 15760. They are summed only at the very end, but they
    // must be taken here: in the allpass kind a read's slot follows from its place in the order,
    // so moving them down beside out.left would shift the slots of the reads in between.
    float const v2 = s.M(-2998, 722, k2);                                       // 2
    float const v3 = s.M(-9038, 1578, not1);                                    // 3
    float const v4 = s.M(15760, 3406, not3);                                    // 4
    float const v5 = s.M(-2998, 1152, not3);                                    // 5
    float const v6 = s.M(-9038, 780, k0);                                       // 6
    float const v7 = s.M(15760, 1342, k2);                                      // 7
    // Steps 8 and 9 are a one-pole low-pass: the halved sum of the input and the word at 7214 goes
    // back into that word. With the input held at 1 it runs 0.5, 0.75, 0.875 and on towards 1, so
    // its gain at rest is 1. v8 is twice the new word, and taking it at 0.25 in step 10 gives the
    // diffuser half of the low-passed input.
    float const v8 = s.D(0, 2) + s.D(7214, 2);                                  // 8
    s.store(7214, v8 * 0.5f);                                                   // 9
    // Steps 10 to 12 are one allpass section with a coefficient of 0.5: add half of the old word
    // to the input, store the sum negated, and pass on the old word less half the sum. For an
    // input of 1 into an empty line the sum is 1, the line gets -1 and -0.5 goes on. When that -1
    // returns with no new input the sum is -0.5, the line gets 0.5 and -1 + 0.25 = -0.75 goes on.
    float const v10 = s.D(-6, 72) * 0.5f + v8 * 0.25f;                          // 10
    s.store(-6, -v10);                                                          // 11
    float const v12 = s.D(-6, 72) - v10 * 0.5f;                                 // 12
    float const v13 = s.M(-82, 158, not3);                                      // 13
    float const v14 = v13 * 0.5f + v12;                                         // 14
    s.store(-82, -v14);                                                         // 15
    // The line is read a second time after the store instead of using v13 again. Both reads count
    // in the order that hands out the slots, so folding them into one would renumber the reads
    // that follow, even where the two values agree.
    float const v16 = s.M(-82, 158, not3);                                      // 16
    float const v17 = v16 - v14 * 0.5f;                                         // 17
    float const v18 = s.M(-244, 316, not1);                                     // 18
    // v17 has been rounded by the time half of v18 is added to it. Other programs here add the two
    // line reads first and take off the previous section's part last; the terms are the same, but
    // the result can differ in its last bit.
    float const v19 = v18 * 0.5f + v17;                                         // 19
    s.store(-244, -v19);                                                        // 20
    float const v21 = s.M(-244, 316, not1);                                     // 21
    float const v22 = v21 - v19 * 0.5f;                                         // 22
    float const v23 = s.M(-564, 538, not3);                                     // 23
    float const v24 = v23 * 0.5f + v22;                                         // 24
    s.store(-564, -v24);                                                        // 25
    float const v26 = s.M(-564, 538, not3);                                     // 26
    float const v27 = v26 - v24 * 0.5f;                                         // 27
    float const v28 = s.M(-1106, 688, not1);                                    // 28
    float const v29 = v28 * 0.5f + v27;                                         // 29
    s.store(-1106, -v29);                                                       // 30
    float const v31 = s.M(-1106, 688, not1);                                    // 31
    float const v32 = v31 - v29 * 0.5f;                                         // 32
    float const v33 = s.M(-1798, 1196, not3);                                   // 33
    float const v34 = v33 * 0.5f + v32;                                         // 34
    s.store(-1798, -v34);                                                       // 35
    float const v36 = s.M(-1798, 1196, not3);                                   // 36
    // The first loop stage takes two reads of the same line, at lengths 3248 and 3250 and with
    // different LFO outputs. Halving the three-term sum in step 41 makes its input their mean:
    // reads of 1 and 0 over an empty stage line give -0.5 to store and -0.25 to pass on, just what
    // a single input of 0.5 would give.
    float const v37 = s.M(-2998, 3248, k0);                                     // 37
    float const v38 = s.M(-2998, 3250, not1);                                   // 38
    float const v39 = s.M(-6250, 2784, k0);                                     // 39
    float const v40 = v37 + v38 + v39;                                          // 40
    s.store(-6250, v40 * -0.5f);                                                // 41
    float const v42 = s.M(-6250, 2784, k0);                                     // 42
    s.store(-9038, v42 + v40 * -0.25f);                                         // 43
    float const v44 = s.M(-9038, 4820, k2);                                     // 44
    // The lines lie one below another with a small gap. -9038 - 4820 is -13858, and the next line
    // starts at -13862. Below this one, -13862 - 3142 - 4 gives -17008, which is 15760 after
    // adding 32768, so a positive address can follow a negative one. A longer line therefore needs
    // the lines below it moved as well.
    float const v45 = s.M(-13862, 3142, k2);                                    // 45
    // The second stage takes its input at -0.25 and the third, in step 52, at 0.75. An allpass
    // stage of fixed length has unit gain and the closing low-pass has a gain of 1 at rest, so one
    // trip round the loop scales a slow signal by 0.25 * 0.75 = 0.1875 in size.
    float const v46 = v45 * 0.5f + v44 * -0.25f;                                // 46
    s.store(-13862, -v46);                                                      // 47
    float const v48 = s.M(-13862, 3142, k2);                                    // 48
    s.store(15760, v48 - v46 * 0.5f);                                           // 49
    float const v50 = s.M(15760, 5314, k0);                                     // 50
    float const v51 = s.M(10442, 3224, k0);                                     // 51
    float const v52 = v51 * 0.5f + v50 * 0.75f;                                 // 52
    s.store(10442, -v52);                                                       // 53
    float const v54 = s.M(10442, 3224, k0);                                     // 54
    // The third stage's output is completed inside the bracket and then added to half of the word
    // at 7208. For a steady 1 the word settles at 2, since 2 * 0.5 + 1 = 2, and the 0.5 in step 56
    // brings it back to 1 before it re-enters the loop.
    float const v55 = s.D(7208, 2) * 0.5f + (v54 - v52 * 0.5f);                 // 55
    s.store(7208, v55);
    // The loop closes here: steps 37 and 38 read this line, but its new word depends on v55 and so
    // must be written last. The other two terms are the sixth diffuser section's output with a
    // gain of 1.5 multiplied in, 1.5 * (v36 - 0.5 * v34), which is why the section has no separate
    // finishing step.
    s.store(-2998, v55 * 0.5f + v36 * 1.5f + v34 * -0.75f);                     // 56
    // The gain is applied once to the finished sum. Giving it to the three terms one by one would
    // round three products instead of one and could change the last bit.
    out.left = (v5 + v6 + v7) * 1.125f;                                         // 57
    out.right = (v2 + v3 + v4) * 1.125f;                                        // 58
    return out;
}

// The path is that of program 4: output reads, low-passed input, six allpass sections, three loop
// stages, low-pass word. The first loop stage differs in taking one read at 0.75 where program 4
// averages two, so it has one read fewer and the order of the reads is its own.
output_pair<float> large_dark_18(auto const& s, float x)
{
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    float const v2 = s.M(-5182, 422, k2);                                       // 2
    float const v3 = s.M(-11422, 2782, not1);                                   // 3
    float const v4 = s.M(13576, 2806, not3);                                    // 4
    float const v5 = s.M(-5182, 2202, not3);                                    // 5
    float const v6 = s.M(-11422, 1380, k0);                                     // 6
    float const v7 = s.M(13576, 942, k2);                                       // 7
    // The two terms stand the other way round from program 4. A sum of two floats does not depend
    // on their order, so v8 comes out the same; the written order follows this program's own
    // steps.
    float const v8 = s.D(6830, 2) + s.D(0, 2);                                  // 8
    s.store(6830, v8 * 0.5f);                                                   // 9
    // This first section has a modulated line, so its read, sum, store and second read are
    // separate steps, where program 4 folds the reads of its first line into the sums.
    float const v10 = s.M(-6, 642, k0);                                         // 10
    float const v11 = v10 * 0.5f + v8 * 0.25f;                                  // 11
    s.store(-6, -v11);                                                          // 12
    float const v13 = s.M(-6, 642, k0);                                         // 13
    float const v14 = v13 - v11 * 0.5f;                                         // 14
    float const v15 = s.M(-652, 862, k2);                                       // 15
    float const v16 = v15 * 0.5f + v14;                                         // 16
    s.store(-652, -v16);                                                        // 17
    float const v18 = s.M(-652, 862, k2);                                       // 18
    float const v19 = v18 - v16 * 0.5f;                                         // 19
    float const v20 = s.M(-1518, 1336, k0);                                     // 20
    float const v21 = v20 * 0.5f + v19;                                         // 21
    s.store(-1518, -v21);                                                       // 22
    float const v23 = s.M(-1518, 1336, k0);                                     // 23
    float const v24 = v23 - v21 * 0.5f;                                         // 24
    float const v25 = s.M(-2858, 1616, k2);                                     // 25
    float const v26 = v25 * 0.5f + v24;                                         // 26
    s.store(-2858, -v26);                                                       // 27
    float const v28 = s.M(-2858, 1616, k2);                                     // 28
    float const v29 = v28 - v26 * 0.5f;                                         // 29
    float const v30 = s.M(-4478, 408, k0);                                      // 30
    float const v31 = v30 * 0.5f + v29;                                         // 31
    s.store(-4478, -v31);                                                       // 32
    float const v33 = s.M(-4478, 408, k0);                                      // 33
    float const v34 = v33 - v31 * 0.5f;                                         // 34
    float const v35 = s.M(-4890, 288, k2);                                      // 35
    float const v36 = v35 * 0.5f + v34;                                         // 36
    s.store(-4890, -v36);                                                       // 37
    float const v38 = s.M(-4890, 288, k2);                                      // 38
    float const v39 = s.M(-5182, 3448, k0);                                     // 39
    float const v40 = s.M(-8634, 2784, k0);                                     // 40
    // The stage inputs have gains of 0.75, 0.625 and 0.625 in steps 41, 47 and 53. Their product,
    // 0.29296875, is the size of the loop's gain for a slow signal, as the allpass stages and the
    // halved low-pass word add none.
    float const v41 = v40 * 0.5f + v39 * 0.75f;                                 // 41
    s.store(-8634, -v41);                                                       // 42
    float const v43 = s.M(-8634, 2784, k0);                                     // 43
    // The stage's output goes straight into the next long line, which step 45 reads further down.
    // v43 has to be read before this step, and v41 keeps the sum that step 42 stored with its sign
    // turned.
    s.store(-11422, v43 - v41 * 0.5f);                                          // 44
    float const v45 = s.M(-11422, 5020, k2);                                    // 45
    float const v46 = s.M(16322, 2742, k2);                                     // 46
    float const v47 = v46 * 0.5f + v45 * 0.625f;                                // 47
    s.store(16322, -v47);                                                       // 48
    float const v49 = s.M(16322, 2742, k2);                                     // 49
    s.store(13576, v49 - v47 * 0.5f);                                           // 50
    float const v51 = s.M(13576, 3714, k0);                                     // 51
    float const v52 = s.M(9858, 3024, k0);                                      // 52
    float const v53 = v52 * 0.5f + v51 * 0.625f;                                // 53
    s.store(9858, -v53);                                                        // 54
    float const v55 = s.M(9858, 3024, k0);                                      // 55
    float const v56 = s.D(6824, 2) * 0.5f + (v55 - v53 * 0.5f);                 // 56
    s.store(6824, v56);
    // The last section's output enters at 2.25, written out as 2.25 * (v38 - 0.5 * v36). With the
    // half taken at the diffuser's input that makes 1.125 from the input to the loop, and the
    // output gain of 0.75 below brings it to 0.84375, the same product as the 0.5 * 1.5 * 1.125 of
    // program 4.
    s.store(-5182, v56 * 0.5f + v38 * 2.25f + v36 * -1.125f);                   // 57
    out.left = (v5 + v6 + v7) * 0.75f;                                          // 58
    out.right = (v2 + v3 + v4) * 0.75f;                                         // 59
    return out;
}

// Program 17: a modulated read of the input into a six-section diffuser and one loop of three stages
// closed through a low-pass word, on lines, lengths and gains of its own.
output_pair<float> large_bright_17(auto const& s, float x)
{
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    float const v2 = s.M(-6094, 422, k2);                                       // 2
    float const v3 = s.M(-11934, 2782, not1);                                   // 3
    float const v4 = s.M(13664, 2806, not3);                                    // 4
    // This takes the same line, length and LFO output as step 2, so both outputs share this tap.
    // It remains a read of its own: using v2 again would take one place out of the order that the
    // allpass kind's slots depend on.
    float const v5 = s.M(-6094, 422, k2);                                       // 5
    float const v6 = s.M(-11934, 1380, k0);                                     // 6
    float const v7 = s.M(13664, 942, k2);                                       // 7
    // The first section works on half its input. With v10 = v9 + v8, step 11 stores -0.5 * v10 and
    // step 14 uses v12 - 0.25 * v10, which is the usual 0.5 allpass fed with 0.5 * v8. An input of
    // 1 into an empty line stores -0.5 and passes on -0.25.
    float const v8 = s.M(0, 914, not1);                                         // 8
    float const v9 = s.M(-918, 642, not3);                                      // 9
    float const v10 = v9 + v8;                                                  // 10
    s.store(-918, v10 * -0.5f);                                                 // 11
    float const v12 = s.M(-918, 642, not3);                                     // 12
    float const v13 = s.M(-1564, 862, not1);                                    // 13
    // From left to right this adds half of the new line's read to the old line's read and only
    // then takes off the rest of the previous section. Finishing the previous section first, as in
    // program 4, is the same sum on paper but rounds differently.
    float const v14 = v13 * 0.5f + v12 + v10 * -0.25f;                          // 14
    s.store(-1564, -v14);                                                       // 15
    float const v16 = s.M(-1564, 862, not1);                                    // 16
    float const v17 = s.M(-2430, 1336, not3);                                   // 17
    float const v18 = v17 * 0.5f + v16 + v14 * -0.5f;                           // 18
    s.store(-2430, -v18);                                                       // 19
    float const v20 = s.M(-2430, 1336, not3);                                   // 20
    float const v21 = s.M(-3770, 1616, not1);                                   // 21
    float const v22 = v21 * 0.5f + v20 + v18 * -0.5f;                           // 22
    s.store(-3770, -v22);                                                       // 23
    float const v24 = s.M(-3770, 1616, not1);                                   // 24
    float const v25 = s.M(-5390, 408, not3);                                    // 25
    float const v26 = v25 * 0.5f + v24 + v22 * -0.5f;                           // 26
    s.store(-5390, -v26);                                                       // 27
    float const v28 = s.M(-5390, 408, not3);                                    // 28
    float const v29 = s.M(-5802, 288, not1);                                    // 29
    float const v30 = v29 * 0.5f + v28 + v26 * -0.5f;                           // 30
    s.store(-5802, -v30);                                                       // 31
    float const v32 = s.M(-5802, 288, not1);                                    // 32
    // The loop's first line and the first stage's own line are both read before the stage stores
    // anything. The lengths keep to the layout: -6094 - 3448 - 4 is -9546, where the stage line
    // starts, and -9546 - 2384 - 4 is -11934, the next long line.
    float const v33 = s.M(-6094, 3448, not3);                                   // 33
    float const v34 = s.M(-9546, 2384, k0);                                     // 34
    float const v35 = v34 * 0.5f + v33 * 0.75f;                                 // 35
    s.store(-9546, -v35);                                                       // 36
    float const v37 = s.M(-9546, 2384, k0);                                     // 37
    s.store(-11934, v37 - v35 * 0.5f);                                          // 38
    float const v39 = s.M(-11934, 5020, k2);                                    // 39
    // 15810 follows -11934 through the wrap: -11934 - 5020 - 4 = -16958, and adding 32768 gives
    // 15810.
    float const v40 = s.M(15810, 2142, k2);                                     // 40
    float const v41 = v40 * 0.5f + v39 * 0.625f;                                // 41
    s.store(15810, -v41);                                                       // 42
    float const v43 = s.M(15810, 2142, k2);                                     // 43
    s.store(13664, v43 - v41 * 0.5f);                                           // 44
    float const v45 = s.M(13664, 3714, k0);                                     // 45
    float const v46 = s.M(9946, 2424, k0);                                      // 46
    float const v47 = v46 * 0.5f + v45 * 0.625f;                                // 47
    s.store(9946, -v47);                                                        // 48
    float const v49 = s.M(9946, 2424, k0);                                      // 49
    float const v50 = s.D(7512, 2) * 0.5f + (v49 - v47 * 0.5f);                 // 50
    s.store(7512, v50);
    // This has to come after step 33, which reads the line for the current pass, and after v50,
    // which is the end of the loop. The gain of 2.25 on the last section is spread over v32 and
    // v30 as 2.25 and -1.125.
    s.store(-6094, v50 * 0.5f + v32 * 2.25f + v30 * -1.125f);                   // 51
    out.left = (v5 + v6 + v7) * 0.75f;                                          // 52
    out.right = (v2 + v3 + v4) * 0.75f;                                         // 53
    return out;
}

// Programs 24 and 26: six output taps, a six-section diffuser and one loop of three stages closed through
// a low-pass word; program 24 feeds its diffuser through a low-pass of a tap of the input at 2024.
struct large_24_26 {
    // This chooses between the two ways of feeding the diffuser in steps 8 to 10; the remaining
    // differences between the programs are numbers in the table.
    int program;
    // Signed, since many of these addresses are negative. H1, H2 and H3 are the long lines that
    // feed the outputs and the loop stages, D1 to D6 the six diffuser sections, A1 to A3 the
    // allpass lines of the loop stages, and F the low-pass word that closes the loop.
    std::int32_t H1, H2, H3, D1, D2, D3, D4, D5, D6, A1, A2, A3, F;
    // The lengths that differ between the two programs: N4 goes with D4, NA2 with A2 and NA3 with
    // A3. The others are the same for both and stand in the steps themselves.
    std::uint32_t N4, NA2, NA3;
};

// Addresses and lengths belong together. In program 24, D4 - N4 - 4 = -4856 - 2470 - 4 = -7330,
// which is D5; in program 26, -2858 - 2070 - 4 = -4932. A2 shows the wrap: -14754 - 5220 - 4 +
// 32768 = 12790. Changing one number alone leaves a gap or an overlap. Designated initialisers
// must follow the order of the members, and a member left out becomes zero without an error.
constexpr std::array<large_24_26, 2> larges_24_26{{
    {.program = 24, .H1 = -8114, .H2 = -14754, .H3 = 10318, .D1 = -2004, .D2 = -2650, .D3 = -3516, .D4 = -4856,
     .D5 = -7330, .D6 = -7802, .A1 = -12566, .A2 = 12790, .A3 = 3600, .F = 2018, .N4 = 2470, .NA2 = 2468,
     .NA3 = 1572},
    {.program = 26, .H1 = -5716, .H2 = -12356, .H3 = 12642, .D1 = -6, .D2 = -652, .D3 = -1518, .D4 = -2858,
     .D5 = -4932, .D6 = -5404, .A1 = -10168, .A2 = 15188, .A3 = 5924, .F = 3690, .N4 = 2070, .NA2 = 2542,
     .NA3 = 2224},
}};

// The function has the same name as the struct. In its own parameter list the name still means the
// type, but after this declaration plain large_24_26 means the function, and code further down has
// to write struct large_24_26 for the type.
output_pair<float> large_24_26(large_24_26 const& p, auto const& s, float x)
{
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    float const v2 = s.M(p.H1, 1134, k2);                                       // 2
    float const v3 = s.M(p.H2, 3782, not1);                                     // 3
    float const v4 = s.M(p.H3, 4006, not3);                                     // 4
    // Both programs repeat the read of step 2 here, so the left and right outputs have this tap in
    // common while each side keeps its own place in the order of the reads.
    float const v5 = s.M(p.H1, 1134, k2);                                       // 5
    float const v6 = s.M(p.H2, 1780, k0);                                       // 6
    float const v7 = s.M(p.H3, 1342, k2);                                       // 7
    // In program 24 the input line is 2000 long and its delayed read is averaged into the word at
    // 2024. Program 26 has neither step, so its later reads come one place earlier; its diffuser
    // line D1 starts at -6, close under the input, instead of at -2004.
    if (p.program == 24) {
        float const v8 = s.M(0, 2000, not1);                                    // 8
        s.store(2024, (v8 + s.D(2024, 2)) * 0.5f);                              // 9
    }
    // Program 24 reads 2024 through a step of its own after the store instead of using the value
    // it has just computed, while program 26 takes the input directly. Whichever it is, step 12
    // adds it at full gain and the factors -0.5 and -0.25 that follow make it half.
    float const v10 = p.program == 24 ? s.D(2024, 2) : s.D(0, 2);               // 10
    float const v11 = s.M(p.D1, 642, not3);                                     // 11
    float const v12 = v11 + v10;                                                // 12
    s.store(p.D1, v12 * -0.5f);                                                 // 13
    float const v14 = s.M(p.D1, 642, not3);                                     // 14
    float const v15 = s.M(p.D2, 862, not1);                                     // 15
    float const v16 = v15 * 0.5f + v14 + v12 * -0.25f;                          // 16
    s.store(p.D2, -v16);                                                        // 17
    float const v18 = s.M(p.D2, 862, not1);                                     // 18
    float const v19 = s.M(p.D3, 1336, not3);                                    // 19
    float const v20 = v19 * 0.5f + v18 + v16 * -0.5f;                           // 20
    s.store(p.D3, -v20);                                                        // 21
    float const v22 = s.M(p.D3, 1336, not3);                                    // 22
    float const v23 = s.M(p.D4, p.N4, not1);                                    // 23
    float const v24 = v23 * 0.5f + v22 + v20 * -0.5f;                           // 24
    s.store(p.D4, -v24);                                                        // 25
    float const v26 = s.M(p.D4, p.N4, not1);                                    // 26
    float const v27 = s.M(p.D5, 468, not3);                                     // 27
    float const v28 = v27 * 0.5f + v26 + v24 * -0.5f;                           // 28
    s.store(p.D5, -v28);                                                        // 29
    float const v30 = s.M(p.D5, 468, not3);                                     // 30
    float const v31 = s.M(p.D6, 308, not1);                                     // 31
    float const v32 = v31 * 0.5f + v30 + v28 * -0.5f;                           // 32
    s.store(p.D6, -v32);                                                        // 33
    float const v34 = s.M(p.D6, 308, not1);                                     // 34
    float const v35 = s.M(p.H1, 4448, not3);                                    // 35
    float const v36 = s.M(p.A1, 2184, k0);                                      // 36
    // The first line enters the first stage at full gain, so the loop is held down by the other
    // two stages: 0.75 in step 43 and a half in steps 49 to 52, together 0.375 for a slow signal.
    float const v37 = v36 * 0.5f + v35;                                         // 37
    s.store(p.A1, -v37);                                                        // 38
    float const v39 = s.M(p.A1, 2184, k0);                                      // 39
    s.store(p.H2, v39 - v37 * 0.5f);                                            // 40
    float const v41 = s.M(p.H2, 5220, k2);                                      // 41
    float const v42 = s.M(p.A2, p.NA2, k2);                                     // 42
    float const v43 = v42 * 0.5f + v41 * 0.75f;                                 // 43
    s.store(p.A2, -v43);                                                        // 44
    float const v45 = s.M(p.A2, p.NA2, k2);                                     // 45
    s.store(p.H3, v45 - v43 * 0.5f);                                            // 46
    float const v47 = s.M(p.H3, 6714, k0);                                      // 47
    float const v48 = s.M(p.A3, p.NA3, k0);                                     // 48
    // The third stage adds its two reads unscaled and halves afterwards: step 50 stores -0.5 *
    // v49, and step 52 takes 0.25 * v49 off the second read. v47 therefore counts at 0.5 while the
    // allpass coefficient stays 0.5.
    float const v49 = v48 + v47;                                                // 49
    s.store(p.A3, v49 * -0.5f);                                                 // 50
    float const v51 = s.M(p.A3, p.NA3, k0);                                     // 51
    float const v52 = s.D(p.F, 2) * 0.5f + (v51 + v49 * -0.25f);                // 52
    s.store(p.F, v52);
    // v34 and v32 carry the last diffuser section at a gain of 1.5, joined by half the low-pass
    // word. The sum runs from left to right, loop part first.
    s.store(p.H1, v52 * 0.5f + v34 * 1.5f + v32 * -0.75f);                      // 53
    out.left = (v5 + v6 + v7) * 1.125f;                                         // 54
    out.right = (v2 + v3 + v4) * 1.125f;                                        // 55
    return out;
}

// Programs 23 and 25: six output taps, a six-section diffuser and one damped loop of three stages; program
// 25 feeds its diffuser through a low-pass of the input at 2296, and 23 halves the first line's read where
// it enters the first loop stage.
output_pair<float> large_23_25(int program, auto const& s, float x)
{
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    float const v2 = s.M(-6116, 1134, k2);                                      // 2
    float const v3 = s.M(-13756, 3782, not1);                                   // 3
    float const v4 = s.M(11242, 4006, not3);                                    // 4
    // Unlike program 24, the left output has its own length and LFO output on the first line, so
    // the two sides share no tap.
    float const v5 = s.M(-6116, 2380, not3);                                    // 5
    float const v6 = s.M(-13756, 1780, k0);                                     // 6
    float const v7 = s.M(11242, 1342, k2);                                      // 7
    // Both branches below set v11, so the zero never reaches step 13; it is declared here because
    // the steps after the branch need it.
    float v11 = 0.0f;
    if (program == 25) {
        float const v8 = s.D(2296, 2);                                          // 8
        float const v9 = s.D(0, 2);                                             // 9
        s.store(2296, (v8 + v9) * 0.5f);                                        // 10
        v11 = s.D(2296, 2);                                                     // 11
    } else {
        v11 = s.D(0, 2);                                                        // 11
    }
    float const v12 = s.M(-6, 642, k0);                                         // 12
    float const v13 = v11 + v12;                                                // 13
    s.store(-6, v13 * -0.5f);                                                   // 14
    float const v15 = s.M(-6, 642, k0);                                         // 15
    float const v16 = s.M(-652, 862, k2);                                       // 16
    // This section and the ones after it group their sums differently. Here the previous part is
    // taken off v15 first and half of v16 added last; from step 21 on, the bracket adds the two
    // line reads first and the previous part comes last. Making them alike would change the
    // rounding.
    float const v17 = v15 - v13 * 0.25f + v16 * 0.5f;                           // 17
    s.store(-652, -v17);                                                        // 18
    float const v19 = s.M(-652, 862, k2);                                       // 19
    float const v20 = s.M(-1518, 1336, k0);                                     // 20
    float const v21 = v17 * -0.5f + (v19 + v20 * 0.5f);                         // 21
    s.store(-1518, -v21);                                                       // 22
    float const v23 = s.M(-1518, 1336, k0);                                     // 23
    float const v24 = s.M(-2858, 2470, k2);                                     // 24
    float const v25 = v21 * -0.5f + (v23 + v24 * 0.5f);                         // 25
    s.store(-2858, -v25);                                                       // 26
    float const v27 = s.M(-2858, 2470, k2);                                     // 27
    float const v28 = s.M(-5332, 468, k0);                                      // 28
    float const v29 = v25 * -0.5f + (v27 + v28 * 0.5f);                         // 29
    s.store(-5332, -v29);                                                       // 30
    float const v31 = s.M(-5332, 468, k0);                                      // 31
    float const v32 = s.M(-5804, 308, k2);                                      // 32
    float const v33 = v29 * -0.5f + (v31 + v32 * 0.5f);                         // 33
    s.store(-5804, -v33);                                                       // 34
    float const v35 = s.M(-5804, 308, k2);                                      // 35
    float const v36 = s.M(-6116, 4448, k0);                                     // 36
    float const v37 = s.M(-10568, 3184, k0);                                    // 37
    float v38 = 0.0f;
    // Program 25 adds half of the stage's old word and stores the sum negated. Program 23 adds the
    // whole word and halves the sum, which halves v36 too. For v36 = 1 and an empty line, program
    // 25 stores -1 and passes on -0.5, program 23 stores -0.5 and passes on -0.25.
    if (program == 25) {
        v38 = v36 + v37 * 0.5f;                                                 // 38
        s.store(-10568, -v38);                                                  // 39
    } else {
        v38 = v36 + v37;                                                        // 38
        s.store(-10568, v38 * -0.5f);                                           // 39
    }
    float const v40 = s.M(-10568, 3184, k0);                                    // 40
    // The factor on v38 has to match the branch above: -0.5 where v38 is already the scaled sum,
    // and 0.25 where it is twice the stored amount. Together with the 0.75 of step 44 and the
    // halved third stage, the loop's gain at rest is 0.375 in program 25 and 0.1875 in program 23.
    if (program == 25) {
        s.store(-13756, v38 * -0.5f + v40);                                     // 41
    } else {
        s.store(-13756, v40 - v38 * 0.25f);                                     // 41
    }
    float const v42 = s.M(-13756, 5220, k2);                                    // 42
    float const v43 = s.M(13788, 2542, k2);                                     // 43
    float const v44 = v42 * 0.75f + v43 * 0.5f;                                 // 44
    s.store(13788, -v44);                                                       // 45
    float const v46 = s.M(13788, 2542, k2);                                     // 46
    s.store(11242, v44 * -0.5f + v46);                                          // 47
    float const v48 = s.M(11242, 6714, k0);                                     // 48
    float const v49 = s.M(4524, 2224, k0);                                      // 49
    float const v50 = v48 + v49;                                                // 50
    s.store(4524, v50 * -0.5f);                                                 // 51
    float const v52 = s.M(4524, 2224, k0);                                      // 52
    float const v53 = s.D(2290, 2);                                             // 53
    // The stage output v52 - 0.25 * v50 is formed first and half of the low-pass word added after
    // it. A steady stage output of 1 makes the word settle at 2, which step 55 halves again.
    float const v54 = v52 - v50 * 0.25f + v53 * 0.5f;                           // 54
    s.store(2290, v54);
    // The bracket joins the last section's read with the loop's part first, and v33 comes in last.
    // In programs 24 and 26 the same three terms are added in another order.
    s.store(-6116, v33 * -0.75f + (v35 * 1.5f + v54 * 0.5f));                   // 55
    out.left = (v5 + v6 + v7) * 1.125f;                                         // 56
    out.right = (v2 + v3 + v4) * 1.125f;                                        // 57
    return out;
}

// Programs 28 and 29: six output taps, an eight-section diffuser and one loop of three stages closed
// through a low-pass word, on lines and lengths of their own; 29's third stage takes its input at
// another gain (G3).
struct extra_large {
    int program;
    // Signed addresses: H1 to H3 are the loop's long lines and A1 to A3 the allpass lines of its
    // three stages. The diffuser's addresses are the same in both programs and are written into
    // the steps.
    std::int32_t H1, H2, H3, A1, A2, A3;
    // E1 and E2 are the two lengths read from H1 for the first stage, E3 the length read from H2
    // for the second and E4 from H3 for the third. N4 is the length of the diffuser line at -4042,
    // and NA1 to NA3 go with A1 to A3.
    std::uint32_t N4, E1, E2, NA1, E3, NA2, E4, NA3;
    float G3;
};

// The lengths fix the addresses. For program 28, -4042 - 2040 - 4 = -6086 gives H1, and -14126 -
// 5620 - 4 + 32768 = 13018 gives A2. For program 29 the same sums give -7286 and 14018. Leaving
// out G3 would set it to zero and cut the third stage off from the loop.
constexpr std::array<extra_large, 2> extra_larges{{
    {.program = 28, .H1 = -6086, .H2 = -14126, .H3 = 10472, .A1 = -11338, .A2 = 13018, .A3 = 2754, .N4 = 2040,
     .E1 = 5248, .E2 = 5250, .NA1 = 2784, .E3 = 5620, .NA2 = 2542, .E4 = 7714, .NA3 = 2224, .G3 = 0.75f},
    {.program = 29, .H1 = -7286, .H2 = -14526, .H3 = 9272, .A1 = -10538, .A2 = 14018, .A3 = 4954, .N4 = 3240,
     .E1 = 3248, .E2 = 3250, .NA1 = 3984, .E3 = 4220, .NA2 = 4742, .E4 = 4314, .NA3 = 4424, .G3 = 0.9375f},
}};

output_pair<float> extra_large_28_29(extra_large const& p, auto const& s, float x)
{
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    // This is the one output tap taken through s.D; the other five name an LFO output.
    float const v2 = s.D(p.H1, 42);                                             // 2
    float const v3 = s.M(p.H2, 3782, not3);                                     // 3
    float const v4 = s.M(p.H3, 4006, not1);                                     // 4
    float const v5 = s.M(p.H1, 2020, not1);                                     // 5
    float const v6 = s.M(p.H2, 1780, k2);                                       // 6
    float const v7 = s.M(p.H3, 1342, k0);                                       // 7
    float const v8 = s.M(-6, 642, not3);                                        // 8
    float const v9 = v8 + s.D(0, 2);                                            // 9
    s.store(-6, v9 * -0.5f);                                                    // 10
    float const v11 = s.M(-6, 642, not3);                                       // 11
    float const v12 = s.M(-652, 862, not1);                                     // 12
    float const v13 = v12 * 0.5f + v11 + v9 * -0.25f;                           // 13
    s.store(-652, -v13);                                                        // 14
    float const v15 = s.M(-652, 862, not1);                                     // 15
    float const v16 = s.M(-1518, 1936, not3);                                   // 16
    float const v17 = v16 * 0.5f + v15 + v13 * -0.5f;                           // 17
    s.store(-1518, -v17);                                                       // 18
    float const v19 = s.M(-1518, 1936, not3);                                   // 19
    // The fourth section's line lies in memory after those of sections five to eight. -1518 - 1936
    // - 4 is -3458, the fifth section's line, and -4042 is reached only from the eighth, as -3784
    // - 254 - 4. It is the one diffuser line whose length depends on the program, so the addresses
    // of the others can stay fixed.
    float const v20 = s.M(-4042, p.N4, not1);                                   // 20
    float const v21 = v20 * 0.5f + v19 + v17 * -0.5f;                           // 21
    s.store(-4042, -v21);                                                       // 22
    float const v23 = s.M(-4042, p.N4, not1);                                   // 23
    float const v24 = s.D(-3458, 46) * 0.5f + v23 + v21 * -0.5f;                // 24
    s.store(-3458, -v24);                                                       // 25
    // The fifth and sixth sections finish their output in a step of their own before the next
    // section's read is added. Steps 13 to 24 and step 35 add the reads first and take off the
    // previous part last, so the grouping changes twice along the chain and has to stay as it is.
    float const v26 = v24 * -0.5f + s.D(-3458, 46);                             // 26
    float const v27 = s.D(-3508, 112) * 0.5f + v26;                             // 27
    s.store(-3508, -v27);                                                       // 28
    float const v29 = v27 * -0.5f + s.D(-3508, 112);                            // 29
    float const v30 = s.M(-3624, 156, not1);                                    // 30
    float const v31 = v30 * 0.5f + v29;                                         // 31
    s.store(-3624, -v31);                                                       // 32
    float const v33 = s.M(-3624, 156, not1);                                    // 33
    float const v34 = s.M(-3784, 254, not3);                                    // 34
    float const v35 = v34 * 0.5f + v33 + v31 * -0.5f;                           // 35
    s.store(-3784, -v35);                                                       // 36
    float const v37 = s.M(-3784, 254, not3);                                    // 37
    float const v38 = s.M(p.H1, p.E1, k2);                                      // 38
    float const v39 = s.M(p.H1, p.E2, not3);                                    // 39
    // The two reads of H1 lie two apart in length, 5248 and 5250 in program 28, and have different
    // LFO outputs. Halving in steps 42 and 44 turns them into their mean, so the first stage has
    // an input gain of 1.
    float const v40 = s.M(p.A1, p.NA1, k2);                                     // 40
    float const v41 = v38 + v39 + v40;                                          // 41
    s.store(p.A1, v41 * -0.5f);                                                 // 42
    float const v43 = s.M(p.A1, p.NA1, k2);                                     // 43
    s.store(p.H2, v43 + v41 * -0.25f);                                          // 44
    float const v45 = s.M(p.H2, p.E3, k0);                                      // 45
    float const v46 = s.M(p.A2, p.NA2, k0);                                     // 46
    float const v47 = v46 * 0.5f + v45 * 0.9375f;                               // 47
    s.store(p.A2, -v47);                                                        // 48
    float const v49 = s.M(p.A2, p.NA2, k0);                                     // 49
    s.store(p.H3, v49 - v47 * 0.5f);                                            // 50
    float const v51 = s.M(p.H3, p.E4, k2);                                      // 51
    float const v52 = s.M(p.A3, p.NA3, k2);                                     // 52
    // With 0.9375 from step 47, this sets how much comes round the loop: 0.9375 * 0.75 = 0.703125
    // in program 28 and 0.9375 * 0.9375 = 0.87890625 in program 29, for a slow signal.
    float const v53 = v52 * 0.5f + v51 * p.G3;                                  // 53
    s.store(p.A3, -v53);                                                        // 54
    float const v55 = s.M(p.A3, p.NA3, k2);                                     // 55
    float const v56 = s.D(520, 2) * 0.5f + (v55 - v53 * 0.5f);                  // 56
    s.store(520, v56);
    // One factor of 0.5 serves two purposes: it halves the low-pass word, which rests at twice its
    // input, and it supplies the -0.5 * v35 that completes the eighth section with v37. Splitting
    // the bracket into two products would change where the sum rounds.
    s.store(p.H1, (v56 - v35) * 0.5f + v37);                                    // 57
    // The sum starts with the taps of H2 and H3 and adds that of H1 last. The order matters in
    // float: 1e8f - 1e8f + 1 is 1, while 1 + 1e8f - 1e8f is 0.
    out.left = (v6 + v7 + v5) * 1.125f;                                         // 58
    out.right = (v3 + v4 + v2) * 1.125f;                                        // 59
    return out;
}

// Programs 6 and 7: eight output taps, a five-section diffuser and two loops of two allpass stages, each
// closed through a low-pass word; program 7 averages its input at 326 before the diffuser. kN is the LFO
// output of the read first made in step N.
struct large_6_7 {
    int program;
    // The lengths of steps 2 and 5, the right output's taps on the lines at -3436 and 14744. The
    // other lengths are shared by both programs.
    std::uint32_t N2, N5;
    // Some members have the same spelling as the LFO constants. In the table the name after the
    // dot is the member and the one right of the equals sign the constant, so .k6 = k2 gives step
    // 6 the constant k2; in the steps, p.k2 is whatever step 2 uses.
    lfo k2, k3, k4, k5, k6, k7, k8, k9, k13, k19, k28, k38, k49, k56, k57, k58, k64, k65, k79, k80, k81, k87, k88;
};

// A later repeat of a read takes the field of its first step, so k13 serves steps 13 and 21 and
// k58 serves steps 58 and 62. The read of the input line has no field, because it uses not1 in
// both programs.
constexpr std::array<large_6_7, 2> larges_6_7{{
    {.program = 6, .N2 = 690, .N5 = 690, .k2 = not1, .k3 = k0, .k4 = not3, .k5 = k0, .k6 = k2, .k7 = not3, .k8 = k2,
     .k9 = not1, .k13 = k2, .k19 = k0, .k28 = k2, .k38 = k0, .k49 = k2, .k56 = not3, .k57 = k0, .k58 = not3,
     .k64 = not1, .k65 = not1, .k79 = k2, .k80 = not3, .k81 = k2, .k87 = k0, .k88 = k0},
    {.program = 7, .N2 = 2418, .N5 = 1574, .k2 = k0, .k3 = k2, .k4 = not1, .k5 = k2, .k6 = not3, .k7 = not1,
     .k8 = k0, .k9 = not3, .k13 = k0, .k19 = k2, .k28 = k0, .k38 = k2, .k49 = k0, .k56 = not1, .k57 = k2,
     .k58 = not1, .k64 = not3, .k65 = not3, .k79 = k0, .k80 = not1, .k81 = k0, .k87 = k2, .k88 = k2},
}};

// As with large_24_26, the function takes over the struct's name once it is declared; from here on
// the type is written struct large_6_7.
output_pair<float> large_6_7(large_6_7 const& p, auto const& s, float x)
{
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    // Four lines, -3436, -11100, 7470 and 14744, give one read to each side: steps 2 to 5 for the
    // right, steps 6 to 9 for the left. The first two lines belong to one loop and the last two to
    // the other, so both outputs hear both loops.
    float const v2 = s.M(-3436, p.N2, p.k2);                                    // 2
    float const v3 = s.M(-11100, 1974, p.k3);                                   // 3
    float const v4 = s.M(7470, 1356, p.k4);                                     // 4
    float const v5 = s.M(14744, p.N5, p.k5);                                    // 5
    float const v6 = s.M(-3436, 1370, p.k6);                                    // 6
    float const v7 = s.M(-11100, 684, p.k7);                                    // 7
    float const v8 = s.M(7470, 680, p.k8);                                      // 8
    float const v9 = s.M(14744, 2046, p.k9);                                    // 9
    // Program 7 reads the input line before the first diffuser line, program 6 after it, in step
    // 14. The number of modulated reads is the same, but these two change places, and their slots
    // with them.
    if (p.program == 7) {
        float const v10 = s.M(0, 200, not1);                                    // 10
        float const v11 = s.D(326, 2);                                          // 11
        s.store(326, (v10 + v11) * 0.5f);                                       // 12
    }
    float const v13 = s.M(-204, 196, p.k13);                                    // 13
    float const v14 = p.program == 6 ? s.M(0, 200, not1) : s.D(326, 2);         // 14
    float const v15 = v14 * 0.5f;                                               // 15
    float const v16 = v13 * 0.625f;                                             // 16
    // The first four sections have a coefficient of 0.625 instead of 0.5, and the input is halved
    // before it enters the first.
    float const v17 = v15 + v16;                                                // 17
    s.store(-204, -v17);                                                        // 18
    float const v19 = s.M(-404, 396, p.k19);                                    // 19
    // The section's output needs -0.625 * v17, and it is made in two parts. This takes back the
    // word just stored, -v17, at 0.5, and step 25 adds -0.125 * v17. For v17 = 1 that is -0.5 -
    // 0.125 = -0.625. The second and third sections do the same with -404 and -804.
    float const v20 = s.mem(-204);                                              // 20
    float const v21 = s.M(-204, 196, p.k13);                                    // 21
    float const v22 = v20 * 0.5f;                                               // 22
    float const v23 = v19 * 0.625f;                                             // 23
    float const v24 = v22 + v23;                                                // 24
    float const v25 = v17 * -0.125f;                                            // 25
    // Both branches add the same three terms, but program 6 takes in v25 before v24. That can move
    // the last bit, so the two cannot share one expression.
    float const v26 = p.program == 6 ? v21 + v25 + v24 : v21 + v24 + v25;       // 26
    s.store(-404, -v26);                                                        // 27
    float const v28 = s.M(-804, 734, p.k28);                                    // 28
    float const v29 = s.mem(-404);                                              // 29
    float const v30 = s.M(-404, 396, p.k19);                                    // 30
    float const v31 = v29 * 0.5f;                                               // 31
    float const v32 = v28 * 0.625f;                                             // 32
    float const v33 = v31 + v32;                                                // 33
    float const v34 = v30 + v33;                                                // 34
    float const v35 = v26 * -0.125f;                                            // 35
    float const v36 = v34 + v35;                                                // 36
    s.store(-804, -v36);                                                        // 37
    float const v38 = s.M(-1542, 1196, p.k38);                                  // 38
    float const v39 = s.mem(-804);                                              // 39
    float const v40 = s.M(-804, 734, p.k28);                                    // 40
    float const v41 = v39 * 0.5f;                                               // 41
    float const v42 = v38 * 0.625f;                                             // 42
    float const v43 = v41 + v42;                                                // 43
    float const v44 = v40 + v43;                                                // 44
    float const v45 = v36 * -0.125f;                                            // 45
    float const v46 = v44 + v45;                                                // 46
    s.store(-1542, -v46);                                                       // 47
    float const v48 = s.M(-1542, 1196, p.k38);                                  // 48
    float const v49 = s.M(-2742, 690, p.k49);                                   // 49
    float const v50 = v49 * 0.5f;                                               // 50
    // The fourth section takes off its 0.625 in one product, without going through memory. The
    // fifth, at -2742, goes back to a coefficient of 0.5 in steps 50 and 76.
    float const v51 = v46 * 0.625f;                                             // 51
    float const v52 = v48 - v51;                                                // 52
    float const v53 = v50 + v52;                                                // 53
    s.store(-2742, -v53);                                                       // 54
    float const v55 = s.M(-2742, 690, p.k49);                                   // 55
    // The first loop starts here: two reads of -3436 averaged into the stage at -7846, then -11100
    // into the stage at -15042 at a gain of -0.25, then the low-pass word at 320. For a slow
    // signal one trip round keeps a quarter, as the mean and the closing low-pass both have a gain
    // of 1 at rest.
    float const v56 = s.M(-3436, 4406, p.k56);                                  // 56
    float const v57 = s.M(-3436, 4408, p.k57);                                  // 57
    float const v58 = s.M(-7846, 3250, p.k58);                                  // 58
    float const v59 = v57 + v56;                                                // 59
    float const v60 = v58 + v59;                                                // 60
    s.store(-7846, -0.5f * v60);                                                // 61
    float const v62 = s.M(-7846, 3250, p.k58);                                  // 62
    s.store(-11100, v62 + v60 * -0.25f);                                        // 63
    float const v64 = s.M(-11100, 3938, p.k64);                                 // 64
    float const v65 = s.M(-15042, 2978, p.k65);                                 // 65
    float const v66 = v65 * 0.5f;                                               // 66
    float const v67 = v64 * -0.25f;                                             // 67
    float const v68 = v66 + v67;                                                // 68
    s.store(-15042, -v68);                                                      // 69
    float const v70 = s.M(-15042, 2978, p.k65);                                 // 70
    float const v71 = s.D(320, 2);                                              // 71
    float const v72 = v71 * 0.5f;                                               // 72
    float const v73 = v68 * 0.5f;                                               // 73
    float const v74 = v70 - v73;                                                // 74
    float const v75 = v72 + v74;                                                // 75
    s.store(320, v75);
    float const v76 = v53 * 0.5f;                                               // 76
    // This completes the fifth section and so the whole diffuser. Both loops take v77 at full
    // gain, in steps 78 and 99, and neither loop reads the other's lines.
    float const v77 = v55 - v76;                                                // 77
    s.store(-3436, v75 * 0.5f + v77);                                           // 78
    // The second loop repeats the first on lines of its own: 14744, 10872, 7470, 3100 and the word
    // at 314. 14744 is where the first loop's last line ends after the wrap: -15042 - 2978 - 4 +
    // 32768.
    float const v79 = s.M(14744, 3868, p.k79);                                  // 79
    float const v80 = s.M(14744, 3870, p.k80);                                  // 80
    float const v81 = s.M(10872, 3398, p.k81);                                  // 81
    float const v82 = v80 + v79;                                                // 82
    float const v83 = v81 + v82;                                                // 83
    s.store(10872, -0.5f * v83);                                                // 84
    float const v85 = s.M(10872, 3398, p.k81);                                  // 85
    s.store(7470, v85 + v83 * -0.25f);                                          // 86
    float const v87 = s.M(7470, 4366, p.k87);                                   // 87
    float const v88 = s.M(3100, 2770, p.k88);                                   // 88
    float const v89 = v88 * 0.5f;                                               // 89
    float const v90 = v87 * -0.25f;                                             // 90
    float const v91 = v89 + v90;                                                // 91
    s.store(3100, -v91);                                                        // 92
    float const v93 = s.M(3100, 2770, p.k88);                                   // 93
    float const v94 = s.D(314, 2);                                              // 94
    float const v95 = v94 * 0.5f;                                               // 95
    float const v96 = v91 * 0.5f;                                               // 96
    float const v97 = v93 - v96;                                                // 97
    float const v98 = v95 + v97;                                                // 98
    s.store(314, v98);
    // Steps 79 and 80 read this line for the current pass, and its new word needs v98 from the end
    // of the loop, so it is the last store of the frame.
    s.store(14744, v98 * 0.5f + v77);                                           // 99
    // The four taps are added as two pairs and a final sum: v9 + v8, then v6 + v7, then both
    // together. Without the brackets v6 and v7 would be added one after the other, with different
    // rounding.
    out.left = (v9 + v8 + (v6 + v7)) * 1.125f;                                  // 100
    out.right = (v5 + v4 + (v2 + v3)) * 1.125f;                                 // 101
    return out;
}

// This picks the hand-written steps for one program. s is a template parameter, so the same text
// is compiled for each type it is called with, and no kind of read needs a copy of its own.
output_pair<float> steps(int program, auto const& s, float x)
{
    switch (program) {
    case 4: return medium_warm_4(s, x);
    case 6:
    case 7: return large_6_7(of_program(larges_6_7, program), s, x);
    case 17: return large_bright_17(s, x);
    case 18: return large_dark_18(s, x);
    case 23:
    case 25: return large_23_25(program, s, x);
    case 24:
    case 26: return large_24_26(of_program(larges_24_26, program), s, x);
    // Programs 28 and 29 arrive here, and so does any number without a case. A program added to
    // the test's list needs a case above or a row in extra_larges.
    default: return extra_large_28_29(of_program(extra_larges, program), s, x);
    }
}

constexpr std::array<sized_run, 2> runs{{{25.0f, 6144}, {100.0f, 4096}}};

TEST(mv2_float_large_reverbs_reference, large_reverbs_run_bit_for_bit_as_their_steps)
{
    // The lambda wraps steps because a function template cannot be passed as a plain argument; its
    // own auto parameter lets the callee choose the type of s for each call.
    expect_each({4, 6, 7, 17, 18, 23, 24, 25, 26, 28, 29}, runs,
                [](int program, auto const& s, float x) { return steps(program, s, x); });
}

} // namespace
