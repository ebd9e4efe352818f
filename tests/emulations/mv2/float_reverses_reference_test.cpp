// MV2's reverses 40 to 44 and 46 on float memory held bit for bit to their steps: noise through the
// plug-in's runner and, beside it, through the same frame with each program's steps written out below in
// its place, in "Full Float" with every read modulated at full depth and rate, through the allpass kind
// (whose slots follow the order of the reads) and the spline kind (fractional reads). Each bank's taps
// are read in table order and summed group by group from the left, each group sum scaled once by its
// gain and the scaled sums combined as the steps group them: a regrouped sum, a product formed in double
// and rounded once, a tap read out of its order or on another line parts the two.

#include "emulations/mv2/float_steps.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using namespace mv2_float_steps;
using qelm::sarvek::output_pair;

// Program 40's four bank stages on the input line M[-4], one group of equal gain a row.
std::vector<std::vector<row>> const bank_40_s1{
    {{462, not1}, {820, k2}, {1518, not3}, {2126, k0}}, // -0.0625
    {{2462, not1}, {2864, k2}, {3480, k0}, {3720, not1}, {6068, k0}, {4294, not3}}, // 0.125
    {{4508, k0}, {4882, not1}, {3106, not3}, {5438, k2}, {5742, not3}, {4088, k2}}, // -0.25
};

// A row is a length factor and its LFO. The rows are deliberately not sorted: 10064 stands between
// 7134 and 7774, and moving it would change both the rounding of the group sum and the slots of
// the reads after it.
std::vector<std::vector<row>> const bank_40_s2{
    {{6238, not1}, {6530, k2}, {6898, not3}, {7134, k0}, {10064, not1}, {7774, k2}, {8064, not3}}, // 0.03125
    {{9450, not3}, {8510, k0}, {8980, not1}, {9108, k2}, {9694, k0}, {7446, not1}}, // -0.0625
    {{10254, k2}, {10466, not3}, {10838, k0}, {11064, not1}, {11514, k2}, {13714, k2}}, // 0.125
    {{12066, k0}, {12314, not1}, {12442, k2}, {14248, k0}}, // -0.25
};

std::vector<std::vector<row>> const bank_40_s3{
    {{13064, k0}, {13560, not1}, {11670, not3}, {14074, not3}, {12888, not3}, {14438, not1}, {14874, k2}}, // 0.125
    {{15468, not3}, {15778, k0}, {16064, not1}, {18426, not1}, {16890, not3}, {17126, k0}, {19022, not3}}, // -0.25
};

// The last bank of program 40 and the only one of its four without a one-pole memory; its scaled
// sums go straight into the word the chains read.
std::vector<std::vector<row>> const bank_40_s4{
    {{17766, k2}, {18020, not3}, {18338, k0}, {16288, k2}, {18894, k2}, {17396, not1}, {19526, k0}, {19730, not1},
     {20088, k2}, {20216, not3}}, // -0.25
    {{20566, k0}, {20852, not1}, {21152, k2}, {21464, not3}, {21626, k0}, {22042, not1}, {22504, k2}}, // 0.5
};

