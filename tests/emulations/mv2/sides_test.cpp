// Which side each MV2 program's first arrivals land on, and their values, on an impulse of 0.5
// (first_arrivals.h): the frames and words are worked out from each program's steps, not taken from a
// run.

#include "emulations/first_arrivals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using first_arrivals::none;
using first_arrivals::parting;
using first_arrivals::parting_case;
using first_arrivals::side_case;
using first_arrivals::sides;
using first_arrivals::word;

// MV2's program n is its index n.
void expect_sides(std::vector<side_case> const& cases, std::size_t frames)
{
    first_arrivals::expect<qelm::sarvek::device::mv2>(cases, frames, [](int program) { return program; });
}

void expect_partings(std::vector<parting_case> const& cases, std::size_t frames)
{
    first_arrivals::expect_partings<qelm::sarvek::device::mv2>(cases, frames, [](int program) { return program; });
}

// Programs 70 to 89 read the input line twice at N, one read for each side: both sides give the input
// (taken at frame 1) N / 2 frames on, unchanged. Programs 97 to 99 give it negated after L(4) + L(N),
// through the loop line it enters two frames late.
TEST(mv2_sides, the_delays_give_the_input_on_both_sides_after_their_length)
{
    constexpr std::array<std::pair<int, std::size_t>, 23> lengths{{
        {70, 2344}, {71, 3516}, {72, 4688}, {73, 7032}, {74, 9376}, {75, 9844}, {76, 10312}, {77, 10782},
        {78, 11250}, {79, 11718}, {80, 12188}, {81, 12656}, {82, 13126}, {83, 13594}, {84, 14062},
        {85, 15000}, {86, 15938}, {87, 18282}, {88, 23438}, {89, 28126}, {97, 11718}, {98, 17578}, {99, 23436},
    }};
    std::vector<side_case> cases;
    for (auto const& [program, n] : lengths) {
        bool const regenerated = program >= 97;
        std::size_t const frame = 1 + n / 2 + (regenerated ? 2 : 0);
        float const sign = regenerated ? -1.0f : 1.0f;
        cases.push_back({program, {{frame, word(regenerated ? -16384 : 16384)}, {frame, word(regenerated ? -16384 : 16384)}},
                         {{frame, sign * 0.5f}, {frame, sign * 0.5f}}});
    }
    expect_sides(cases, 14100);
}

// Programs 90, 91, 94 and 95, each on its own reads of the input line (taken at frame 1).
//   90: both chains start from T(0, 15706) (frame 7854): L = -(s9 / 2 + s8) with s4 = -16384, s6 = 8192,
//       s9 = -4096; R = -(s18 / 2 + s19) with s13 = -16384, s15 = 8192, s18 = -4096: 2048 each (float
//       0.0625).
//   91: L = -((s1 + s2 / 2) 21 / 32) from T(0, 10920) (frame 5461), R from T(0, 21838) (frame 10920):
//       -10752 each (float -0.328125).
//   94: the chain of six sections halves and turns the sign of R(0, 2) five times and the last read
//       adds half (frame 2): s14 = 256, L = sat(s14) and R = -s14 (float 0.0078125).
//   95: L = T(0, 600) (frame 301), R = T(0, 300) (frame 151), the input unchanged.
TEST(mv2_sides, the_ambient_pan_thickener_and_stereo_programs_arrive_as_their_reads_lie)
{
    expect_sides({{90, {{7854, word(2048)}, {7854, word(2048)}}, {{7854, 0.0625f}, {7854, 0.0625f}}}}, 7900);
    expect_sides({{91, {{5461, word(-10752)}, {10920, word(-10752)}}, {{5461, -0.328125f}, {10920, -0.328125f}}}}, 11000);
    expect_sides({{94, {{2, word(256)}, {2, word(-256)}}, {{2, 0.0078125f}, {2, -0.0078125f}}},
                  {95, {{301, word(16384)}, {151, word(16384)}}, {{301, 0.5f}, {151, 0.5f}}}},
                 400);
}

