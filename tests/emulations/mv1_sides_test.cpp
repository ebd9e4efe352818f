// Which side each MV1 program's first arrivals land on, and their values: an impulse of 0.5 through the
// unit's frame (0 ms predelay: the program takes it one device sample late), hold interpolation at depth
// 0 and size 100 %, where every tap T(N, B, k) reads M[B - L(N)] and L(N) is N / 2. The expected frames
// and words are worked out below from each network's steps, not taken from a run; an exchange of the
// outputs, of two output reads or of the runner's channels moves a first arrival to the other side.

#include "emulations/first_arrivals.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using first_arrivals::gap_case;
using first_arrivals::parting;
using first_arrivals::parting_case;
using first_arrivals::side_case;
using first_arrivals::sides;
using first_arrivals::word;

// MV1's program n is its index n - 1.
void expect_sides(std::vector<side_case> const& cases, std::size_t frames)
{
    first_arrivals::expect<qelm::sarvek::device::mv1>(cases, frames, [](int program) { return program - 1; });
}

void expect_partings(std::vector<parting_case> const& cases, std::size_t frames)
{
    first_arrivals::expect_partings<qelm::sarvek::device::mv1>(cases, frames, [](int program) { return program - 1; });
}

void expect_gaps(std::vector<gap_case> const& cases, std::size_t frames)
{
    first_arrivals::expect_gaps<qelm::sarvek::device::mv1>(cases, frames, [](int program) { return program - 1; });
}

// Programs 1 to 7. The input stored at frame 1 is x at frame 2 (at frame 3 through the low-pass of
// programs 2, 5 and 7, which halves it first); the three sections make w of it in the same frame, which
// A0 and C0 take at once. L's first arrival is o1 = M[A0 - L(128)], 64 frames on; R's is o7, the read
// of C0 with N 302, 151 frames on; every other output read lies behind a loop tap.
//   16-bit, x = 16384: M[-6] = -8192, M[-126] = 5120, M[-308] = -3200, a = -1600 + 2 (-400) = -2400,
//   w = 8100 + 4050 = 12150; L = (12150 / 2) / 2 = 3037 and R alike (program 7: 12150 / 4 = 3037 too).
//   With x = 8192: w = 4050 + 2025 = 6075, and (6075 / 2) / 2 = 6075 / 4 = 1518.
//   Float, x = 0.5: M[-6] = -0.25, M[-126] = 0.15625, M[-308] = -0.09765625, w = -5.0625 (0.75 M[-308])
//   = 6075 / 16384, and each side 0.25 w; x = 0.25 halves it.
TEST(mv1_sides, programs_1_to_7_arrive_left_from_a0_and_right_from_c0)
{
    float const w = 6075.0f / 16384.0f;
    sides const direct{{66, word(3037)}, {153, word(3037)}};
    sides const direct_float{{66, 0.25f * w}, {153, 0.25f * w}};
    sides const low_pass{{67, word(1518)}, {154, word(1518)}};
    sides const low_pass_float{{67, 0.125f * w}, {154, 0.125f * w}};
    expect_sides({{1, direct, direct_float},
                  {2, low_pass, low_pass_float},
                  {3, direct, direct_float},
                  {4, direct, direct_float},
                  {5, low_pass, low_pass_float},
                  {6, direct, direct_float},
                  {7, low_pass, low_pass_float}},
                 200);
}