// The chains run first, on a bank result from earlier samples, and the banks then prepare the next
// one. The modulated reads are thus ten in the chains, right side first, and 70 in the banks,
// which puts the first tap of bank_40_s2 at slot 26, after those ten and the 16 of bank_40_s1.
output_pair<float> reverse_40(auto const& s, float x)
{
    float const u = s.D(22, 4);
    // The right chain.
    float const r1 = s.D(4596, 102);
    // First allpass section, with the line's end r1 read once and used twice. On an impulse e1 = u
    // and y1 = -0.25 u go on at once; a constant u settles to e1 = 2/3 u and y1 = -0.5 u.
    float const e1 = r1 + u;
    s.store(4596, e1 * -0.5f);
    float const y1 = r1 - e1 * 0.25f;
    float const m1 = s.M(4490, 262, not1);
    float const e2 = m1 * 0.5f + y1;
    s.store(4490, -e2);
    float const m2 = s.M(4490, 262, not1), m3 = s.M(4224, 426, not3);
    // m2 - 0.5 e2 is the second section's output and 0.5 m3 the third's feedback, joined in one
    // sum. m2 repeats the read of m1 but has its own allpass slot, so m1 cannot stand in for it.
    float const e3 = (m3 * 0.5f + m2) + e2 * -0.5f;
    s.store(4224, -e3);
    float const m4 = s.M(4224, 426, not3), m5 = s.M(-4, 22632, not3);
    // This is -2.25 times the sum of the third section's output, m4 - 0.5 e3, and the long tap m5.
    // An impulse in u reaches it as e3 = 0.125 u and leaves as 0.140625 u, the 9/64 of the chains.
    float const right = e3 * 1.125f - (m5 + m4) * 2.25f;
    // The left chain.
    float const r2 = s.D(3794, 124);
    float const f1 = r2 + u;
    s.store(3794, f1 * -0.5f);
    float const z1 = r2 - f1 * 0.25f;
    float const m6 = s.M(3666, 210, not3);
    float const f2 = m6 * 0.5f + z1;
    s.store(3666, -f2);
    float const m7 = s.M(3666, 210, not3), m8 = s.M(3452, 378, not1);
    float const f3 = (m8 * 0.5f + m7) + f2 * -0.5f;
    s.store(3452, -f3);
    float const m9 = s.M(3452, 378, not1), m10 = s.M(-4, 22632, not3);
    float const left = f3 * 1.125f - (m10 + m9) * 2.25f;
    // Halved on the way in, so the long tap's -2.25 returns the input at -1.125. The store must
    // come before the banks, whose shortest tap counts its 231 words from this sample at 100 %.
    s.store(-4, x * 0.5f);
    auto g = s.sums(-4, bank_40_s1);
    // A one-pole stage: half of its last word, one word back at 100 %, is added to the scaled
    // groups. On a constant input of 1 the line holds 0.5, the groups give -0.5, and S1 settles to
    // -1.
    float const S1 = ((g[0] * -0.0625f + g[1] * 0.125f) + g[2] * -0.25f) + s.D(3070, 2) * 0.5f;
    s.store(3070, S1);
    g = s.sums(-4, bank_40_s2);
    float const S2 =
        ((((g[0] * 0.03125f + g[1] * -0.0625f) + g[2] * 0.125f) + g[3] * -0.25f) + s.D(3064, 2) * 0.5f) + S1 * 0.09375f;
    // Stored after the old word at 3064 has been read, as in the stages before and after; each
    // stage hands its new value on within the same sample.
    s.store(3064, S2);
    g = s.sums(-4, bank_40_s3);
    float const S3 = ((g[0] * 0.125f + g[1] * -0.25f) + s.D(3058, 2) * 0.5f) + S2 * 0.375f;
    s.store(3058, S3);
    g = s.sums(-4, bank_40_s4);
    // Nothing from the chains enters this word, so program 40 has no feedback beyond the one-pole
    // halves. The chains read it two words later at 100 %.
    s.store(22, (g[0] * -0.25f + g[1] * 0.5f) + S3 * -0.75f);
    return {left, right};
}

// Programs 41 and 42: one network on the input line M[0], with the LFO of the left chain's third section
// and the long tap of each, a bank of five groups each, and a bank sum of each's own grouping.
std::vector<std::vector<row>> const bank_41{
    {{2130, not1}, {2238, k2}, {2466, not3}, {2868, k0}, {3110, not1}, {3484, k2}, {3724, not3}, {4092, k0},
     {7138, not3}, {4512, k2}, {4886, not3}, {6242, k0}, {5442, not1}}, // 0.03125
    {{5746, k2}, {6072, not3}, {5158, k0}, {6534, not1}, {6902, k2}, {4298, not1}, {7450, k0}, {7778, not1},
     {8068, k2}, {8304, not3}, {8514, k0}, {8984, not1}, {9112, k2}, {9454, not3}, {9698, k0}, {12070, k0},
     {10258, k2}, {10470, not3}, {12446, k2}, {11068, not1}}, // -0.0625
    {{11518, k2}, {11674, not3}, {10068, not1}, {12318, not1}, {10842, k0}, {12892, not3}, {13068, k0},
     {13564, not1}, {13718, k2}, {14078, not3}, {14252, k0}, {14442, not1}, {17130, k2}, {15068, not3},
     {15472, k0}, {15782, not1}, {18430, not3}, {16292, not3}, {16556, k0}}, // 0.125
    {{16894, not1}, {14878, k2}, {17400, not3}, {17770, k0}, {18024, not1}, {18342, k2}, {16068, k2}, {18898, k0},
     {19026, not1}, {19530, k2}, {19734, not3}, {20092, k0}, {20220, not1}, {20570, k2}, {24148, k2}, {21156, k0},
     {21468, not1}, {23430, k0}, {22046, not3}, {22370, k0}}, // -0.25
    {{22508, not1}, {22958, k2}, {23092, not3}, {21630, k2}, {23694, not1}, {20856, not3}, {24224, not3},
     {24558, k0}, {24830, not1}, {25032, k2}, {25492, not3}, {25630, k0}, {26092, not1}, {26434, k2},
     {26756, not3}, {27068, k0}}, // 0.5
};

