// MV2's slow gate 32 and fast gates 35, 36, 37 and 39 on float memory held bit for bit to their steps:
// noise through the plug-in's runner and, beside it, through the same frame with each program's steps
// written out below in its place, in "Full Float" with every read modulated at full depth and rate,
// through the allpass kind (whose slots follow the order of the reads) and the spline kind (fractional
// reads). The gate banks' sums and the tail banks' groups are formed as the steps group them: a
// regrouped sum, a product formed in double and rounded once, a read out of its order or on another tap
// parts the two.

#include "emulations/mv2/float_steps.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using namespace mv2_float_steps;
using qelm::sarvek::output_pair;

// Program 32's gate bank: ten taps of the gate line, then three of the input line.
constexpr std::array<row, 10> gate_32_line{{
    {8846, not3}, {7974, k2}, {6462, not1}, {5778, k0}, {4442, not3}, {3492, k2}, {2682, not1}, {1846, k0},
    {1046, not3}, {218, k2},
}};
constexpr std::array<row, 3> gate_32_input{{{1752, not3}, {870, k2}, {470, not1}}};

output_pair<float> slow_gate_32(auto const& s, float in)
{
    s.store(0, in);
    float const t1 = s.M(-15038, 246, k0), t2 = s.M(14456, 722, k2), t3 = s.M(11850, 1010, not1),
                t4 = s.M(9290, 1722, not3);
    float const t5 = s.M(-15038, 1252, not1), t6 = s.M(14456, 1794, not3), t7 = s.D(11850, 112),
                t8 = s.M(9290, 1512, k2);
    float p = s.M(0, 2000, not1), q = s.M(0, 1998, k0);
    s.store(-2000, (p + q) * 0.5f);
    // g1 to g13 from the left, then the input word stored in this sample.
    float g = s.M(-2000, gate_32_line[0].n, gate_32_line[0].k);
    for (std::size_t i = 1; i < gate_32_line.size(); ++i)
        g = g + s.M(-2000, gate_32_line[i].n, gate_32_line[i].k);
    for (row const& r : gate_32_input)
        g = g + s.M(0, r.n, r.k);
    float const t9 = g + s.mem(0);
    p = s.M(-12004, 490, k0);
    float const t10 = t9 * -0.25f + (p * 0.625f + t9 * -0.0625f);
    s.store(-12004, -t10);
    p = s.M(-12498, 378, k2), q = s.M(-12004, 490, k0);
    float const t11 = (q + (s.mem(-12004) * 0.5f + p * 0.625f)) + t10 * -0.125f;
    s.store(-12498, -t11);
    p = s.M(-12880, 378, k0), q = s.M(-12498, 378, k2);
    float const t12 = (q + (s.mem(-12498) * 0.5f + p * 0.625f)) + t11 * -0.125f;
    s.store(-12880, -t12);
    p = s.M(-13262, 446, k2), q = s.M(-12880, 378, k0);
    float const t13 = (q + (s.mem(-12880) * 0.5f + p * 0.625f)) + t12 * -0.125f;
    s.store(-13262, -t13);
    p = s.M(-13712, 596, k0), q = s.M(-13262, 446, k2);
    float const t14 = (q + (s.mem(-13262) * 0.5f + p * 0.625f)) + t13 * -0.125f;
    s.store(-13712, -t14);
    p = s.M(-13712, 596, k0), q = s.D(-14312, 68);
    float const t15 = q * 0.5f + (p - t14 * 0.625f);
    s.store(-14312, -t15);
    q = s.D(-14312, 68), p = s.M(-14384, 138, k0);
    float const t16 = p * 0.5f + (q - t15 * 0.5f);
    s.store(-14384, -t16);
    p = s.M(-14384, 138, k0), q = s.M(-14526, 208, k2);
    float const t17 = q * 0.5f + (p - t16 * 0.5f);
    s.store(-14526, -t17);
    p = s.M(-14526, 208, k2), q = s.M(-14738, 296, k0);
    float const t18 = q * 0.5f + (p - t17 * 0.5f);
    s.store(-14738, -t18);
    p = s.M(-14738, 296, k0);
    float const t19 = p - t18 * 0.5f;
    p = s.M(-15038, 2620, k2), q = s.M(15106, 646, k2);
    float const t20 = q + p;
    s.store(15106, -0.5f * t20);
    p = s.M(15106, 646, k2);
    s.store(14456, p + t20 * -0.25f);
    p = s.M(14456, 2020, k0), q = s.M(12432, 578, k0);
    float const t21 = q + p;
    s.store(12432, -0.5f * t21);
    p = s.M(12432, 578, k0);
    s.store(11850, (t21 * 0.25f + t19) - p);
    float const t22 = s.M(11850, 2040, k2);
    s.store(9806, -0.5f * t22);
    p = s.M(9806, 512, k2);
    s.store(9290, p - t22 * 0.25f);
    p = s.M(9290, 2142, k0), q = s.M(7144, 250, not3);
    float const t23 = q + p;
    s.store(7144, -0.5f * t23);
    p = s.M(7144, 250, not3);
    s.store(-15038, (t23 * 0.25f + t19) - p);
    return {(((t5 + t6) + t7) + t8) * 0.5f, ((t3 + t4) + (t1 + t2)) * 0.5f};
}