// The halls 12, 30 and 33 and 31 to 46. The chain's stages each add half the stage before in the same
// frame, so the input reaches the head in the frame x does: with 81 x / 32 at the first stage and a
// sign turn and a halving at each of the five after it, the head takes d6 / 2 = 81 x / 2^11 (16-bit:
// x = 16384 gives d1 = -41472, then 20736, -10368, 5184, -2592, 1296 and the head 648). R's first
// arrival is p = M[head - L(42)], 21 frames on; L's is o3, the head's read with N = Nb, Nb / 2 frames
// on, ahead of every read behind a loop section. Each side takes a quarter of it. The input smoother
// (programs 12, 30, 33, 31, 37, 40, 41 and 45) halves x and gives it a frame later.
TEST(mv1_sides, the_halls_arrive_right_from_the_head_and_left_from_its_tap)
{
    float const head = 81.0f * 0.5f / 2048.0f;
    auto const hall = [&](bool smoother, std::size_t nb) {
        std::size_t const x_frame = smoother ? 3 : 2;
        int const w = smoother ? 81 : 162;
        float const v = 0.25f * (smoother ? 0.5f * head : head);
        return std::pair{sides{{x_frame + nb / 2, word(w)}, {x_frame + 21, word(w)}},
                         sides{{x_frame + nb / 2, v}, {x_frame + 21, v}}};
    };
    std::vector<side_case> cases;
    for (auto const& [program, smoother, nb] : std::vector<std::tuple<int, bool, std::size_t>>{
             {12, true, 1602}, {30, true, 1602}, {33, true, 1602}, {31, true, 2020}, {36, false, 2020},
             {37, true, 2020}, {39, false, 1602}, {40, true, 1802}, {41, true, 2020}, {42, false, 1602},
             {44, false, 1802}, {45, true, 2020}, {46, false, 2020}}) {
        auto const [fixed, floats] = hall(smoother, nb);
        cases.push_back({program, fixed, floats});
    }
    expect_sides(cases, 1100);
}

// Programs 8, 11 and 13. x0 comes at frame 2 (program 13: at frame 3 through its low-pass, halved);
// the three diffusers pass it on in the same frame: M[-6] = -x0 / 2, M[-126] = -5 M[-6] / 8 and
// r = -5 M[-126] / 8 (16-bit, x0 = 16384: -8192, 5120, -3200; float, x0 = 0.5: -0.25, 0.15625,
// -0.09765625). L's first arrival is a3 = M[-308 - L(48)], 24 frames on; R's is b4, the read of the
// same line with N 714, 357 frames on, ahead of the loops' reads. Program 8 halves halves, 11 and 13
// take quarters: either way r / 4 on each side.
TEST(mv1_sides, programs_8_11_13_arrive_left_and_right_from_the_third_diffuser)
{
    float const r = -0.09765625f;
    sides const direct{{26, word(-800)}, {359, word(-800)}};
    sides const direct_float{{26, 0.25f * r}, {359, 0.25f * r}};
    expect_sides({{8, direct, direct_float},
                  {11, direct, direct_float},
                  {13, {{27, word(-400)}, {360, word(-400)}}, {{27, 0.125f * r}, {360, 0.125f * r}}}},
                 400);
}

// Programs 9 and 10. The input comes back through T(200, 0) 100 frames late (frame 101), into the
// low-pass word at half (8192; float 0.25), which the diffusers read a frame later (frame 102):
// M[-204] = -4096, M[-404] = 2560, r = -1600, u = 5 r / 8 = -1000 and the loop entry
// x5 = -27 u / 16 = 1687 (float: -0.125, 0.078125, -0.048828125, u = -0.030517578125 and
// x5 = 3375 / 65536). L's first arrival is a1, the entry's read with N 246, 123 frames on; R's is b3,
// the third diffuser's read with N 1240 (frame 722), or in program 10 b4, the entry's read with Ne
// 1006 (frame 605), ahead of it; program 9's b4 (Ne 1606) comes at frame 905. Each side is a quarter.
TEST(mv1_sides, programs_9_10_arrive_left_from_the_loop_entry_and_right_by_their_ne)
{
    float const x5 = 3375.0f / 65536.0f;
    float const r = -0.048828125f;
    expect_sides({{9, {{225, word(421)}, {722, word(-400)}}, {{225, 0.25f * x5}, {722, 0.25f * r}}},
                  {10, {{225, word(421)}, {605, word(421)}}, {{225, 0.25f * x5}, {605, 0.25f * x5}}}},
                 800);
}

// Programs 14, 15 and 16. T(200, 0) brings the input back 100 frames late (frame 101): program 15 takes
// it straight, 14 and 16 through the input smoother at half, 14 a frame later still. The four stages
// pass i on in the same frame: M[-204] = -i / 2, M[-404] = -5 M[-204] / 8, z = -5 M[-404] / 8,
// u = 5 z / 8, and loop A's entry y = -27 u / 16 (16-bit, i = 8192: -4096, 2560, -1600, -1000, 1687;
// i = 16384 doubles each, y = 3375; float, i = 0.25: z = -0.048828125, y = 3375 / 65536). L's first
// arrival is o1, the entry's read with N 246, 123 frames on; R's is o8, the third stage's read with N
// 1240, 620 frames on, ahead of o5 on the entry (803). Program 14 halves halves, 15 and 16 take quarters.
TEST(mv1_sides, programs_14_15_16_arrive_left_from_loop_a_and_right_from_the_third_stage)
{
    float const y = 3375.0f / 65536.0f;
    float const z = -0.048828125f;
    expect_sides({{14, {{225, word(421)}, {722, word(-400)}}, {{225, 0.25f * y}, {722, 0.25f * z}}},
                  {15, {{224, word(843)}, {721, word(-800)}}, {{224, 0.5f * y}, {721, 0.5f * z}}},
                  {16, {{224, word(421)}, {721, word(-400)}}, {{224, 0.25f * y}, {721, 0.25f * z}}}},
                 800);
}