// The groups hold 15, 15, 16, 16 and 17 taps. With 1 in the whole line the scaled sum is 15/32 -
// 15/16 + 16/8 - 16/4 + 17/2 = 6.03125, which the step test of 42 expects; without the last tap,
// 22508, it is 5.53125.
std::vector<std::vector<row>> const bank_42{
    {{326, not1}, {466, k2}, {824, not3}, {1068, k0}, {1522, not1}, {1750, k2}, {2130, not3}, {2238, k0},
     {2466, not1}, {2868, k2}, {5158, k2}, {3484, k0}, {3724, not1}, {6072, not1}, {4298, not3}}, // 0.03125
    {{4512, k0}, {4886, not1}, {3110, not3}, {5442, not3}, {5746, k0}, {4092, k2}, {6242, k2}, {6534, not3},
     {6902, k0}, {7138, not1}, {10068, not3}, {7778, not3}, {8068, k0}, {9454, not1}, {8514, k2}}, // -0.0625
    {{8984, not3}, {9112, k0}, {8304, not1}, {9698, k2}, {7450, k2}, {10258, k0}, {10470, not1}, {10842, k2},
     {11068, not3}, {11518, k0}, {13718, k0}, {12070, k2}, {12318, not3}, {12446, k0}, {14252, k2},
     {13068, k2}}, // 0.125
    {{13564, not3}, {11674, not1}, {14078, not1}, {12892, not1}, {14442, not3}, {14878, k0}, {15068, not1},
     {15472, k2}, {15782, not3}, {16068, k0}, {18430, not1}, {16556, k2}, {16894, not3}, {17130, k0},
     {19026, not3}, {17770, k2}}, // -0.25
    {{18024, not3}, {18342, k0}, {16292, not1}, {18898, k2}, {17400, not1}, {19530, k0}, {19734, not1},
     {20092, k2}, {20220, not3}, {20570, k0}, {20856, not1}, {21156, k2}, {21468, not3}, {21630, k0},
     {22046, not1}, {22370, k2}, {22508, not3}}, // 0.5
};

struct reverse_41_42 {
    int program;
    // The third section's line is read twice in a sample, and both reads use this LFO.
    lfo b3;
    // Read once for each output, at half this many words at 100 %.
    std::uint32_t late_n;
    lfo late;
    // Points at a table of static lifetime above and does not own it.
    std::vector<std::vector<row>> const* bank;
};

// 28000 and 23436 put the long taps 14000 and 11718 words back, the distances the long tap test
// uses for these programs.
reverse_41_42 const program_41{41, not1, 28000, not1, &bank_41};
reverse_41_42 const program_42{42, k0, 23436, k0, &bank_42};