// The small bright reverbs 1, 2 and 3. The diffuser takes x (16-bit 16384, float 0.5) a frame late
// (frame 2) at half and passes it through its five stages of 3/4, each with a sign turn, in that frame:
// w5 = 81 x / 512 (2592; float 81 / 1024), and its output is -9 w5 / 8 (-2916; float -729 / 8192).
// Program 1 injects it whole into both loop heads (-824 and -7144), programs 2 and 3 at half into the
// heads of their four loops (-1458). Every output tap takes 3/4 of its read, each term truncated by
// itself on 16 bits (1: -2187, float -2187 / 32768; 2 and 3: -1093, float -2187 / 65536).
//   1: R's first is D(-824, 24), 12 frames on (frame 14); L's T(-7144, 206), 103 frames on (frame 105).
//   2: R's T(-844, 240), 120 frames on (frame 122); L's T(-844, 258), 129 on (frame 131).
//   3: R's T(-844, 640) lies at 320, behind its tap on loop 2's head, T(-7666, 504) at 252 (frame 254);
//      L's as in program 2.
TEST(mv2_sides, the_small_bright_reverbs_arrive_from_their_loop_heads)
{
    float const one = -2187.0f / 32768.0f;
    float const half = -2187.0f / 65536.0f;
    expect_sides({{1, {{105, word(-2187)}, {14, word(-2187)}}, {{105, one}, {14, one}}},
                  {2, {{131, word(-1093)}, {122, word(-1093)}}, {{131, half}, {122, half}}},
                  {3, {{131, word(-1093)}, {254, word(-1093)}}, {{131, half}, {254, half}}}},
                 300);
}

// Programs 9, 10, 11, 15 and 21 run the same five-stage diffuser of 3/4 from x a frame late (program 9
// through its input low-pass, which halves it in the same frame), and their loop heads take its output
// (3/4 of the last stage, -1944 from 16384) into output taps of 9/8, or 3/2 of it into taps of 3/4: either
// way 3/4 x 81 / 512 x 9 / 8 = -2187 (program 9: -1093, its halves truncated; float -2187 / 32768 and
// -2187 / 65536). Program 21's taps take 3/4 of the chain's 3/4 of its last stage: -1458 (float -1458 /
// 32768). R's first taps lie 120 frames back on loop A's head (frame 122), L's 129 (frame 131); program
// 15's R taps loop B's head, 370 frames on (frame 371).
TEST(mv2_sides, the_medium_and_large_reverbs_9_to_21_arrive_from_their_loop_heads)
{
    float const full = -2187.0f / 32768.0f;
    expect_sides({{9, {{131, word(-1093)}, {122, word(-1093)}}, {{131, 0.5f * full}, {122, 0.5f * full}}},
                  {10, {{131, word(-2187)}, {122, word(-2187)}}, {{131, full}, {122, full}}},
                  {11, {{131, word(-2187)}, {122, word(-2187)}}, {{131, full}, {122, full}}},
                  {15, {{131, word(-2187)}, {371, word(-2187)}}, {{131, full}, {371, full}}},
                  {21, {{131, word(-1458)}, {122, word(-1458)}}, {{131, -1458.0f / 32768.0f}, {122, -1458.0f / 32768.0f}}}},
                 400);
}