// Programs 17 and 18. T(200, 0) brings the input back at frame 101: program 18 feeds the first
// diffuser with it (M[-204] = -8192, M[-364] = 5120, q = -3200), program 17 through its low-pass a frame
// later at half (-4096, 2560, -1600). Both loop entries take x1 = 135 q / 64 in that frame (-6750 and
// -3375; float -3375 / 16384 and -3375 / 32768), and the two fixed reads M[entry - L(24)] bring it to
// L (loop A's) and R (loop B's) 12 frames on, a quarter each.
TEST(mv1_sides, programs_17_18_arrive_on_both_sides_from_the_two_loop_entries)
{
    float const x1 = -3375.0f / 16384.0f;
    expect_sides({{17, {{114, word(-843)}, {114, word(-843)}}, {{114, 0.125f * x1}, {114, 0.125f * x1}}},
                  {18, {{113, word(-1687)}, {113, word(-1687)}}, {{113, 0.25f * x1}, {113, 0.25f * x1}}}},
                 200);
}

// Programs 19 and 22: the input smoother gives x = 8192 (float 0.25) at frame 3, and the chain of six
// stages, each adding half the stage before in the same frame, brings the head d6 / 2 = 81 x / 2^11 =
// 324 (float 0.0098876953125) in that frame. Program 19's R takes the head's read with N 422 (frame
// 214) and its L the read with N 2202 (frame 1104); program 22's sides both take m = M[head - L(22)],
// 11 frames on. A quarter each.
TEST(mv1_sides, programs_19_22_arrive_from_the_head)
{
    float const v = 0.25f * 81.0f * 0.25f / 2048.0f;
    expect_sides({{19, {{1104, word(81)}, {214, word(81)}}, {{1104, v}, {214, v}}},
                  {22, {{14, word(81)}, {14, word(81)}}, {{14, v}, {14, v}}}},
                 1200);
}

// Programs 20, 21, 25, 26, 28 and 34: the same chain into the loop head Bx, in the frame x comes (frame 3
// through the input filter of 20, 21 and 25, at half: head 324, float 0.0098876953125; frame 2 without
// it: 648, float 0.019775390625). The head's reads reach the sides first: T(422, Bx) on R (211 frames)
// and T(2202, Bx) on L (1101) in 20, 25 and 26; in 28 L's is T(1602, Bx) (801); in 21 M[Bx - L(42)] is
// L's (21 frames) and T(1752, Bx) R's (876); in 34 M[Bx - L(42)] is R's and T(1002, Bx) L's (501).
TEST(mv1_sides, programs_20_21_25_26_28_34_arrive_from_the_loop_head)
{
    float const head = 81.0f * 0.5f / 2048.0f;
    auto const from_head = [&](bool filter, std::size_t left, std::size_t right) {
        std::size_t const x = filter ? 3 : 2;
        int const w = filter ? 81 : 162;
        float const v = 0.25f * (filter ? 0.5f * head : head);
        return std::pair{sides{{x + left, word(w)}, {x + right, word(w)}}, sides{{x + left, v}, {x + right, v}}};
    };
    std::vector<side_case> cases;
    for (auto const& [program, filter, left, right] : std::vector<std::tuple<int, bool, std::size_t, std::size_t>>{
             {20, true, 1101, 211}, {21, true, 21, 876}, {25, true, 1101, 211},
             {26, false, 1101, 211}, {28, false, 801, 211}, {34, false, 501, 21}}) {
        auto const [fixed, floats] = from_head(filter, left, right);
        cases.push_back({program, fixed, floats});
    }
    expect_sides(cases, 1200);
}