// Programs 35 and 39: one network, the input section and every LFO output their own. The gate bank's
// row 6 is its one plain read.
struct fast_gate {
    int program;
    lfo a2, a3, b2, b3, feed; // diffusers A2, A3, B2, B3 and the gate feed's read of the short line
    std::array<read_of, 31> gate;
    std::array<row, 32> tail;
};

fast_gate const gate_35{
    35, not3, not1, not1, not3, not3,
    {{
        M(-22, 440, k2), M(-22, 802, not3), M(-22, 1046, k0), M(-22, 1500, not1), M(-22, 1728, k2),
        D(-2002, 128), M(-2002, 236, k0), M(-2002, 464, not1), M(-2002, 866, k2), M(-2002, 1108, not3),
        M(-2002, 1482, k0), M(-2002, 1722, not1), M(-2002, 2090, k2), M(-2002, 2296, not3), M(-2002, 2510, k0),
        M(-2002, 2884, not1), M(-2002, 3156, k2), M(-2002, 3440, not3), M(-2002, 3744, k0), M(-2002, 4070, not1),
        M(-2002, 4240, k2), M(-2002, 4532, not3), M(-2002, 4900, k0), M(-2002, 5136, not1), M(-2002, 5448, k2),
        M(-2002, 5776, not3), M(-2002, 6066, k0), M(-2002, 6302, not1), M(-2002, 6512, k2), M(-2002, 6982, not3),
        M(-2002, 7110, k0),
    }},
    {{
        {16188, k0}, {15696, not3}, {15584, k2}, {15028, not1}, {14922, k0}, {14756, not3}, {14276, k2}, {14182, not1},
        {13728, k0}, {13452, not3}, {13312, k2}, {12836, not1}, {12726, k0}, {12306, not3}, {12034, k2}, {11932, not1},
        {11454, k0}, {11312, not3}, {10988, k2}, {10636, not1}, {10520, k0}, {10036, not3}, {9914, k2}, {9466, not1},
        {9252, k0}, {9100, not3}, {8676, k2}, {8418, not1}, {8090, k0}, {7840, not3}, {7598, k2}, {7236, not1},
    }},
};

fast_gate const gate_39{
    39, k0, k2, k2, k0, k0,
    {{
        M(-22, 440, not3), M(-22, 802, k0), M(-22, 1046, not1), M(-22, 1500, k2), M(-22, 1728, not3),
        D(-2002, 128), M(-2002, 236, not1), M(-2002, 464, k2), M(-2002, 866, not3), M(-2002, 1108, k0),
        M(-2002, 1482, not1), M(-2002, 1722, k2), M(-2002, 2090, not3), M(-2002, 2296, k0), M(-2002, 2510, not1),
        M(-2002, 2884, k2), M(-2002, 3156, not3), M(-2002, 3440, k0), M(-2002, 3744, not1), M(-2002, 4070, k2),
        M(-2002, 4240, not3), M(-2002, 4532, k0), M(-2002, 4900, not1), M(-2002, 5136, k2), M(-2002, 5448, not3),
        M(-2002, 5776, k0), M(-2002, 6066, not1), M(-2002, 6302, k2), M(-2002, 6512, not3), M(-2002, 6982, k0),
        M(-2002, 7110, not1),
    }},
    {{
        {16188, not1}, {15696, k0}, {15584, not3}, {15028, k2}, {14922, not1}, {14756, k0}, {14276, not3}, {14182, k2},
        {13728, not1}, {13452, k0}, {13312, not3}, {12836, k2}, {12726, not1}, {12306, k0}, {12034, not3}, {11932, k2},
        {11454, not1}, {11312, k0}, {10988, not3}, {10636, k2}, {10520, not1}, {10036, k0}, {9914, not3}, {9466, k2},
        {9252, not1}, {9100, k0}, {8676, not3}, {8418, k2}, {8090, not1}, {7840, k0}, {7598, not3}, {7236, k2},
    }},
};

