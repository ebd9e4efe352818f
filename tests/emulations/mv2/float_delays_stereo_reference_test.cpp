// MV2's delays 70 to 89, regenerated delays 97 to 99, and the ambient, pan, thickener and stereo programs
// 90, 91 and 94 to 96 on float memory held bit for bit to their steps, written out below as their
// documentation gives them rather than read from the generator's table: noise through the plug-in's
// runner and, beside it, through the same frame with the steps in the program's place, in "Full Float"
// with every read modulated at full depth and rate, in the allpass kind (whose slots follow the order of
// the reads) and the spline kind (fractional reads). From cleared memories at 25 % and at 100 %, where
// the longest read (program 90's, 31410) has come round within the run, and at both ends of the size
// range from filled memories: at 200 % every read is as long as its nominal length, so a length one off
// reads another word from the first frame. The generated bodies and the generator's tables are one
// source; a sum regrouped or a read moved in a table moves its body with it, and only steps of their own
// part from both.

#include "emulations/mv2/float_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using namespace mv2_float_steps;
using qelm::sarvek::output_pair;

// Programs 70 to 89 and 97 to 99: one modulated read of nominal length N, read two or three times.
struct delay {
    // Key by which `of_program` picks the entry; the position in the table carries no meaning of
    // its own.
    int program;
    // Nominal length, reached in samples at a size of 200 %. Other sizes scale it: program 70's
    // 2344 is 1172 samples at 100 % and 293 at 25 %, before modulation.
    std::uint32_t N;
};
// The lengths are all even, so at 100 %, half the nominal length, each is a whole number of
// samples. The array size has to follow the list: one entry too many does not compile, but one too
// few leaves a zeroed entry, program 0 of length 0, without a word from the compiler. A program
// added here is run only once its number is in the first test's list as well.
constexpr std::array<delay, 20> delays{{
    {.program = 70, .N = 2344},
    {.program = 71, .N = 3516},
    {.program = 72, .N = 4688},
    {.program = 73, .N = 7032},
    {.program = 74, .N = 9376},
    {.program = 75, .N = 9844},
    {.program = 76, .N = 10312},
    {.program = 77, .N = 10782},
    {.program = 78, .N = 11250},
    {.program = 79, .N = 11718},
    {.program = 80, .N = 12188},
    {.program = 81, .N = 12656},
    {.program = 82, .N = 13126},
    {.program = 83, .N = 13594},
    {.program = 84, .N = 14062},
    {.program = 85, .N = 15000},
    {.program = 86, .N = 15938},
    {.program = 87, .N = 18282},
    {.program = 88, .N = 23438},
    {.program = 89, .N = 28126},
}};

// Kept apart from `delays` because these three run other steps: `steps` looks them up here for
// `regenerated_delay`. Program 97 has the same N as program 79, so the two differ in their loop
// and signs and not in their nominal length.
constexpr std::array<delay, 3> regenerated_delays{{
    {.program = 97, .N = 11718},
    {.program = 98, .N = 17578},
    {.program = 99, .N = 23436},
}};

// A pure delay at full gain with no feedback. Both sides read the same line at the same nominal
// length, yet each has a read of its own.
output_pair<float> delay_70_to_89(delay const& p, auto const& s, float x)
{
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    // The two reads have the same arguments and still must not be merged into one. In the allpass
    // kind each read has its own slot, assigned in order of reading, so dropping or swapping one
    // would shift the slots. The first read goes to the right side and the second to the left.
    float const v2 = s.M(0, p.N, not1);                                         // 2
    float const v3 = s.M(0, p.N, not1);                                         // 3
    out.left = v3;                                                              // 4
    out.right = v2;                                                             // 5
    return out;
}

// Half of the loop's read fed back with the input of L(4) samples before.
output_pair<float> regenerated_delay(delay const& p, auto const& s, float x)
{
    // The loop lives at -8, clear of the input line at 0, whose only read reaches back 4. A single
    // input of 1 comes out inverted as -1, then -0.5, then -0.25, one loop length apart. For
    // program 97 at 100 % the first arrives after about 2 + 5859 = 5861 samples, before
    // modulation.
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    float const v2 = s.M(-8, p.N, not3);                                        // 2
    float const v3 = s.M(-8, p.N, not3);                                        // 3
    float const v4 = s.D(0, 4);                                                 // 4
    // Third read of the same loop word, used only for the feedback. Feeding back v2 or v3 instead
    // would leave out a slot of the allpass kind and would take a value that belongs to an output.
    float const v5 = s.M(-8, p.N, not3);                                        // 5
    // The halved loop read is added to the delayed input in one sum. Halving is exact for normal
    // floats, so the addition is where this step rounds.
    s.store(-8, v5 * 0.5f + v4);                                                // 6
    out.left = -v3;                                                             // 7
    out.right = -v2;                                                            // 8
    return out;
}