// Programs 23, 24, 27, 29, 32 and 38: the same chain into the head Bx (27, 29 and 38 through the input
// filter); R's first arrival is r = M[Bx - L(42)], 21 frames on, L's c3 = T(F3, Bx), F3 / 2 frames on.
TEST(mv1_sides, programs_23_24_27_29_32_38_arrive_right_from_the_head_and_left_from_its_f3_tap)
{
    float const head = 81.0f * 0.5f / 2048.0f;
    std::vector<side_case> cases;
    for (auto const& [program, filter, f3] : std::vector<std::tuple<int, bool, std::size_t>>{
             {23, false, 1752}, {24, false, 1752}, {27, true, 1752}, {29, true, 1578}, {32, false, 1602}, {38, true, 1602}}) {
        std::size_t const x = filter ? 3 : 2;
        int const w = filter ? 81 : 162;
        float const v = 0.25f * (filter ? 0.5f * head : head);
        cases.push_back({program, {{x + f3 / 2, word(w)}, {x + 21, word(w)}}, {{x + f3 / 2, v}, {x + 21, v}}});
    }
    expect_sides(cases, 1000);
}

// Programs 35, 43, 47, 48, 49 and 50: the same again, 49 and 50 with a chain of four stages, which
// leaves the head 81 x / 2^9 (16-bit 2592 from x = 16384, float 0.0791015625 from 0.5).
TEST(mv1_sides, programs_35_43_47_to_50_arrive_right_from_the_head_and_left_from_its_f3_tap)
{
    std::vector<side_case> cases;
    for (auto const& [program, filter, stages, f3] : std::vector<std::tuple<int, bool, int, std::size_t>>{
             {35, false, 6, 1602}, {43, true, 6, 2020}, {47, true, 6, 1624}, {48, true, 6, 2020},
             {49, false, 4, 2020}, {50, true, 4, 2020}}) {
        std::size_t const x = filter ? 3 : 2;
        int const head = (stages == 6 ? 648 : 2592) / (filter ? 2 : 1);
        float const v = 0.25f * 81.0f * (filter ? 0.25f : 0.5f) / (stages == 6 ? 2048.0f : 512.0f);
        cases.push_back({program, {{x + f3 / 2, word(head / 4)}, {x + 21, word(head / 4)}}, {{x + f3 / 2, v}, {x + 21, v}}});
    }
    expect_sides(cases, 1100);
}

// Program 51: the first cluster tap T(326, 0) brings the input to the gate sum at half (frame 164: 8192,
// float 0.25), which both chains read as x = M[22 - L(4)] two frames later and pass through their
// three sections in that frame: R = M[6] = -x / 16 and L = g / 2 + h = -x / 16 (-512; float -0.015625).
// The gated programs 52 to 59 run the same network behind longer gate banks that start with the same
// tap, and arrive alike.
TEST(mv1_sides, programs_51_to_59_arrive_on_both_sides_through_the_gate_sum)
{
    sides const fixed{{166, word(-512)}, {166, word(-512)}};
    sides const floats{{166, -0.015625f}, {166, -0.015625f}};
    std::vector<side_case> cases;
    for (int program = 51; program <= 59; ++program)
        cases.push_back({program, fixed, floats});
    expect_sides(cases, 200);
}

// Program 18 parts 523 frames after x1 enters both loops (frame 101), when R's tap T(1046, -2600) reads
// loop A's entry: R = x1 / 4 (-6750 / 4 = -1687; float -3375 / 65536). Until then L (a1 on loop A's entry)
// and R (b3 on loop B's) read the same x1 history, and L's own tap on the other loop, T(1956, -11418),
// lies 978 frames behind. In that frame both fixed reads find 0: the diffuser's lines (78, 147 and 367
// frames) give x1 nothing 511 frames after its first, as no sum of their lengths is 511, and the loops'
// returns come later.
TEST(mv1_sides, programs_17_18_part_where_r_reads_the_other_loop)
{
    expect_partings({{18, {624, 0.0f, word(-1687)}, {624, 0.0f, -3375.0f / 65536.0f}}}, 700);
    // Program 17 likewise a frame later, from its x1 of -3375 (float -3375 / 32768): its input low-pass
    // leaves a tail behind the first x1 that the float engine carries through the diffuser for as long as
    // it stays above the denormals, so on floats the common part there is not 0; L - R is -(x1 / 4).
    expect_gaps({{17, 625, 843, 3375.0f / 131072.0f}}, 700);
}