output_pair<float> fast_gate_35_39(fast_gate const& g, auto const& s, float in)
{
    if (g.program == 35)
        s.store(0, in);
    float p = s.D(4596, 62), q = s.D(22, 4);
    float const t1 = p * 0.5f + q;
    s.store(4596, -t1);
    p = s.D(4596, 62);
    float m = s.M(4530, 306, g.a2);
    float const t2 = m * 0.5f + (p - t1 * 0.5f);
    s.store(4530, -t2);
    p = s.M(4530, 306, g.a2), m = s.M(4220, 546, g.a3);
    float const t3 = m * 0.5f + (p - t2 * 0.5f);
    s.store(4220, -t3);
    float const t4 = s.M(4220, 546, g.a3);
    p = s.D(3670, 84), q = s.D(22, 4);
    float const t5 = p * 0.5f + q;
    s.store(3670, -t5);
    p = s.D(3670, 84), m = s.M(3582, 362, g.b2);
    float const t6 = m * 0.5f + (p - t5 * 0.5f);
    s.store(3582, -t6);
    p = s.M(3582, 362, g.b2), m = s.M(3216, 466, g.b3);
    float const t7 = m * 0.5f + (p - t6 * 0.5f);
    s.store(3216, -t7);
    float const t8 = s.M(3216, 466, g.b3);
    if (g.program == 35) {
        p = s.D(0, 2);
        s.store(0, (p + s.mem(0)) * 0.5f);
        s.store(-22, s.D(0, 20) * 0.375f);
    } else {
        p = s.D(-4, 2);
        s.store(-4, in * 0.5f + p * 0.75f);
        s.store(-22, s.D(-4, 16) * 0.375f);
    }
    float t9 = s(g.gate[0]);
    for (std::size_t i = 1; i < g.gate.size(); ++i)
        t9 = t9 + s(g.gate[i]);
    s.store(22, t9 * -0.5f);
    output_pair<float> out{};
    out.left = t7 * 1.125f - t8 * 2.25f;
    std::vector<float> b = s.read(-2002, g.tail);
    b.insert(b.begin(), 0.0f); // b[1] to b[32], as the steps number them
    q = s.D(2746, 2);
    float const G1 = ((((((b[1] + b[2]) + b[3]) + b[4]) + b[5]) + b[6]) + b[7]) + b[8];
    float const G2 = (((b[9] + b[10]) + (b[11] + b[12])) + ((b[13] + b[14]) + b[15])) + b[16];
    float const G3 = (((b[17] + b[18]) + (b[19] + b[20])) + ((b[21] + b[22]) + b[23])) + b[24];
    float const G4 = ((((b[25] + b[26]) + (b[27] + b[28])) + ((b[29] + b[30]) + b[31])) + b[32]) + q;
    s.store(2746, ((G2 * 0.125f + G3 * -0.25f) + G4 * 0.5f) + G1 * -0.0625f);
    out.right = t3 * 1.125f - t4 * 2.25f;
    p = s.D(2746, 2);
    s.store(22, p * 0.25f - s.mem(22));
    m = s.M(-22, 1978, g.feed), p = s.D(2740, 2);
    s.store(2740, (m + p) * -0.5f);
    p = s.D(2740, 2);
    s.store(-2002, -p);
    return out;
}

constexpr std::array<row, 25> gate_36{{
    {304, k2}, {444, not3}, {802, k0}, {1046, not1}, {1500, k2}, {1728, not3}, {2108, k0}, {2216, not1},
    {2444, k2}, {2846, not3}, {3088, k0}, {3462, not1}, {3702, k2}, {4070, not3}, {4276, k0}, {4490, not1},
    {4864, k2}, {5136, not3}, {5420, k0}, {5724, not1}, {6050, k2}, {6220, not3}, {6512, k0}, {6880, not1},
    {7116, k2},
}};