// Two long taps of the input into two chains of three allpass sections, one chain a side.
output_pair<float> ambient_90(auto const& s, float x)
{
    // The vN names follow the step numbers at the right: v5 is the result of step 5, and a number
    // with no name is a store or an output. The sections sit on adjoining stretches of memory
    // above the input line: 1354 less 98 is 1256, and the next section starts at 1252, and so on
    // down to 180 less 126. A changed base or length can run into its neighbour.
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    float const v2 = s.M(0, 31410, k2);                                         // 2
    float const v3 = s.M(0, 15706, not1);                                       // 3
    float const v4 = s.D(660, 82);                                              // 4
    // Mix and first section in one sum: the long tap at half gain, the section's own delayed word
    // at half gain, the short tap at full gain. The order of the additions is part of the
    // reference, since adding v3 to v2 first could round to another last bit.
    float const v5 = (v2 + v4) * 0.5f + v3;                                     // 5
    // The stored word is negated, which makes the section an allpass: with w = input + d * 0.5, -w
    // stored and d - w * 0.5 passed on, a single 1 gives -0.5 at once, -0.75 one length later and
    // 0.375 after two. Without the minus the gains would no longer cancel to a flat response. The
    // other sections follow the same pattern.
    s.store(660, -v5);                                                          // 6
    float const v7 = v4 - v5 * 0.5f;                                            // 7
    // A modulated section reads its line twice: this read goes into the sum that is stored, and
    // the one after the store into the section's output. An unmodulated section, read with `D`,
    // uses one read for both.
    float const v8 = s.M(574, 390, not3);                                       // 8
    float const v9 = v8 * 0.5f + v7;                                            // 9
    s.store(574, -v9);                                                          // 10
    float const v11 = s.M(574, 390, not3);                                      // 11
    float const v12 = v11 - v9 * 0.5f;                                          // 12
    float const v13 = s.D(180, 126);                                            // 13
    float const v14 = v13 * 0.5f + v12;                                         // 14
    s.store(180, -v14);                                                         // 15
    // The right chain reads both input taps anew instead of reusing v2 and v3, so in the allpass
    // kind it has slots of its own.
    float const v16 = s.M(0, 31410, k2);                                        // 16
    float const v17 = s.M(0, 15706, not1);                                      // 17
    float const v18 = s.D(1354, 98);                                            // 18
    float const v19 = (v16 + v18) * 0.5f + v17;                                 // 19
    s.store(1354, -v19);                                                        // 20
    float const v21 = v18 - v19 * 0.5f;                                         // 21
    float const v22 = s.M(1252, 228, not1);                                     // 22
    float const v23 = v22 * 0.5f + v21;                                         // 23
    s.store(1252, -v23);                                                        // 24
    float const v25 = s.M(1252, 228, not1);                                     // 25
    float const v26 = v25 - v23 * 0.5f;                                         // 26
    float const v27 = s.M(1020, 356, not3);                                     // 27
    float const v28 = v27 * 0.5f + v26;                                         // 28
    s.store(1020, -v28);                                                        // 29
    float const v30 = s.M(1020, 356, not3);                                     // 30
    // Last section of the left chain with its difference turned round, so the output is the
    // inverse of what the usual form, v13 - v14 * 0.5f, would give. The right side does the same
    // with its second read, v30.
    out.left = v14 * 0.5f - v13;                                                // 31
    out.right = v28 * 0.5f - v30;                                               // 32
    return out;
}