// Program 22: its head takes 324 (float 324 / 32768) in frame 3, and loop A's first section stores
// e / 2 = -(5 * 324 / 8) / 2 = -101 at -6570 712 frames on (frame 715), where the outputs' modulated
// reads start: L's T(890, -6570) gets there 445 frames later (frame 1160), R's T(1592, -6570) 796, and
// the reads on -10964 later still. Both sides share m, the fixed read of the head, so they part at frame
// 1160 by o3 / 4: -101 / 4 = -25 (float -(0.625 * 324 / 32768) / 8).
TEST(mv1_sides, program_22_parts_where_l_reads_loop_a)
{
    expect_gaps({{22, 1160, -25, -0.625f * 324.0f / 32768.0f / 8.0f}}, 1200);
}

// Programs 51 to 59 part 21 frames after the first arrival, when the right chain's first line
// M[4596 - L(42)] gives back -b = -x / 2 (x = 8192, float 0.25); the left chain's first line is 32
// frames long and the gate's second tap (N 466) comes later. There b = -x / 4, y = b / 2 + x / 2 = 3x / 8,
// d = -3x / 16 and R = d / 2 = -3x / 32: -768 (float -0.0234375), with L still 0.
TEST(mv1_sides, programs_51_to_59_part_where_the_right_chain_returns_its_first_store)
{
    std::vector<parting_case> cases;
    for (int program = 51; program <= 59; ++program)
        cases.push_back({program, {187, 0.0f, word(-768)}, {187, 0.0f, -0.0234375f}});
    expect_partings(cases, 200);
}

// The reverse programs 60 to 63. The bank's shortest tap (N 326; program 63's N 2130) brings the input,
// taken at frame 1, to the bank sum S at 1/32 (16-bit 512, float 1/64) L(N) frames on, and both chains
// take it as u = T(22, 4) two frames after that. In that frame each chain's lines are still empty: the
// first section passes u / 4, the second and third halve it with a sign turn each and the output takes
// half the third's store, -u / 16 on each side (16-bit: 256, 128, -64 and -32). Program 63 returns 3/32 of
// its left output into S in the same frame, which comes back to both chains alike every second frame.
// The direct tap lies far behind (frame 7032 and on).
TEST(mv1_sides, programs_60_to_63_arrive_on_both_sides_through_the_bank_sum)
{
    sides const fixed_60{{166, word(-32)}, {166, word(-32)}};
    sides const floats_60{{166, -1.0f / 1024.0f}, {166, -1.0f / 1024.0f}};
    expect_sides({{60, fixed_60, floats_60},
                  {61, fixed_60, floats_60},
                  {62, fixed_60, floats_60},
                  {63, {{1068, word(-32)}, {1068, word(-32)}}, {{1068, -1.0f / 1024.0f}, {1068, -1.0f / 1024.0f}}}},
                 1100);
}

// The reverse programs part 21 frames after their first arrival, when the right chain's first line
// (T(4596, 42)) gives back the -u / 2 that its first section stored; the left chain's first line is
// N 64, 32 frames long, and the bank's next tap (N 466; 63: N 2238) comes later. With u at 0 there and
// d1 = -u / 2: a1 = d1 / 2 = -u / 4, a2 = a1 / 2 - d1 = 3 u / 8, the third section stores -3 u / 16 and
// the right side is -3 u / 32 (16-bit: -128, 192, -96, -48; float -3 / 2048). The left side is still 0:
// program 63's feedback returns the left output into both chains alike, and it falls on even frames
// only (on 16 bits it dies at once: 3/32 of -32 is -3, which the first section halves to -1 and the
// second to 0).
TEST(mv1_sides, programs_60_to_63_part_where_the_right_chain_returns_its_first_store)
{
    parting const fixed_60{187, 0.0f, word(-48)};
    parting const floats_60{187, 0.0f, -3.0f / 2048.0f};
    expect_partings({{60, fixed_60, floats_60},
                     {61, fixed_60, floats_60},
                     {62, fixed_60, floats_60},
                     {63, {1089, 0.0f, word(-48)}, {1089, 0.0f, -3.0f / 2048.0f}}},
                    1100);
}

} // namespace