// The loop reverbs whose first arrivals are one pass of their diffuser into a loop head and one output
// tap of it. x is 16384 (float 0.5), taken at frame 1; R(0, 2) and the input low-passes give it a frame
// late. Each case: the diffuser's last stage, what the head stores, and the first taps L(N) = N / 2 on.
//   4: the low-pass halves x (frame 2), the two sections before the chain halve it twice and the five
//      sections each halve it with a sign turn: -128; the head stores (-s23) 3/4 = 96 and the outputs
//      take 9/8 of it, 108 (float 108 / 32768): R's T(29770, 722) 361 on (frame 363), L's
//      T(29770, 1152) 576 on (frame 578).
//   5 and 16: x / 2 through five stages of 3/4 with a sign turn each: -1944, stored whole in both heads;
//      9/8 of it, -2187 (float -2187 / 32768), at R's T(31904, 240) (frame 122) and L's T(31904, 258)
//      (frame 131). 8 takes half the one-pole's word instead: -972, 9/8 truncated -1093 (float -2187 /
//      65536). 14 reads the smoother's word a frame later (frame 3): x / 4 through the same stages, -1093
//      at frames 123 and 132.
//   6: the chain takes T(0, 200) (frame 101) at half, -8192; each of its sections keeps -R/2 - s/8 of
//      the last, 5 / 8 of it with a sign turn, to -1250; the loop's own section halves it, -625, into
//      both heads. R sums two taps of 345 (frame 446), each 9/8 truncated: -1406 (float -5625 / 131072);
//      L's first, T(29332, 1370), lies 685 on (frame 786): -703 (float -5625 / 262144).
//   7: the same chain fed from its smoother a frame later (frame 102) at a quarter: -312 in the heads;
//      L's T(29332, 1370) at frame 787, R's T(14744, 1574) at frame 889: -351 (float -5625 / 524288).
//   17: T(0, 914) (frame 458) through six halving sections with a sign turn each: s25 = -256, the head
//      stores -s25 9/8 = 288 and both sides' T(26674, 422) give 3/4 of it 211 on (frame 669): 216 (float
//      216 / 32768). 18: its low-pass halves x (frame 2): the head 144, R's T(27586, 422) at frame 213
//      and L's T(27586, 2202) at frame 1103, 108 (float 108 / 32768).
//   19: both sides tap the input line: L's T(0, 356) (frame 179), R's T(0, 1022) (frame 512), 3/4 of x:
//      12288 (float 0.375).
//   20: the chain takes -x / 2 (frame 2) and its sections 5 / 8 of it with a sign turn each: L's R(32460,
//      48) reads the second, -3200, 24 on (frame 26): 3/4 of it, -2400 (float -2400 / 32768); R's
//      T(32090, 344) the third, 2000, 172 on (frame 174): 1500 (float 1500 / 32768).
//   23: x through seven halving sections: s24 = -256, the head stores -(s24 3/4) = 192, and 9/8 of it is
//      216 (float 216 / 32768) at R's T(26652, 1134) (frame 569) and L's T(26652, 2380) (frame 1192).
//      25 takes its smoother's word a frame later: 108 (float 108 / 32768) at frames 570 and 1193.
//   24: T(0, 2000) (frame 1001) through its smoother (frame 1002), x / 2 halved six times: 128, stored as
//      s25 3/4 = 96; both sides' T(24654, 1134) 567 on (frame 1569): 108 (float 108 / 32768). 26 takes x
//      in frame 2 without the smoother: 216 at frame 569 (float 216 / 32768).
//   28 and 29: x / 2 halved eight times with a sign turn each, the head stores s28 / 2 = 32: R's
//      R(26682, 42) 21 on (frame 23), L's T(26682, 2020) 1010 on (frame 1012), 9/8 of it: 36 (float 36 /
//      32768).
//   30: the gate sum -x / 2 in frame 1 through six sections that each keep 5 / 8 with a sign turn (the
//      terms truncated by themselves: 5120, -3200, 2000, -1250, 781, -487) and four halving ones: 30,
//      stored in both output lines; L's R(8144, 2) (frame 2) and R's R(12218, 10) (frame 6) take half:
//      15 (float x (5/8)^6 / 128 = 15625 / 2^25). 31 and 32 run the same sections to the same 30: 31
//      into lines 12218 and 6892, L's T(12218, 252) at frame 127 and R's T(12218, 246) at frame 124;
//      32 into ring lines 1 and 3, L's D(-20918, 112) at frame 57 and R's T(-15038, 246) at frame 124:
//      15 each. 33 and 34 take -x / 2 through the same sections to s48 = -121: 33 stores s49 + s48 / 2 =
//      -60 at 12518 and 7192, L's T(12518, 252) (frame 127) and R's T(12518, 246) (frame 124) take -30
//      (float -15625 / 2^24); 34 passes one more halving section, 60 at 12518 and half of it at 12218
//      and 6892: 15 at the same frames.
//   12: the predelay T(0, 902) (frame 452) into six stages of 3/4 from -x / 2: w6 = 1944, and loop line
//      1 takes 9/8 of it, 2187; R's D(-1934, 74) 37 on (frame 489), L's T(-1934, 740) 370 on (frame
//      822), each 3/4 of it truncated: 1640 (float 6561 / 131072). 13 reads D(-1934, 74) for both sides
//      (frame 489); its sides part where they first read other lines (below).
TEST(mv2_sides, the_loop_reverbs_and_slow_gates_arrive_from_their_first_taps)
{
    auto const f = [](double v) { return static_cast<float>(v / 32768.0); };
    float const gate = 15625.0f / 33554432.0f;
    expect_sides({{4, {{578, word(108)}, {363, word(108)}}, {{578, f(108)}, {363, f(108)}}},
                  {5, {{131, word(-2187)}, {122, word(-2187)}}, {{131, f(-2187)}, {122, f(-2187)}}},
                  {6, {{786, word(-703)}, {446, word(-1406)}}, {{786, f(-5625.0 / 8)}, {446, f(-5625.0 / 4)}}},
                  {7, {{787, word(-351)}, {889, word(-351)}}, {{787, f(-5625.0 / 16)}, {889, f(-5625.0 / 16)}}},
                  {8, {{131, word(-1093)}, {122, word(-1093)}}, {{131, f(-1093.5)}, {122, f(-1093.5)}}},
                  {14, {{132, word(-1093)}, {123, word(-1093)}}, {{132, f(-1093.5)}, {123, f(-1093.5)}}},
                  {16, {{131, word(-2187)}, {122, word(-2187)}}, {{131, f(-2187)}, {122, f(-2187)}}},
                  {17, {{669, word(216)}, {669, word(216)}}, {{669, f(216)}, {669, f(216)}}},
                  {18, {{1103, word(108)}, {213, word(108)}}, {{1103, f(108)}, {213, f(108)}}},
                  {19, {{179, word(12288)}, {512, word(12288)}}, {{179, 0.375f}, {512, 0.375f}}},
                  {20, {{26, word(-2400)}, {174, word(1500)}}, {{26, f(-2400)}, {174, f(1500)}}},
                  {23, {{1192, word(216)}, {569, word(216)}}, {{1192, f(216)}, {569, f(216)}}},
                  {24, {{1569, word(108)}, {1569, word(108)}}, {{1569, f(108)}, {1569, f(108)}}},
                  {25, {{1193, word(108)}, {570, word(108)}}, {{1193, f(108)}, {570, f(108)}}},
                  {26, {{569, word(216)}, {569, word(216)}}, {{569, f(216)}, {569, f(216)}}},
                  {28, {{1012, word(36)}, {23, word(36)}}, {{1012, f(36)}, {23, f(36)}}},
                  {29, {{1012, word(36)}, {23, word(36)}}, {{1012, f(36)}, {23, f(36)}}},
                  {30, {{2, word(15)}, {6, word(15)}}, {{2, gate}, {6, gate}}},
                  {31, {{127, word(15)}, {124, word(15)}}, {{127, gate}, {124, gate}}},
                  {32, {{57, word(15)}, {124, word(15)}}, {{57, gate}, {124, gate}}},
                  {33, {{127, word(-30)}, {124, word(-30)}}, {{127, -2.0f * gate}, {124, -2.0f * gate}}},
                  {34, {{127, word(15)}, {124, word(15)}}, {{127, gate}, {124, gate}}},
                  {12, {{822, word(1640)}, {489, word(1640)}}, {{822, f(1640.25)}, {489, f(1640.25)}}},
                  {13, {{489, word(1640)}, {489, word(1640)}}, {{489, f(1640.25)}, {489, f(1640.25)}}}},
                 1600);
}