// Three taps of the input, the longest read once for each side.
output_pair<float> pan_91(auto const& s, float x)
{
    // Each side is one tap at full gain plus the shared longest tap at half, all inverted. At 100
    // % and before modulation, a single 1 gives -0.65625 after 5460 samples on the left and after
    // 10919 on the right, then -0.328125 on both after 16378. That last arrival lies only 6
    // samples inside the run of 16384, so a shorter run would no longer reach it.
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    float const v2 = s.M(0, 10920, not1);                                       // 2
    float const v3 = s.M(0, 32756, k0);                                         // 3
    float const v4 = s.M(0, 21838, k2);                                         // 4
    float const v5 = s.M(0, 32756, k0);                                         // 5
    // The sum is rounded before it is scaled. Multiplying the taps out to two gains would add
    // roundings in other places and could break the bit-for-bit match.
    out.left = (v3 * 0.5f + v2) * -0.65625f;                                    // 6
    out.right = (v5 * 0.5f + v4) * -0.65625f;                                   // 7
    return out;
}

// Six allpass sections in series whose output re-enters the input mix L(2) samples later.
output_pair<float> thickener_94(auto const& s, float x)
{
    // The stretches run downward from the word at 10 with small gaps: 10 less 2, the input at 0
    // less 2, then the sections from -6 to -698. Each base is the previous base less its length
    // less 4, as in -78 - 90 - 4 = -172.
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    float const v2 = s.D(-6, 68);                                               // 2
    // Last section's output from an earlier frame, read before step 32 stores the new one. It
    // enters the first section's sum at half gain, and since an allpass chain has unit gain, that
    // half is what makes the loop die away while the lengths hold still.
    float const v3 = s.D(10, 2);                                                // 3
    float const v4 = s.D(0, 2);                                                 // 4
    float const v5 = (v2 + v3) * 0.5f + v4;                                     // 5
    s.store(-6, -v5);                                                           // 6
    float const v7 = v2 - v5 * 0.5f;                                            // 7
    float const v8 = s.D(-78, 90);                                              // 8
    float const v9 = v8 * 0.5f + v7;                                            // 9
    s.store(-78, -v9);                                                          // 10
    float const v11 = v8 - v9 * 0.5f;                                           // 11
    // From here on the sections are modulated, so each has a read before its store and another
    // after it.
    float const v12 = s.M(-172, 134, k0);                                       // 12
    float const v13 = v12 * 0.5f + v11;                                         // 13
    s.store(-172, -v13);                                                        // 14
    float const v15 = s.M(-172, 134, k0);                                       // 15
    float const v16 = v15 - v13 * 0.5f;                                         // 16
    float const v17 = s.M(-310, 178, k2);                                       // 17
    float const v18 = v17 * 0.5f + v16;                                         // 18
    s.store(-310, -v18);                                                        // 19
    float const v20 = s.M(-310, 178, k2);                                       // 20
    float const v21 = v20 - v18 * 0.5f;                                         // 21
    float const v22 = s.M(-492, 202, k0);                                       // 22
    float const v23 = v22 * 0.5f + v21;                                         // 23
    s.store(-492, -v23);                                                        // 24
    float const v25 = s.M(-492, 202, k0);                                       // 25
    float const v26 = v25 - v23 * 0.5f;                                         // 26
    float const v27 = s.M(-698, 240, not1);                                     // 27
    float const v28 = v27 * 0.5f + v26;                                         // 28
    s.store(-698, -v28);                                                        // 29
    float const v30 = s.M(-698, 240, not1);                                     // 30
    float const v31 = v30 - v28 * 0.5f;                                         // 31
    // Closes the loop: this is the word that step 3 of a later frame reads. It holds the chain's
    // output with its sign as on the left side.
    s.store(10, v31);                                                           // 32
    out.left = v31;                                                             // 33
    // The exact inverse of the left side, so the two outputs cancel when added to mono.
    out.right = -v31;                                                           // 34
    return out;
}

// Two plain taps without feedback, the right at half the left's nominal length: 150 and 300
// samples at 100 %, before modulation.
output_pair<float> stereo_95(auto const& s, float x)
{
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    float const v2 = s.M(0, 300, not1);                                         // 2
    float const v3 = s.M(0, 600, k2);                                           // 3
    out.left = v3;                                                              // 4
    out.right = v2;                                                             // 5
    return out;
}