output_pair<float> fast_gate_36(auto const& s, float in)
{
    s.store(3592, in);
    float p = s.M(3592, 3000, not3);
    s.store(-2, -p);
    p = s.D(4596, 42);
    float q = s.D(22, 4);
    float const t1 = p + q;
    s.store(4596, t1 * -0.5f);
    p = s.D(4596, 42), q = s.D(4550, 106);
    float const t2 = q * 0.5f + (p - t1 * 0.25f);
    s.store(4550, -t2);
    q = s.D(4550, 106), p = s.M(4440, 346, k0);
    float const t3 = p * 0.5f + (t2 * -0.5f + q);
    s.store(4440, -t3);
    float const t4 = s.M(4440, 346, k0);
    p = s.D(4090, 64), q = s.D(22, 4);
    float const t5 = p + q;
    s.store(4090, t5 * -0.5f);
    p = s.D(4090, 64), q = s.M(4022, 150, k0);
    float const t6 = q * 0.5f + (p - t5 * 0.25f);
    s.store(4022, -t6);
    p = s.M(4022, 150, k0), q = s.M(3868, 266, k2);
    float const t7 = (q * 0.5f + p) + t6 * -0.5f;
    s.store(3868, -t7);
    float const t8 = s.M(3868, 266, k2);
    p = s.D(-10, 2), q = s.D(-2, 8);
    s.store(-10, (p + q) * 0.5f);
    s.store(-22, 0.5f * s.D(-10, 10));
    std::vector<float> g = s.read(-22, gate_36);
    g.insert(g.begin(), 0.0f); // g[1] to g[25]
    float const s1 = g[1] + g[2];
    float const s2 = g[3] + g[4];
    float const s3 = (g[5] + g[6]) + g[7];
    float const s4 = ((g[8] + g[9]) + g[10]) + g[11];
    float const s5 = (((g[12] + g[13]) + g[14]) + g[15]) + g[16];
    float const s6 = ((((g[17] + g[18]) + g[19]) + g[20]) + g[21]) + g[22];
    float const s7 = (g[23] + g[24]) + g[25];
    float const t9 = s7 + (s6 + (s5 + (s4 + (s3 + (s2 + s1)))));
    s.store(22, t9 * -0.5f);
    return {t7 * -0.75f + t8 * 1.5f, t3 * -0.75f + t4 * 1.5f};
}

// Program 37's dense bank (row 4 its one plain read) and tail bank, on the feed and gate lines.
std::array<read_of, 29> const dense_37{{
    M(-22, 1046, k0), M(-22, 1500, not1), M(-22, 1728, k2), D(-2002, 128), M(-2002, 236, k2),
    M(-2002, 464, not3), M(-2002, 866, k0), M(-2002, 1108, not1), M(-2002, 1482, k2), M(-2002, 1722, not3),
    M(-2002, 2090, k0), M(-2002, 2296, not1), M(-2002, 2510, k2), M(-2002, 2884, not3), M(-2002, 3156, k0),
    M(-2002, 3440, not1), M(-2002, 3744, k2), M(-2002, 4070, not3), M(-2002, 4240, k0), M(-2002, 4532, not1),
    M(-2002, 4900, k2), M(-2002, 5136, not3), M(-2002, 5448, k0), M(-2002, 5776, not1), M(-2002, 6066, k2),
    M(-2002, 6302, not3), M(-2002, 6512, k0), M(-2002, 6982, not1), M(-2002, 7110, k2),
}};

constexpr std::array<row, 32> tail_37{{
    {16188, k2}, {15696, not1}, {15584, k0}, {15028, not3}, {14922, k2}, {14756, not1}, {14276, k0}, {14182, not3},
    {13728, k2}, {13452, not1}, {13312, k0}, {12836, not3}, {12726, k2}, {12306, not1}, {12034, k0}, {11932, not3},
    {11454, k2}, {11312, not1}, {10988, k0}, {10636, not3}, {10520, k2}, {10036, not1}, {9914, k0}, {9466, not3},
    {9252, k2}, {9100, not1}, {8676, k0}, {8418, not3}, {8090, k2}, {7840, not1}, {7598, k0}, {7236, not3},
}};