// Program 13's first sides differ where its loop's first section has passed loop line 1's first word
// on to loop line 2: section 1 reads it through T(-1934, 1242) 621 frames after it was stored (frame
// 1073), its allpass keeps -2187 / 2 = -1093 and passes half of that, -546, into line 2, which L taps
// 230 frames on through T(-3180, 460) (frame 1303) and R only 236 on: L - R is 3/4 of it, -409 words
// (float -6561 / 524288, no truncation).
TEST(mv2_sides, program_13_parts_where_its_left_side_first_taps_loop_line_2)
{
    first_arrivals::expect_gaps<qelm::sarvek::device::mv2>({{13, 1303, -409, -6561.0f / 524288.0f}}, 1320,
                                                           [](int program) { return program; });
}

// Program 22: the same chain as 21, first on L's tap of loop A's head (frame 131), R's first tap on the
// other loop's head 269 frames on (frame 271). The fast gates 35, 37 and 39 take the input through their
// gate banks into both outputs at once, at 27 / 1024 of it (16-bit 432, float 0.01318359375): 231 frames
// on in program 35 (frame 233), 1509 in 37 (frame 1511), 229 in 39 (frame 231); program 36 through its
// input tap, two short lines, the gate's first tap and the gate sum's read, 1663 frames on (frame 1664),
// at -3 / 256 of it (-192, float -3 / 512).
TEST(mv2_sides, program_22_and_the_fast_gates_arrive_through_their_first_taps)
{
    float const g = 0.5f * 27.0f / 1024.0f;
    expect_sides({{22, {{131, word(-1458)}, {271, word(-1458)}}, {{131, -1458.0f / 32768.0f}, {271, -1458.0f / 32768.0f}}},
                  {35, {{233, word(432)}, {233, word(432)}}, {{233, g}, {233, g}}},
                  {36, {{1664, word(-192)}, {1664, word(-192)}}, {{1664, -3.0f / 512.0f}, {1664, -3.0f / 512.0f}}},
                  {37, {{1511, word(432)}, {1511, word(432)}}, {{1511, g}, {1511, g}}},
                  {39, {{231, word(432)}, {231, word(432)}}, {{231, g}, {231, g}}}},
                 1700);
}