// Two chains of nine allpass sections, each ending on a word that the other side's output reads L(2)
// samples later; the last section of each takes its difference the other way round.
output_pair<float> stereo_wide_96(auto const& s, float x)
{
    // The two chains share one block of memory, from -590 down to -4236, in interleaved stretches.
    // The first chain uses -590 to -828 and then -2774 to -3720, the second -2348 to -2622 and
    // then -954 to -1736. The memory order is therefore not the processing order, and a base or
    // length changed in one chain can run into the other.
    output_pair<float> out{};
    s.store(0, x);                                                              // 1
    float const v2 = s.D(0, 6);                                                 // 2
    float const v3 = s.D(-590, 30);                                             // 3
    // The delayed input v2 is read once and enters both chains at 1.5, here and in step 46. Unlike
    // the halvings, a product with 1.5 can itself round, so it has to stay a product of its own
    // ahead of the addition.
    float const v4 = v3 * 0.5f + v2 * 1.5f;                                     // 4
    // Both chains' end words are read before either is stored in steps 44 and 85, so the outputs
    // come from an earlier frame and nothing computed further down reaches them in this one.
    float const v5 = s.D(-4240, 2);                                             // 5
    float const v6 = s.D(-4246, 2);                                             // 6
    s.store(-590, -v4);                                                         // 7
    float const v8 = v3 - v4 * 0.5f;                                            // 8
    float const v9 = s.D(-624, 44);                                             // 9
    float const v10 = v9 * 0.5f + v8;                                           // 10
    s.store(-624, -v10);                                                        // 11
    float const v12 = v9 - v10 * 0.5f;                                          // 12
    float const v13 = s.D(-672, 58);                                            // 13
    float const v14 = v13 * 0.5f + v12;                                         // 14
    s.store(-672, -v14);                                                        // 15
    float const v16 = v13 - v14 * 0.5f;                                         // 16
    float const v17 = s.D(-734, 90);                                            // 17
    float const v18 = v17 * 0.5f + v16;                                         // 18
    s.store(-734, -v18);                                                        // 19
    float const v20 = v17 - v18 * 0.5f;                                         // 20
    float const v21 = s.D(-828, 122);                                           // 21
    float const v22 = v21 * 0.5f + v20;                                         // 22
    s.store(-828, -v22);                                                        // 23
    float const v24 = v21 - v22 * 0.5f;                                         // 24
    // The first chain's modulated part, four sections after five fixed ones, starts here and
    // continues beyond the second chain's fixed stretches in memory.
    float const v25 = s.M(-2774, 210, k2);                                      // 25
    float const v26 = v25 * 0.5f + v24;                                         // 26
    s.store(-2774, -v26);                                                       // 27
    float const v28 = s.M(-2774, 210, k2);                                      // 28
    float const v29 = v28 - v26 * 0.5f;                                         // 29
    float const v30 = s.M(-2988, 298, k0);                                      // 30
    float const v31 = v30 * 0.5f + v29;                                         // 31
    s.store(-2988, -v31);                                                       // 32
    float const v33 = s.M(-2988, 298, k0);                                      // 33
    float const v34 = v33 - v31 * 0.5f;                                         // 34
    float const v35 = s.M(-3290, 426, k2);                                      // 35
    float const v36 = v35 * 0.5f + v34;                                         // 36
    s.store(-3290, -v36);                                                       // 37
    float const v38 = s.M(-3290, 426, k2);                                      // 38
    float const v39 = v38 - v36 * 0.5f;                                         // 39
    float const v40 = s.M(-3720, 516, k0);                                      // 40
    float const v41 = v40 * 0.5f + v39;                                         // 41
    s.store(-3720, -v41);                                                       // 42
    float const v43 = s.M(-3720, 516, k0);                                      // 43
    // Inverted end of the first chain, stored instead of sent out.
    s.store(-4240, v41 * 0.5f - v43);                                           // 44
    // The second chain starts again from v2 and takes nothing from the first. It has four fixed
    // sections and then five modulated ones.
    float const v45 = s.D(-2348, 34);                                           // 45
    float const v46 = v45 * 0.5f + v2 * 1.5f;                                   // 46
    s.store(-2348, -v46);                                                       // 47
    float const v48 = v45 - v46 * 0.5f;                                         // 48
    float const v49 = s.D(-2386, 50);                                           // 49
    float const v50 = v49 * 0.5f + v48;                                         // 50
    s.store(-2386, -v50);                                                       // 51
    float const v52 = v49 - v50 * 0.5f;                                         // 52
    float const v53 = s.D(-2440, 70);                                           // 53
    float const v54 = v53 * 0.5f + v52;                                         // 54
    s.store(-2440, -v54);                                                       // 55
    float const v56 = v53 - v54 * 0.5f;                                         // 56
    float const v57 = s.D(-2514, 104);                                          // 57
    float const v58 = v57 * 0.5f + v56;                                         // 58
    s.store(-2514, -v58);                                                       // 59
    float const v60 = v57 - v58 * 0.5f;                                         // 60
    float const v61 = s.M(-2622, 148, k0);                                      // 61
    float const v62 = v61 * 0.5f + v60;                                         // 62
    s.store(-2622, -v62);                                                       // 63
    float const v64 = s.M(-2622, 148, k0);                                      // 64
    float const v65 = v64 - v62 * 0.5f;                                         // 65
    // The chain goes back up in memory here, from -2622 to -954, the stretch right after the first
    // chain's fixed sections.
    float const v66 = s.M(-954, 176, k0);                                       // 66
    float const v67 = v66 * 0.5f + v65;                                         // 67
    s.store(-954, -v67);                                                        // 68
    float const v69 = s.M(-954, 176, k0);                                       // 69
    float const v70 = v69 - v67 * 0.5f;                                         // 70
    float const v71 = s.M(-1134, 246, k2);                                      // 71
    float const v72 = v71 * 0.5f + v70;                                         // 72
    s.store(-1134, -v72);                                                       // 73
    float const v74 = s.M(-1134, 246, k2);                                      // 74
    float const v75 = v74 - v72 * 0.5f;                                         // 75
    float const v76 = s.M(-1384, 348, k0);                                      // 76
    float const v77 = v76 * 0.5f + v75;                                         // 77
    s.store(-1384, -v77);                                                       // 78
    float const v79 = s.M(-1384, 348, k0);                                      // 79
    float const v80 = v79 - v77 * 0.5f;                                         // 80
    float const v81 = s.M(-1736, 608, k2);                                      // 81
    float const v82 = v81 * 0.5f + v80;                                         // 82
    s.store(-1736, -v82);                                                       // 83
    float const v84 = s.M(-1736, 608, k2);                                      // 84
    s.store(-4246, v82 * 0.5f - v84);                                           // 85
    // Each side takes the other chain at full gain, inverted, and its own at a quarter. With v5 =
    // 1 and v6 = 0 the left is 0.25 and the right -1.
    out.left = v5 * 0.25f - v6;                                                 // 86
    out.right = v6 * 0.25f - v5;                                                // 87
    return out;
}