// The input is stored before the chains, unlike in program 40, and the chains run before the bank.
// Modulated reads thus take slots 0 to 2 on the right, 3 to 7 on the left, and then those of the
// bank.
output_pair<float> reverse_41_42_steps(reverse_41_42 const& p, auto const& s, float x)
{
    s.store(0, x);
    float const u = s.D(22, 4);
    float const e1 = s.D(4596, 42) + u;
    s.store(4596, e1 * -0.5f);
    // The line is read again after the store to its head. At 100 % the read lies 21 words back, so
    // it still gives the word that went into e1.
    float const y1 = s.D(4596, 42) - e1 * 0.25f;
    float const e2 = s.D(4550, 106) * 0.5f + y1;
    s.store(4550, -e2);
    float const m1 = s.M(4440, 346, not3);
    float const e3 = m1 * 0.5f + (e2 * -0.5f + s.D(4550, 106));
    s.store(4440, -e3);
    float const m2 = s.M(4440, 346, not3), m3 = s.M(0, p.late_n, p.late);
    // The long tap comes in at unity beside the last section's output, m2 - 0.5 e3. An impulse in
    // u gives e3 = 0.125 u and leaves as -0.0625 u.
    float const right = (m3 + m2) + e3 * -0.5f;
    float const f1 = s.D(4090, 64) + u;
    s.store(4090, f1 * -0.5f);
    float const z1 = s.D(4090, 64) - f1 * 0.25f;
    float const m4 = s.M(4022, 150, not3);
    float const f2 = m4 * 0.5f + z1;
    s.store(4022, -f2);
    float const m5 = s.M(4022, 150, not3), m6 = s.M(3868, 266, p.b3);
    float const f3 = (m6 * 0.5f + m5) + f2 * -0.5f;
    s.store(3868, -f3);
    float const m7 = s.M(3868, 266, p.b3), m8 = s.M(0, p.late_n, p.late);
    float const left = (m8 + m7) + f3 * -0.5f;
    auto const G = s.sums(0, *p.bank);
    // Program 41 returns 3/32 of this sample's left output, long tap included, to the word both
    // chains read, so the left chain has to be finished by now. 42 has no such return and adds its
    // groups in pairs. Swapping the two operands of one sum changes no bit, but moving a bracket
    // can.
    if (p.program == 41)
        s.store(22, ((((G[0] * 0.03125f + G[1] * -0.0625f) + G[2] * 0.125f) + G[3] * -0.25f) + G[4] * 0.5f) +
                        left * 0.09375f);
    else
        s.store(22, ((G[1] * -0.0625f + G[0] * 0.03125f) + (G[2] * 0.125f + G[3] * -0.25f)) + G[4] * 0.5f);
    return {left, right};
}

// The gains have the opposite signs to those of 42. With 13, 13, 13, 13 and 9 taps, a constant
// input of 1 brings the bank sum to 13 x 0.15625 - 4.5 = -2.46875.
std::vector<std::vector<row>> const bank_43{
    {{326, not1}, {466, k2}, {824, not3}, {1068, k0}, {1522, not1}, {1750, k2}, {5442, not3}, {2238, k0},
     {2466, not1}, {2868, k2}, {4886, not1}, {3484, k0}, {3724, not1}}, // -0.03125
    {{4092, k2}, {4298, not3}, {4512, k0}, {3110, not3}, {5158, k2}, {2130, not3}, {5746, k0}, {6072, not1},
     {8304, not1}, {6534, not3}, {6902, k0}, {8984, not3}, {7450, k2}}, // 0.0625
    {{7778, not3}, {8068, k0}, {6242, k2}, {8514, k2}, {7138, not1}, {9112, k0}, {9454, not1}, {9698, k2},
     {11674, not1}, {10258, k0}, {10470, not1}, {10842, k2}, {12318, not3}}, // -0.125
    {{11518, k0}, {10068, not3}, {12070, k2}, {11068, not3}, {12446, k0}, {12892, not1}, {13068, k2}, {16068, k0},
     {13718, k0}, {14078, not1}, {15472, k2}, {14442, not3}, {14878, k0}}, // 0.25
    {{15068, not1}, {14252, k2}, {15782, not3}, {13564, not3}, {16292, not1}, {16556, k2}, {16894, not3},
     {17130, k0}, {17400, not1}}, // -0.5
};