// Program 27 runs program 1's diffuser from x a frame late into both loop heads, -1944, and its outputs
// take 9/8 of it, -2187 (float -2187 / 32768): L's T(-924, 258) on loop A's head 129 on (frame 131), R's
// first T(-15602, 738) on loop B's head 369 on (frame 371). Program 38's low-pass keeps x / 2 (frame 1),
// its tap line half of that 8 frames on, and its first gate tap, -1/2 of T(-22, 304), writes -2048 to
// the sum line 152 on (frame 161); both chains read it two frames later (frame 163) and halve it three
// times with a sign turn each, -256 in their last stages, and the outputs take 3/4 of that: 192 (float
// 3 / 512).
TEST(mv2_sides, program_27_and_fast_gate_38_arrive_through_their_first_taps)
{
    expect_sides({{27, {{131, word(-2187)}, {371, word(-2187)}}, {{131, -2187.0f / 32768.0f}, {371, -2187.0f / 32768.0f}}},
                  {38, {{163, word(192)}, {163, word(192)}}, {{163, 3.0f / 512.0f}, {163, 3.0f / 512.0f}}}},
                 400);
}

// Where the fast gates' sides part: each output is one of two allpass chains on the same sum line, alike
// while their lines are empty, and they part where chain 1 (R) first gets back its first stage's word.
// That word, -X or -X / 2 for the first sum word X, comes back alone: by then the integer sum line is 0
// again (35, 36, 37, 39: their smoothers have halved or taken 3/4 of x down to 0; 38's still gives -4),
// and chain 2 has nothing back yet, so L is 0 and R the chain's answer to that one word.
//   35, 37 and 39: X = 1536, chain 1's first stage lies 31 frames back (frames 264, 1542 and 262):
//       w4 = -768, w7 = -384 + 1536 = 1152, w10 = 576 and R = 9 w10 / 8 = 648 (float 81 / 4096).
//   36: X = 2048 and chain 1's first stage 21 frames back (frame 1685) holds -1024: its stages give
//       512, 768 and -384, R = 3/4 of that, -288 (float -9 / 1024).
//   38: 21 frames back (frame 184) chain 1 holds 1024 and the sum line -4: -510, -769 and 384, R = 288;
//       chain 2 takes only the -4, and its halvings leave L at 0 (float L - R -9 / 1024).
// On floats the smoothers never reach 0, so the common part there is a tiny echo on both sides: the
// cases hold L - R.
TEST(mv2_sides, the_fast_gates_part_where_chain_1_first_gets_its_first_word_back)
{
    first_arrivals::expect_gaps<qelm::sarvek::device::mv2>({{35, 264, -648, -81.0f / 4096.0f},
                                                           {36, 1685, 288, 9.0f / 1024.0f},
                                                           {37, 1542, -648, -81.0f / 4096.0f},
                                                           {38, 184, -288, -9.0f / 1024.0f},
                                                           {39, 262, -648, -81.0f / 4096.0f}},
                                                          1700, [](int program) { return program; });
}

// The reverses 40 to 44 (the input taken at frame 1): the bank's shortest tap gives the only word of the
// bank sum for a while, both chains take it two frames later through D(22, 4) and halve it three times.
//   40: the input line holds x / 2; bank 1's tap N 462 (frame 232) adds -r/16 = -512, which reaches the
//       final word through 3/32, 3/8 and -3/4: -48, -18, 13. The chains (frame 234) halve it to 6, 3
//       and 1, and each output is 9/8 of that: 1 (float x 27 / 2^22 / 2 x 9 / 8 = 243 / 2^22).
//   41: the input unscaled, its bank's first tap N 2130 (frame 1066) adds r/32 = 512; the chains
//       (frame 1068) give 256, 128 and -64, and the outputs half of the last: -32 (float -1 / 1024).
//       42 and 44 alike from their tap N 326 (frame 164, chains at 166), +r/32 and -r/32 with outputs
//       of the other form; 43 from -r/32 with the output sign -1: -32 on both sides each.
// They part where chain A (R) first gets back its first section's word, its shortest line (N 102
// against 124, or 42 against 64), when the bank sum has fallen back to 0 on 16 bits (40's cascade
// smooths it to 0 nine frames on; 41's feedback of 3/32 of out[0] dies out at once; the next taps come
// later): 40 at frame 285, where the word -6 gives -3, 5 and 2, R = 9 x 2 / 8 = 2 and L 0; 41 to 44 at
// 21 frames on (frames 1089 and 187), where the word -256 (43: 256) gives 128, -192, 96 and R = -48,
// L 0. On floats the cascades and the feedback leave a tiny common echo: the cases hold L - R.
TEST(mv2_sides, the_reverses_40_to_44_arrive_through_their_shortest_bank_tap)
{
    float const q = -1.0f / 1024.0f;
    expect_sides({{40, {{234, word(1)}, {234, word(1)}}, {{234, 243.0f / 4194304.0f}, {234, 243.0f / 4194304.0f}}},
                  {41, {{1068, word(-32)}, {1068, word(-32)}}, {{1068, q}, {1068, q}}},
                  {42, {{166, word(-32)}, {166, word(-32)}}, {{166, q}, {166, q}}},
                  {43, {{166, word(-32)}, {166, word(-32)}}, {{166, q}, {166, q}}},
                  {44, {{166, word(-32)}, {166, word(-32)}}, {{166, q}, {166, q}}}},
                 1100);
    first_arrivals::expect_gaps<qelm::sarvek::device::mv2>({{40, 285, -2, -729.0f / 8388608.0f},
                                                           {41, 1089, 48, 3.0f / 2048.0f},
                                                           {42, 187, 48, 3.0f / 2048.0f},
                                                           {43, 187, 48, 3.0f / 2048.0f},
                                                           {44, 187, 48, 3.0f / 2048.0f}},
                                                          1100, [](int program) { return program; });
}