output_pair<float> steps(int program, auto const& s, float x)
{
    // Programs 97 to 99 need their own cases: the default looks a number up in `delays`, which
    // does not hold them. Any other number without a case ends up in that lookup too, so a new
    // program with different steps needs a case here.
    switch (program) {
    case 90: return ambient_90(s, x);
    case 91: return pan_91(s, x);
    case 94: return thickener_94(s, x);
    case 95: return stereo_95(s, x);
    case 96: return stereo_wide_96(s, x);
    case 97:
    case 98:
    case 99: return regenerated_delay(of_program(regenerated_delays, program), s, x);
    default: return delay_70_to_89(of_program(delays, program), s, x);
    }
}

// Cleared memories at 25 % (the longest read 3926 samples) and at 100 % (15705 samples).
constexpr std::array<sized_run, 2> runs{{{25.0f, 6144}, {100.0f, 16384}}};

TEST(mv2_float_delays_stereo_reference, delays_70_to_89_and_97_to_99_run_bit_for_bit_as_their_steps)
{
    // The 25 % run matters most for the regenerated programs. At 100 % from cleared memory, the
    // second pass of program 99 would come out after about 2 + 2 * 11718 = 23438 samples, beyond
    // the run of 16384, so its feedback never reaches the outputs. At 25 % it comes after about
    // 5860 samples, within 6144.
    expect_each({70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 97, 98, 99}, runs,
                [](int program, auto const& s, float x) { return steps(program, s, x); });
}

TEST(mv2_float_delays_stereo_reference, programs_90_91_and_94_to_96_run_bit_for_bit_as_their_steps)
{
    // `steps` is a template over the type of s and cannot be passed by name as it stands. The
    // generic lambda leaves that type open until it is called, so the same steps serve whatever
    // memory type is handed in.
    expect_each({90, 91, 94, 95, 96}, runs, [](int program, auto const& s, float x) { return steps(program, s, x); });
}

} // namespace