output_pair<float> fast_gate_37(auto const& s, float in)
{
    float p = s.D(12596, 62), q = s.D(22, 4);
    float const t1 = p * 0.5f + q;
    s.store(12596, -t1);
    p = s.D(12596, 62), q = s.M(12530, 306, not1);
    float const t2 = q * 0.5f + (p - t1 * 0.5f);
    s.store(12530, -t2);
    p = s.M(12530, 306, not1), q = s.M(12220, 546, not3);
    float const t3 = q * 0.5f + (p - t2 * 0.5f);
    s.store(12220, -t3);
    float const t4 = s.M(12220, 546, not3);
    p = s.D(11670, 84), q = s.D(22, 4);
    float const t5 = p * 0.5f + q;
    s.store(11670, -t5);
    p = s.D(11670, 84), q = s.M(11582, 362, not3);
    float const t6 = q * 0.5f + (p - t5 * 0.5f);
    s.store(11582, -t6);
    p = s.M(11582, 362, not3), q = s.M(11216, 466, not1);
    float const t7 = q * 0.5f + (p - t6 * 0.5f);
    s.store(11216, -t7);
    float const t8 = s.M(11216, 466, not1);
    s.store(10728, -in);
    p = s.M(10728, 3000, not3);
    s.store(-4, -p);
    p = s.D(-8, 2), q = s.D(-4, 4);
    s.store(-8, (p + q) * 0.5f);
    float const t9 = s.D(-8, 12);
    s.store(-22, t9 * 0.375f);
    std::array<float, 30> b{}; // b[1] to b[29]
    for (std::size_t i = 1; i <= 29; ++i)
        b[i] = s(dense_37[i - 1]);
    // Q: rows 1 to 3, 5 to 8 and the even rows 10 to 28; P: row 4 and the odd rows 9 to 29.
    float Q = (((((b[1] + b[2]) + b[3]) + b[5]) + b[6]) + b[7]) + b[8];
    for (std::size_t i = 10; i <= 28; i += 2)
        Q = Q + b[i];
    float P = b[4] + b[9];
    for (std::size_t i = 11; i <= 29; i += 2)
        P = P + b[i];
    s.store(22, (Q + P) * -0.5f - t9 * 0.1875f);
    output_pair<float> const out{t8 * -2.25f + t7 * 1.125f, t4 * -2.25f + t3 * 1.125f};
    std::vector<float> r = s.read(-2002, tail_37);
    r.insert(r.begin(), 0.0f); // r[1] to r[32]
    p = s.D(10746, 2);
    float const G1 = ((((((r[1] + r[2]) + r[3]) + r[4]) + r[5]) + r[6]) + r[7]) + r[8];
    float const G2 = (((r[13] + r[14]) + r[15]) + ((r[11] + r[12]) + (r[9] + r[10]))) + r[16];
    float const G3 = (((r[21] + r[22]) + r[23]) + ((r[19] + r[20]) + (r[17] + r[18]))) + r[24];
    float const G4 = ((((r[29] + r[30]) + r[31]) + ((r[27] + r[28]) + (r[25] + r[26]))) + r[32]) + p;
    s.store(10746, ((G2 * 0.125f + G3 * -0.25f) + G4 * 0.5f) + G1 * -0.0625f);
    p = s.D(10746, 2);
    s.store(22, p * 0.25f - s.mem(22));
    p = s.M(-22, 1978, not3), q = s.D(10740, 2);
    s.store(10740, (p + q) * -0.5f);
    p = s.D(10740, 2);
    s.store(-2002, -p);
    return out;
}

// At size 25 % the longest read, the tail banks' 16188 of the gate line, is 2023 device samples long and
// 4096 take the noise through every bank and out of every chain; at 100 % every length factor counts to
// the word (one off by 2 moves its read by a word), and 9216 reach the longest read, 8094 long. At 200 %
// three reads land on the head of the line below them (32's M(0, 2000, ~1) at rest, 36's D(-2, 8), 37's
// D(-4, 4)), so a store moved before its neighbour's read shows there.
constexpr std::array<sized_run, 3> runs{{{25.0f, 4096}, {100.0f, 9216}, {200.0f, 4096}}};

TEST(mv2_float_gates_reference, slow_gate_32_runs_bit_for_bit_as_its_steps)
{
    juce::ScopedNoDenormals flushed;
    expect_steps(32, runs, [](auto const& s, auto const&, float in) { return slow_gate_32(s, in); });
}

TEST(mv2_float_gates_reference, fast_gates_35_to_37_and_39_run_bit_for_bit_as_their_steps)
{
    juce::ScopedNoDenormals flushed;
    for (fast_gate const* g : {&gate_35, &gate_39})
        expect_steps(g->program, runs,
                     [g](auto const& s, auto const&, float in) { return fast_gate_35_39(*g, s, in); });
    expect_steps(36, runs, [](auto const& s, auto const&, float in) { return fast_gate_36(s, in); });
    expect_steps(37, runs, [](auto const& s, auto const&, float in) { return fast_gate_37(s, in); });
}

} // namespace