// The reverses 46 to 48 feed their banks from a line of their own, and the shortest tap's word runs
// through the stage cascade (3/32, 3/8 and 3/4 or -3/4 of the stage before) into the bank sum.
//   46: the pre-delay T(6332, 4000) gives -(-x) at M[0] 2000 frames on (frame 2001), the tap line half
//       of it 10 frames later (frame 2011), and the first stage takes -3 h / 16 at once: -1536, -144, -54
//       and 3/4 of that, -40. The chains (frame 2013) give -20, -10 and 5, and the outputs -9/8 of it:
//       -5 (float -729 / 2^22).
//   47: the input line keeps -x / 2 (frame 1), the reverse line half of it 9 frames on (frame 10), and
//       b1 (N 2444, +r/8, frame 1232) gives -512, -48, -18 and 13: at frame 1234 the chains give 6, 3
//       and 1, the outputs 9/8 of it, 1 (float 243 / 2^22).
//   48: the reverse line takes -x / 2 at once (frame 1); b1 (N 2426, frame 1214) gives -1024, -96, -36
//       and 27: at frame 1216 the chains give 13, 6 and 3, the outputs 3 (float 243 / 2^21).
// They part where the right chain's first line (N 102 against 124) gives its word back, 51 frames on,
// when the 16-bit cascade has smoothed the bank sum back to 0: 46 at frame 2064 (its word 20 gives 10,
// -15 and 7, R = -7), 47 at frame 1285 (-6: -3, 5, 2, R = 2) and 48 at frame 1267 (-13: -6, 10, 5,
// R = 5); L is 0 there. On floats: L - R as for 40 to 44.
TEST(mv2_sides, the_reverses_46_to_48_arrive_through_their_stage_cascades)
{
    expect_sides({{46, {{2013, word(-5)}, {2013, word(-5)}}, {{2013, -729.0f / 4194304.0f}, {2013, -729.0f / 4194304.0f}}},
                  {47, {{1234, word(1)}, {1234, word(1)}}, {{1234, 243.0f / 4194304.0f}, {1234, 243.0f / 4194304.0f}}},
                  {48, {{1216, word(3)}, {1216, word(3)}}, {{1216, 243.0f / 2097152.0f}, {1216, 243.0f / 2097152.0f}}}},
                 2100);
    first_arrivals::expect_gaps<qelm::sarvek::device::mv2>({{46, 2064, 7, 2187.0f / 8388608.0f},
                                                           {47, 1285, -2, -729.0f / 8388608.0f},
                                                           {48, 1267, -5, -729.0f / 4194304.0f}},
                                                          2100, [](int program) { return program; });
}

// The flanges 50 to 59 read the input line at the program LFOs' delays, stepped once before the first
// frame: a triangle's first value is its rate, which at 100 % size is rate / 256 of a sample. Below 16 the
// fraction is 0 sixteenths and the read is the word just written, the input itself in frame 1 on each
// side; from 16 to 31 (programs 56, 57 and 59) it is one sixteenth, 7 x5 + h over 8 with the midpoint
// h = 81 x5 / 128 (every other point of it still empty): 16-bit (7 * 16384 + 10368) / 8 = 15632, float
// 0.5 (7 + 81 / 128) / 8. Programs 50, 52, 54, 56 and 58 negate both outputs. The next delay lies a
// sixteenth further, so nothing arrives again before the line wraps.
TEST(mv2_sides, the_flanges_give_the_input_on_both_sides_at_once)
{
    std::vector<side_case> cases;
    for (int program = 50; program <= 59; ++program) {
        bool const inverted = program % 2 == 0 && program <= 58;
        bool const sixteenth = program == 56 || program == 57 || program == 59;
        float const sign = inverted ? -1.0f : 1.0f;
        int const w = sixteenth ? 15632 : 16384;
        float const v = sixteenth ? 0.5f * (7.0f + 81.0f / 128.0f) / 8.0f : 0.5f;
        cases.push_back({program, {{1, word(inverted ? -w : w)}, {1, word(inverted ? -w : w)}}, {{1, sign * v}, {1, sign * v}}});
    }
    expect_sides(cases, 400);
}