// The network of 41 and 42 with both outputs negated. Several reads sit inside larger expressions,
// but none of these holds two modulated reads, so the slot order does not hang on the order in
// which operands are evaluated.
output_pair<float> reverse_43(auto const& s, float x)
{
    s.store(0, x);
    float const a0 = s.D(4596, 42) + s.D(22, 4);
    s.store(4596, a0 * -0.5f);
    float const a1 = s.D(4550, 106) * 0.5f + (s.D(4596, 42) - a0 * 0.25f);
    s.store(4550, -a1);
    float const a2 = (a1 * -0.5f + s.D(4550, 106)) + s.M(4440, 346, not1) * 0.5f;
    s.store(4440, -a2);
    // Two modulated reads, named one by one to fix their order: slot 1 for the section's line and
    // slot 2 for the long tap.
    float const r1 = s.M(4440, 346, not1), r2 = s.M(0, 18750, k2);
    float const b0 = s.D(4090, 64) + s.D(22, 4);
    s.store(4090, b0 * -0.5f);
    float const b1 = s.M(4022, 150, not1) * 0.5f + (s.D(4090, 64) - b0 * 0.25f);
    s.store(4022, -b1);
    float const t4 = s.M(4022, 150, not1), t5 = s.M(3868, 266, k2);
    float const b2 = (t5 * 0.5f + t4) + b1 * -0.5f;
    s.store(3868, -b2);
    float const t6 = s.M(3868, 266, k2), t7 = s.M(0, 18750, k2);
    float const left = (b2 * 0.5f - t6) - t7;
    auto const G = s.sums(0, bank_43);
    s.store(22, G[4] * -0.5f + ((G[1] * 0.0625f + G[0] * -0.03125f) + (G[2] * -0.125f + G[3] * 0.25f)));
    // The right side adds the section's read and the long tap before the node and negates the
    // whole, while the left takes them off the node one after the other. Equal words may therefore
    // round differently on the two sides.
    return {left, -((r1 + r2) + a2 * -0.5f)};
}

// With 9, 10, 11, 9 and 6 taps, a constant 1 gives -9/32 + 10/16 - 11/8 + 9/4 - 3 = -1.78125, the
// settled word the constant input test expects at 22.
std::vector<std::vector<row>> const bank_44{
    {{326, not1}, {466, k2}, {824, not3}, {1068, k0}, {1522, not1}, {1750, k2}, {2868, k2}, {2238, k0},
     {3724, not1}}, // -0.03125
    {{2130, not3}, {3110, not3}, {3484, k0}, {2466, not1}, {4092, k2}, {4298, not3}, {5746, k0}, {4886, not1},
     {6242, k2}, {5442, not3}}, // 0.0625
    {{4512, k0}, {6072, not1}, {5158, k2}, {6534, not3}, {6902, k0}, {7138, not1}, {8984, not3}, {7778, not3},
     {8068, k0}, {8304, not1}, {9698, k2}}, // -0.125
    {{7450, k2}, {9112, k0}, {9454, not1}, {8514, k2}, {10068, not3}, {11674, not1}, {10470, not1}, {10842, k2},
     {12318, not3}}, // 0.25
    {{11518, k0}, {10258, k0}, {12070, k2}, {11068, not3}, {12446, k0}, {12892, not1}}, // -0.5
};

// Outputs are negated as in 43, but here both sides group alike: the node less the section's read,
// then less the long tap. A constant 1 settles each to 0.5 x -1.78125 - 1 = -1.890625.
output_pair<float> reverse_44(auto const& s, float x)
{
    s.store(0, x);
    float const p1 = s.D(4596, 42) + s.D(22, 4);
    s.store(4596, -0.5f * p1);
    float const p2 = 0.5f * s.D(4550, 106) + (s.D(4596, 42) - 0.25f * p1);
    s.store(4550, -p2);
    float const t1 = s.M(4440, 346, not1);
    float const p3 = 0.5f * t1 + (-0.5f * p2 + s.D(4550, 106));
    s.store(4440, -p3);
    float const t2 = s.M(4440, 346, not1);
    // Read before the left chain starts although it is used in the return; read down there, it
    // would swap slots with the left chain's reads.
    float const u1 = s.M(0, 14062, k2);
    float const q1 = s.D(4090, 64) + s.D(22, 4);
    s.store(4090, -0.5f * q1);
    float const t3 = s.M(4022, 150, not1);
    float const q2 = 0.5f * t3 + (s.D(4090, 64) - 0.25f * q1);
    s.store(4022, -q2);
    float const t4 = s.M(4022, 150, not1);
    float const t5 = s.M(3868, 266, k2);
    float const q3 = (0.5f * t5 + t4) + (-0.5f * q2);
    s.store(3868, -q3);
    float const t6 = s.M(3868, 266, k2);
    float const u2 = s.M(0, 14062, k2);
    auto const G = s.sums(0, bank_44);
    // The groups of 0.25 and -0.125 are added first, then the two smaller ones, and the last group
    // is subtracted from the total.
    s.store(22, (G[3] * 0.25f + G[2] * -0.125f) + (G[1] * 0.0625f + G[0] * -0.03125f) - G[4] * 0.5f);
    return {(0.5f * q3 - t6) - u2, (0.5f * p3 - t2) - u1};
}