// The choruses 60 to 69 read the input line through the same sixteenth-sample read at the program LFOs'
// delays, which here swing around (integer part x 256 + 128) samples: an impulse first reaches the
// read's ten points some hundreds of frames on, at a delay and fraction that the sine generators' own
// steps decide. So this case runs those steps beside the unit, as the record and the generator give
// them: y += (r x) >> 16, then x -= (r y) >> 16 with the new y, each clamped to the amplitude, from x = 0
// and y = the amplitude with its low byte cleared, stepped before the program on every eighth frame from
// frame 0 (the default mod rate keeps the record's rates); the output is (integer part << 16) + (x XOR
// 0x8000). At size 100 % the read's centre lies P >> 8 samples back and its fraction is (P >> 3) & 15
// sixteenths, and its ten points b0 to b9 lie 5 to -4 samples around the centre; the impulse, taken at
// frame 1, is the one word that is not 0. L reads generator B, R generator A, each F over 8 on 16 bits
// (terms truncated one by one) and F / 8 on floats (the float engine's grouping, which for one non-zero
// point is one product).
namespace chorus {

struct record {
    int program;
    std::int32_t amplitude;
    std::uint32_t base_a, base_b;
    std::int32_t rate_a, rate_b;
};

constexpr std::array<record, 10> records{{
    {60, 0x7EFF, 1, 3, 39, 27}, {61, 0x3EFF, 2, 3, 46, 61}, {62, 0x7EFF, 2, 1, 45, 58},
    {63, 0x7EFF, 3, 2, 64, 69}, {64, 0x3EFF, 2, 3, 79, 121}, {65, 0x3EFF, 2, 1, 148, 122},
    {66, 0x7EFF, 2, 1, 79, 65}, {67, 0x3EFF, 1, 2, 112, 142}, {68, 0x1EFF, 1, 1, 936, 868},
    {69, 0x1EFF, 1, 1, 1020, 1020},
}};

struct sine {
    std::int32_t rate, amplitude, x = 0, y;
    sine(std::int32_t r, std::int32_t a) : rate(r), amplitude(a), y((a >> 8) << 8) {}
    std::uint32_t step()
    {
        y = std::clamp(((rate * x) >> 16) + y, -amplitude, amplitude);
        x = std::clamp(x - ((rate * y) >> 16), -amplitude, amplitude);
        return static_cast<std::uint32_t>(x ^ 0x8000) & 0xFFFFu;
    }
};

// The read of output P at the frame where the impulse is `age` frames old, on both engines.
std::pair<int, float> read(std::uint32_t p, std::size_t age)
{
    std::uint64_t const q = static_cast<std::uint64_t>(p) * 0x8000u;
    auto const centre = static_cast<std::int64_t>(q >> 23);
    int const f = static_cast<int>((q >> 19) & 15);
    auto const i = centre + 5 - static_cast<std::int64_t>(age); // the point that holds the impulse
    if (i < 0 || i > 9)
        return {0, 0.0f};
    std::array<int, 10> b{};
    std::array<float, 10> c{};
    b[static_cast<std::size_t>(i)] = 16384;
    c[static_cast<std::size_t>(i)] = 0.5f;
    int const h = 81 * (b[4] + b[5]) / 128 + 27 * (b[2] + b[7]) / 256 - 27 * (b[3] + b[6]) / 128 -
                  27 * (b[1] + b[8]) / 512 + 27 * (b[0] + b[9]) / 1024;
    int const fixed = f < 8 ? b[5] * (8 - f) + h * f : h * (16 - f) + b[4] * (f - 8);
    float const hf = (0.6328125f * (c[5] + c[4]) + -0.052734375f * (c[8] + c[1])) +
                     ((-0.2109375f * (c[6] + c[3]) + 0.10546875f * (c[7] + c[2])) + 0.0263671875f * (c[9] + c[0]));
    float const floats = f < 8 ? hf * static_cast<float>(f) + c[5] * static_cast<float>(8 - f)
                               : hf * static_cast<float>(16 - f) + c[4] * static_cast<float>(f - 8);
    return {fixed / 8, floats * 0.125f};
}

side_case first_arrivals_of(record const& r, std::size_t frames)
{
    sine a(r.rate_a, r.amplitude), b(r.rate_b, r.amplitude);
    std::uint32_t out_a = 0, out_b = 0;
    side_case c{r.program, {{none, 0.0f}, {none, 0.0f}}, {{none, 0.0f}, {none, 0.0f}}};
    auto const arrive = [](first_arrivals::arrival& at, std::size_t frame, float v) {
        if (at.frame == none && v != 0.0f)
            at = {frame, v};
    };
    for (std::size_t t = 0; t < frames; ++t) {
        if (t % 8 == 0) {
            out_a = (r.base_a << 16) + a.step();
            out_b = (r.base_b << 16) + b.step();
        }
        if (t == 0)
            continue;
        auto const [right_words, right] = read(out_a, t - 1);
        auto const [left_words, left] = read(out_b, t - 1);
        arrive(c.fixed.left, t, word(left_words));
        arrive(c.fixed.right, t, word(right_words));
        arrive(c.floats.left, t, left);
        arrive(c.floats.right, t, right);
    }
    return c;
}

} // namespace chorus

TEST(mv2_sides, the_choruses_arrive_where_their_sines_first_reach_the_impulse)
{
    constexpr std::size_t frames = 1100;
    std::vector<side_case> cases;
    for (auto const& r : chorus::records) {
        cases.push_back(chorus::first_arrivals_of(r, frames));
        ASSERT_NE(cases.back().fixed.left.frame, none) << "program " << r.program;
        ASSERT_NE(cases.back().fixed.right.frame, none) << "program " << r.program;
    }
    expect_sides(cases, frames);
}

// Programs 92, 93 and 96 (the input taken at frame 1).
//   92: R's shortest tap is t25 (N 1562, -t/2: frame 782), L's t49 (N 2242, -t/2: frame 1122): -8192
//       each (float -0.25).
//   93: bank 1's p1 (N 2130, -p/32) stores -512 at M[20] in frame 1066; the left diffuser takes it a
//       frame later, c3 = u/2 = -256, c4 = c3/2 = -128 and L = -(c4/2) = 64 (float 1/512). Bank 2's
//       shortest tap q3 (N 10068, -q/8) stores -2048 in frame 5035; then c1 = u/2 = -1024, c2 = -c1/2 = 512
//       and R = c2/2 = 256 (float 1/128).
//   96: 3/2 of R(0, 6) (frame 4) runs through each chain's nine sections, each of which passes the half of
//       its input with a sign turn while its line is empty, and the store takes half the last: 24576 / 2^9
//       = 48 at both outputs' words, read a frame later (frame 5); L = w/4 - w and R alike, -36 (float
//       -36 / 32768).
TEST(mv2_sides, the_multitaps_and_the_wide_stereo_generator_arrive_as_their_taps_lie)
{
    expect_sides({{92, {{1122, word(-8192)}, {782, word(-8192)}}, {{1122, -0.25f}, {782, -0.25f}}},
                  {93, {{1067, word(64)}, {5036, word(256)}}, {{1067, 1.0f / 512.0f}, {5036, 1.0f / 128.0f}}},
                  {96, {{5, word(-36)}, {5, word(-36)}}, {{5, -36.0f / 32768.0f}, {5, -36.0f / 32768.0f}}}},
                 5100);
}

// Where programs 70 to 99 arrive alike on both sides, the frame where the sides part.
//   70 to 89 and 97 to 99: both sides read one tap of the line (the same length and LFO output), so at
//       depth 0 they are one signal.
//   90: 41 frames after the first arrival (frame 7895) the left chain's first line R(660, 82) gives back
//       the -16384 it stored: its sections pass 8192, 12288 and -6144, and L = 3072 (float 0.09375); the
//       right chain's first line is 49 frames long, so R is 0.
//   96: the left chain's first line (N 30) gives back its first store in frame 19: its sections pass
//       12288, 18432 and then halves, and the store is 72, read in frame 20 as L = 72/4 = 18 and
//       R = -72 (float 18 and -72 over 32768); the right chain's first line is N 34.
TEST(mv2_sides, the_delays_ambient_and_wide_stereo_programs_part_where_their_chains_differ)
{
    parting const one_signal{none, 0.0f, 0.0f};
    std::vector<parting_case> cases;
    for (int program = 70; program <= 99; program = program == 89 ? 97 : program + 1)
        cases.push_back({program, one_signal, one_signal});
    expect_partings(cases, 14100);
    expect_partings({{90, {7895, word(3072), 0.0f}, {7895, 0.09375f, 0.0f}},
                     {96, {20, word(18), word(-72)}, {20, 18.0f / 32768.0f, -72.0f / 32768.0f}}},
                    7900);
}

} // namespace