// Program 46's three accumulators and return value on the reverse line M[32746].
std::vector<std::vector<row>> const bank_46_y1{
    {{802, not1}, {1500, k2}, {2108, not3}}, // -0.0625
    {{2444, k0}, {2846, not1}, {3462, not3}, {3702, k0}, {4276, k2}}, // 0.125
    {{4490, not3}, {4864, k0}, {3088, k2}, {5420, not1}, {5724, k2}, {4070, not1}}, // -0.25
};

std::vector<std::vector<row>> const bank_46_y2{
    {{6220, not3}, {6512, k0}, {7116, not1}, {10046, not1}, {7756, not3}, {8046, k0}}, // 0.03125
    {{9432, not3}, {8492, not1}, {8962, k2}, {9676, k0}, {7428, k2}}, // -0.0625
    {{10236, k2}, {10448, not3}, {10820, k0}, {11046, not1}, {11496, k2}, {13696, k0}}, // 0.125
    {{12048, k0}, {12424, not1}, {14230, k2}}, // -0.25
};

// Its factors are each 18 below one in bank_40_s3, such as 13046 for 13064, while 13560 has no
// partner here. The LFOs do not carry over: 13046 takes not3 where 13064 takes k0.
std::vector<std::vector<row>> const bank_46_y3{
    {{13046, not3}, {11652, not3}, {14056, not1}, {12870, k2}, {14420, not3}, {14856, k0}}, // 0.125
    {{15450, not1}, {15760, k2}, {16046, not3}, {18408, not3}, {16872, not1}, {17108, k2}, {19004, not1}}, // -0.25
};

// Factors again 18 below those of bank_40_s4, but the two group gains have the opposite signs.
std::vector<std::vector<row>> const bank_46_v{
    {{17748, k0}, {18002, not1}, {18320, k2}, {16270, k0}, {18876, k0}, {17378, not3}, {19508, k2}, {19712, not3},
     {20070, k0}, {20198, not1}}, // 0.25
    {{20548, k2}, {20834, not3}, {21134, k0}, {21446, not1}, {21608, k2}, {22024, not3}, {22486, k0}}, // -0.5
};

// The groups scaled one by one and added in their order: ((G1 g1 + G2 g2) + G3 g3) + ...
float scaled_in_turn(std::vector<float> const& sums, std::vector<float> const& gains)
{
    // Starts from the first product instead of 0, since 0 + (-0) is +0 and would lose the sign of
    // a negative zero. There must be at least one group and a gain for each.
    float total = sums[0] * gains[0];
    for (std::size_t i = 1; i < sums.size(); ++i)
        total = total + sums[i] * gains[i];
    return total;
}

// One allpass chain of program 46: a first section on a fixed line, then two on modulated lines, and the
// long read of the reverse line.
float chain_46(auto const& s, float f, std::int32_t first, std::uint32_t first_n, std::int32_t second,
               std::uint32_t second_n, lfo second_k, std::int32_t third, std::uint32_t third_n, lfo third_k)
{
    // Read once and used for both the node and the section's output, so the store to the head in
    // between has no bearing on it.
    float const d = s.D(first, first_n);
    float const sum = d + f;
    s.store(first, sum * -0.5f);
    float const u = d - sum * 0.25f;
    float const p = s.M(second, second_n, second_k) * 0.5f + u;
    s.store(second, -p);
    float const t = s.M(second, second_n, second_k);
    // Joins the second section's output, t - 0.5 p, with the third section's feedback. t has to be
    // a statement of its own to take its slot ahead of the third line's read.
    float const q = (s.M(third, third_n, third_k) * 0.5f + t) - p * 0.5f;
    s.store(third, -q);
    float const t2 = s.M(third, third_n, third_k);
    // t2 is read in the line before so that its slot comes ahead of the long read's. The reverse
    // line holds a halved signal, which the 2.25 brings back at -1.125.
    return q * 1.125f - (t2 + s.M(32746, 22614, not1)) * 2.25f;
}

output_pair<float> reverse_46(auto const& s, float x)
{
    // The input waits 2000 words at 100 % in a line that holds it negated; the store to 0 turns
    // the sign back.
    s.store(6332, -x);
    float const e = s.M(6332, 4000, not1);
    s.store(0, -e);
    float const f = s.D(22, 4);
    // Right before left is part of the slot order: the input line takes slot 0, this chain 1 to 5
    // and the left one 6 to 10, ahead of the banks. Both get the same f, a bank result from
    // earlier samples.
    float const right = chain_46(s, f, 8596, 102, 8490, 462, not1, 8024, 626, not3);
    float const left = chain_46(s, f, 7394, 124, 7266, 330, not3, 6932, 578, not1);
    float const h = s.D(0, 20);
    // Head 32746 is -22 in the span of 32768 words. It is stored after both long reads and before
    // the banks that read the line.
    s.store(32746, h * 0.5f);
    // The order of the bank and the one-pole read within the expression is free, as the fixed read
    // takes no slot. On a constant 1 the groups give -0.53125 and h gives -0.09375, so y1 settles
    // to -0.625 / 0.5 = -1.25.
    float const y1 = (scaled_in_turn(s.sums(32746, bank_46_y1), {-0.0625f, 0.125f, -0.25f}) + s.D(6350, 2) * 0.5f) +
                     h * -0.09375f;
    s.store(6350, y1);
    float const y2 =
        (scaled_in_turn(s.sums(32746, bank_46_y2), {0.03125f, -0.0625f, 0.125f, -0.25f}) + s.D(6344, 2) * 0.5f) +
        y1 * 0.09375f;
    s.store(6344, y2);
    float const y3 = (scaled_in_turn(s.sums(32746, bank_46_y3), {0.125f, -0.25f}) + s.D(6338, 2) * 0.5f) + y2 * 0.375f;
    s.store(6338, y3);
    // Has no memory of its own, like the last bank of 40. The constant of 1 ends here as -0.5 +
    // 0.75 x -1.26953125 = -1.4521484375, the settled word the constant input test expects.
    s.store(22, scaled_in_turn(s.sums(32746, bank_46_v), {0.25f, -0.5f}) + y3 * 0.75f);
    return {left, right};
}

// At size 25 % the longest read, program 41's long tap of 28000, is 3500 device samples long and 4096
// take the noise through every bank tap and back out of both chains; at 100 % every length factor counts
// to the word (one off by 2 moves its read by a word), and 15360 reach that read, 14000 long.
constexpr std::array<sized_run, 2> runs{{{25.0f, 4096}, {100.0f, 15360}}};

TEST(mv2_float_reverses_reference, reverse_40_runs_bit_for_bit_as_its_steps)
{
    juce::ScopedNoDenormals flushed;
    expect_steps(40, runs, [](auto const& s, auto const&, float x) { return reverse_40(s, x); });
}

// 41 and 42 share their steps and differ by table, long tap, one LFO and the bank sum; 43 has
// steps of its own, so a failure there says nothing about the other two.
TEST(mv2_float_reverses_reference, reverses_41_to_43_run_bit_for_bit_as_their_steps)
{
    juce::ScopedNoDenormals flushed;
    for (reverse_41_42 const* p : {&program_41, &program_42})
        expect_steps(p->program, runs,
                     [p](auto const& s, auto const&, float x) { return reverse_41_42_steps(*p, s, x); });
    expect_steps(43, runs, [](auto const& s, auto const&, float x) { return reverse_43(s, x); });
}

// 44 and 46 share no steps: a failure of 46 alone may also lie in chain_46 or scaled_in_turn,
// which no other program here uses.
TEST(mv2_float_reverses_reference, reverses_44_and_46_run_bit_for_bit_as_their_steps)
{
    juce::ScopedNoDenormals flushed;
    expect_steps(44, runs, [](auto const& s, auto const&, float x) { return reverse_44(s, x); });
    expect_steps(46, runs, [](auto const& s, auto const&, float x) { return reverse_46(s, x); });
}

} // namespace
