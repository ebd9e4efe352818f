// MV2's reverbs 12, 13, 21 and 22 on float memory held bit for bit to their steps: noise through the
// plug-in's runner and, beside it, through the same frame with each program's steps written out below in
// its place, in "Full Float" with every read modulated at full depth and rate, through the allpass kind
// (whose slots follow the order of the reads) and the spline kind (fractional reads). A regrouped sum, a
// product formed in double and rounded once, a read out of its order or on another tap parts the two.

#include "emulations/mv2/float_steps.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace {

using namespace mv2_float_steps;
using qelm::sarvek::output_pair;

// Programs 12 and 13: the reads r1 to r58 in the order they are made, and the heads of the lines whose
// place differs between the two.
struct large_warm {
    // Also picks the grouping of one output sum in large_warm_steps, where a number other than 12
    // takes the grouping of 13.
    int program;
    // Kept in call order, not by line: the steps ask for r(1) to r(58) one after another. Moving
    // an entry changes the tap a step gets and the allpass slot it meets. A line read both before
    // and after its store has two equal entries, such as r32 and r33 of program 12, M(-8284, 1578,
    // k2).
    std::array<read_of, 58> r;
    // The l heads are the loop's delay lines and the s heads the allpass lines between them; f
    // holds the last smoothing word. The loop's first line needs no field, its head being -1934 in
    // both programs. A head here must agree with the reads of its line: s1 of program 12 is -8284,
    // as in r32.
    std::int32_t s1, l2, s2, l3, s3, l4, s4, l5, s5, l6, s6, l7, s7, l8, s8, f;
};

// Lines run downwards from their heads, and at 100 % a length factor is twice the distance in
// words: the line at -906 with factor 14 is read at -913, before the next head at -924 begins.
// Heads go round a span of 32768 words, so 15808 is -16960, which lies 1966 words below -14994.
large_warm const program_12{
    12,
    {{
        D(-1934, 74), M(-3580, 672, k2), M(-4808, 908, k0), M(-6324, 956, not1),
        M(-13120, 1138, not1), M(-14994, 998, not1), M(15808, 1446, not1), M(14062, 782, k0),
        M(-1934, 740, not3), M(-3580, 460, not1), M(-4808, 914, not1), M(-6324, 954, k0),
        M(-13120, 1138, not1), M(-14994, 416, k0), M(15808, 446, k0), M(14062, 1782, not1),
        D(-906, 14), M(0, 902, not1), D(-924, 30), D(-906, 14),
        D(-958, 68), D(-924, 30), M(-1030, 150, not3), D(-958, 68),
        M(-1184, 270, not1), M(-1030, 150, not3), M(-1458, 472, not3), M(-1184, 270, not1),
        M(-1458, 472, not3), M(-1934, 1642, k0), M(-1934, 1644, not1), M(-8284, 1578, k2),
        M(-8284, 1578, k2), M(-3580, 1224, not3), M(-3580, 1226, k0), M(-9866, 824, k0),
        M(-9866, 824, k0), M(-4808, 1512, k2), M(-4808, 1514, not3), M(-10694, 1356, k2),
        M(-10694, 1356, k2), M(-6324, 1956, k2), M(-12054, 1062, k0), M(-12054, 1062, k0),
        M(-13120, 1870, k2), M(11638, 1224, k2), M(11638, 1224, k2), M(-14994, 1962, k2),
        M(-14994, 1964, not3), M(10410, 762, k0), M(10410, 762, k0), M(15808, 1742, k2),
        M(9644, 1068, k2), M(9644, 1068, k2), M(14062, 2420, k2), M(8572, 864, k0),
        M(8572, 864, k0), D(7692, 2),
    }},
    -8284, -3580, -9866, -4808, -10694, -6324, -12054, -13120, 11638, -14994, 10410, 15808, 9644, 14062, 8572, 7692,
};

// The reads play the same parts as in 12, but r9 is a fixed read here and a modulated one there.
// Fixed reads take no allpass slot, so the modulated reads after it stand one slot lower: r10 has
// slot 7 here and slot 8 in 12.
large_warm const program_13{
    13,
    {{
        D(-1934, 74), M(-3180, 472, not1), M(-4008, 908, k0), M(-4924, 956, not1),
        M(-12606, 1138, not1), M(-14480, 998, k0), M(16322, 1446, not1), M(14576, 782, k0),
        D(-1934, 74), M(-3180, 460, k0), M(-4008, 914, k2), M(-4924, 954, k0),
        M(-12606, 1138, not1), M(-14480, 1016, not1), M(16322, 446, k0), M(14576, 1782, not1),
        D(-906, 14), M(0, 902, not1), D(-924, 30), D(-906, 14),
        D(-958, 68), D(-924, 30), M(-1030, 150, not1), D(-958, 68),
        M(-1184, 270, not3), M(-1030, 150, not1), M(-1458, 472, not1), M(-1184, 270, not3),
        M(-1458, 472, not1), M(-1934, 1242, k2), M(-1934, 1244, not3), M(-6084, 1578, k2),
        M(-6084, 1578, k2), M(-3180, 824, k2), M(-3180, 826, not3), M(-7666, 1824, k0),
        M(-7666, 1824, k0), M(-4008, 912, not1), M(-4008, 914, k2), M(-9494, 2042, k2),
        M(-9494, 2042, k2), M(-4924, 1156, k2), M(-11540, 1062, k0), M(-11540, 1062, k0),
        M(-12606, 1870, k2), M(12152, 1424, k2), M(12152, 1424, k2), M(-14480, 1962, k2),
        M(-14480, 1964, not3), M(10724, 762, k0), M(10724, 762, k0), M(16322, 1742, k2),
        M(9958, 1268, k2), M(9958, 1268, k2), M(14576, 2420, k2), M(8686, 1664, k0),
        M(8686, 1664, k0), D(7006, 2),
    }},
    -6084, -3180, -7666, -4008, -9494, -4924, -11540, -12606, 12152, -14480, 10724, 16322, 9958, 14576, 8686, 7006,
};

// One sample: the input is stored, sixteen taps make the outputs, six allpass sections spread the
// input, and eight more with lines between them form the loop. Its return is written to -1934
// last, so the outputs hear the loop as earlier samples left it.
output_pair<float> large_warm_steps(large_warm const& p, auto const& s, float in)
{
    // A call makes the read there and then, so its place among the stores and the other reads
    // counts. Results go into named floats because declarators are evaluated left to right, while
    // the operands of a + may be evaluated in either order.
    auto const r = [&](int i) { return s(p.r[static_cast<std::size_t>(i - 1)]); };
    s.store(0, in);
    float const r1 = r(1), r2 = r(2), r3 = r(3), r4 = r(4), r5 = r(5), r6 = r(6), r7 = r(7), r8 = r(8);
    output_pair<float> out{};
    out.right = (((((r4 + r5) + ((r2 + r1) + r3)) + r6) + r7) + r8) * 0.75f;
    float const r9 = r(9), r10 = r(10), r11 = r(11), r12 = r(12), r13 = r(13), r14 = r(14), r15 = r(15), r16 = r(16);
    // The brackets matter because float addition is not associative. With r10 = 1e8, r9 = -1e8 and
    // r11 = 1 the first form gives 1, while the second gives 0, as 1e8 + 1 rounds back to 1e8.
    float const head = p.program == 12 ? (r10 + r9) + r11 : (r10 + r11) + r9;
    out.left = (((((r12 + r13) + head) + r14) + r15) + r16) * 0.75f;
    float const r17 = r(17), r18 = r(18);
    // First allpass section: the input enters at 0.5, the line's end feeds back at 0.75, and the
    // negated node is stored. A constant 1 settles to t1 = 0.5 / 1.75 and leaves the section as
    // -1.75 t1 = -0.5.
    float const t1 = 0.5f * r18 + 0.75f * r17;
    s.store(-906, -t1);
    float const r19 = r(19), r20 = r(20);
    // Two sections meet in one sum: r20 - 0.75 t1 is the output of the section before, and 0.75
    // r19 the feedback of this one. The next four nodes, up to t6, are built alike.
    float const t2 = 0.75f * (r19 - t1) + r20;
    s.store(-924, -t2);
    float const r21 = r(21), r22 = r(22);
    float const t3 = 0.75f * (r21 - t2) + r22;
    s.store(-958, -t3);
    float const r23 = r(23), r24 = r(24);
    float const t4 = 0.75f * (r23 - t3) + r24;
    s.store(-1030, -t4);
    float const r25 = r(25), r26 = r(26);
    float const t5 = 0.75f * (r25 - t4) + r26;
    s.store(-1184, -t5);
    float const r27 = r(27), r28 = r(28);
    float const t6 = 0.75f * (r27 - t5) + r28;
    s.store(-1458, -t6);
    float const r29 = r(29), r30 = r(30), r31 = r(31), r32 = r(32);
    // r30 and r31 are one word apart at 100 %, so their sum is twice a two-point mean and dulls
    // the loop's highs. With a constant 1 in the line, t7 settles to 4/3, the allpass line to
    // -2/3, and -2/3 - 1/3 = -1 goes on to the next line.
    float const t7 = r32 + (r31 + r30);
    s.store(p.s1, -0.5f * t7);
    float const r33 = r(33);
    s.store(p.l2, r33 + (-0.25f * t7));
    float const r34 = r(34), r35 = r(35), r36 = r(36);
    float const t8 = r36 + (r35 + r34);
    s.store(p.s2, -0.5f * t8);
    float const r37 = r(37);
    s.store(p.l3, r37 + (-0.25f * t8));
    float const r38 = r(38), r39 = r(39), r40 = r(40);
    // The same kind of section with its gains placed otherwise: the pair enters at -0.375 and the
    // full node is stored. A constant 1 gives t9 = -0.5 and passes on 0.5 + 0.25 = 0.75, so this
    // is one of the places where the loop loses level.
    float const t9 = 0.5f * r40 + (-0.375f * (r39 + r38));
    s.store(p.s3, -t9);
    float const r41 = r(41);
    s.store(p.l4, r41 - 0.5f * t9);
    float const r42 = r(42), r43 = r(43);
    // A single read enters here instead of a pair, with no gain of its own, so a constant 1 leaves
    // at -0.5.
    float const t10 = r43 + r42;
    s.store(p.s4, -0.5f * t10);
    float const r44 = r(44);
    s.store(p.l5, r44 + (-0.25f * t10));
    float const r45 = r(45), r46 = r(46);
    float const t11 = 0.5f * r46 + 0.75f * r45;
    s.store(p.s5, -t11);
    float const r47 = r(47);
    s.store(p.l6, r47 - 0.5f * t11);
    float const r48 = r(48), r49 = r(49), r50 = r(50);
    float const t12 = 0.5f * r50 + (-0.375f * (r49 + r48));
    s.store(p.s6, -t12);
    float const r51 = r(51);
    s.store(p.l7, r51 - 0.5f * t12);
    float const r52 = r(52), r53 = r(53);
    float const t13 = 0.5f * r53 + 0.75f * r52;
    s.store(p.s7, -t13);
    float const r54 = r(54);
    s.store(p.l8, r54 - 0.5f * t13);
    float const r55 = r(55), r56 = r(56);
    float const t14 = 0.5f * r56 + 0.75f * r55;
    s.store(p.s8, -t14);
    float const r57 = r(57), r58 = r(58);
    // The eighth section's output, negated and halved, goes into a one-pole lowpass whose memory
    // is r58, one word back at 100 %. The halves cancel for a constant: 1 in the line gives 0.375
    // + 0.5 t15, which settles to 0.75.
    float const t15 = 0.5f * r58 + (0.25f * t14 - 0.5f * r57);
    s.store(p.f, t15);
    // 1.5 r29 - 1.125 t6 is 1.5 times the sixth spreading section's output, multiplied out. The
    // two products are rounded separately and t15 joins the first of them, so factoring out the
    // 1.5 would change bits.
    s.store(-1934, (t15 + 1.5f * r29) + (-1.125f * t6));
    return out;
}

// Programs 21 and 22: the heads of the loop and allpass lines, the allpass lines' length factors, the
// factor of loop A's first tap, and the fourteen output taps (T1 to T14), which differ between the two.
struct line {
    std::int32_t x;
    std::uint32_t n;
    lfo k;
};

struct large_warm_long {
    int program;
    // Heads of two separate four-line loops: the return of a4 goes to a1 and that of b4 to b1,
    // with no path from one loop into the other.
    std::int32_t a1, a2, a3, a4, b1, b2, b3, b4;
    line ap1, ap2, ap3, ap4, bp1, bp2, bp3, bp4;
    // Loop B has no such field, as its first tap uses 2082 in both programs.
    std::uint32_t a1_n;
    // The first seven taps make the right output and the last seven the left. Both sets draw on
    // both loops, and their order is the read order.
    std::array<line, 14> taps;
};

large_warm_long const program_21{
    21, -1124, -2864, -4958, -7230, -16318, 14364, 12398, 10192,
    {-9168, 1756, k0}, {-10928, 1424, k2}, {-12356, 1912, k0}, {-14272, 2042, k2},
    {8168, 1624, k0}, {6540, 1962, k2}, {4574, 1868, k0}, {2702, 1968, k2},
    1736,
    {{
        {-1124, 240, k0}, {-2864, 1268, not1}, {-4958, 1104, k0}, {-7230, 956, not3}, {-16318, 738, not3},
        {14364, 416, k2}, {12398, 1446, k2}, {-1124, 258, not1}, {-2864, 260, k0}, {-4958, 718, not3},
        {-7230, 554, k2}, {-16318, 726, k2}, {14364, 998, not3}, {10192, 1782, k2},
    }},
};

large_warm_long const program_22{
    22, -1124, -3534, -5628, -7900, -14570, 16112, 14146, 11940,
    {-9838, 1156, k0}, {-10998, 1424, k2}, {-12426, 1512, k0}, {-13942, 624, k2},
    {9916, 1224, k0}, {8688, 1562, k2}, {7122, 1268, k0}, {5850, 608, k2},
    2406,
    {{
        {-1124, 840, not1}, {-3534, 1268, not1}, {-5628, 1104, k0}, {-7900, 956, not3}, {-14570, 538, k2},
        {16112, 416, k2}, {14146, 1446, k2}, {-1124, 258, k0}, {-3534, 260, k0}, {-5628, 718, not3},
        {-7900, 554, k2}, {-14570, 726, not3}, {16112, 998, not3}, {11940, 1782, k2},
    }},
};

// The taps are read first, then five allpass sections spread the input into t7, which feeds both
// loops. A loop's new head word is stored after its last section, so the taps and the loop's first
// read see what earlier samples left.
output_pair<float> large_warm_long_steps(large_warm_long const& p, auto const& s, float in)
{
    auto const m = [&](line const& l) { return s.M(l.x, l.n, l.k); };
    s.store(0, in);
    // Fifteen places for fourteen taps, so that T[i] is tap i; T[0] stays unused.
    std::array<float, 15> T{};
    for (std::size_t i = 1; i <= 14; ++i)
        T[i] = m(p.taps[i - 1]);
    float p_ = s.D(0, 2), q = s.D(-6, 38);
    float const t1 = p_ * 0.5f + q * 0.75f;
    s.store(-6, -t1);
    p_ = s.D(-48, 90), q = s.D(-6, 38);
    float const t2 = (p_ - t1) * 0.75f + q;
    s.store(-48, -t2);
    p_ = s.M(-142, 168, k0), q = s.D(-48, 90);
    float const t3 = (p_ - t2) * 0.75f + q;
    s.store(-142, -t3);
    p_ = s.M(-314, 250, k2), q = s.M(-142, 168, k0);
    float const t4 = q + (p_ - t3) * 0.75f;
    s.store(-314, -t4);
    p_ = s.M(-568, 552, k0), q = s.M(-314, 250, k2);
    float const t5 = q + (p_ - t4) * 0.75f;
    s.store(-568, -t5);
    float const t6 = s.M(-568, 552, k0);
    // Output of the fifth section and the one signal both loops share. Five inversions and the 0.5
    // at the entry turn a constant 1 into -0.5.
    float const t7 = t6 - t5 * 0.75f;
    // Loop A.
    p_ = s.M(p.a1, p.a1_n, k2), q = m(p.ap1);
    float const t8 = q * 0.5f + p_ * 0.75f;
    s.store(p.ap1.x, -t8);
    p_ = m(p.ap1);
    s.store(p.a2, p_ - t8 * 0.5f);
    p_ = s.M(p.a2, 2090, k2), q = m(p.ap2);
    float const t9 = q * 0.5f + p_ * 0.75f;
    s.store(p.ap2.x, -t9);
    p_ = m(p.ap2);
    s.store(p.a3, p_ - t9 * 0.5f);
    p_ = s.M(p.a3, 2268, not1), q = s.M(p.a3, 2270, k2);
    float r = m(p.ap3);
    // A pair enters in the last two sections of the loop, with the same unity gain and inversion
    // for a constant as in programs 12 and 13. The bracket adds the pair first and the allpass
    // read last.
    float const t10 = r + (q + p_);
    s.store(p.ap3.x, -0.5f * t10);
    p_ = m(p.ap3);
    s.store(p.a4, p_ + t10 * -0.25f);
    p_ = s.M(p.a4, 1934, k0), q = s.M(p.a4, 1936, not1), r = m(p.ap4);
    float const t11 = r + (q + p_);
    s.store(p.ap4.x, -0.5f * t11);
    p_ = m(p.ap4);
    // The loop closes here. For a constant its sections pass -0.75, -0.75, -1 and -1, together
    // 0.5625, so an input of 1 settles this head to -0.5 / (1 - 0.5625), about -1.143.
    s.store(p.a1, (p_ + t11 * -0.25f) + t7);
    // Loop B.
    p_ = s.M(p.b1, 2082, k0), q = m(p.bp1);
    float const t12 = q * 0.5f + p_ * 0.75f;
    s.store(p.bp1.x, -t12);
    p_ = m(p.bp1);
    s.store(p.b2, p_ - t12 * 0.5f);
    p_ = s.M(p.b2, 1962, k0), q = m(p.bp2);
    float const t13 = q * 0.5f + p_ * 0.75f;
    s.store(p.bp2.x, -t13);
    p_ = m(p.bp2);
    s.store(p.b3, p_ - t13 * 0.5f);
    output_pair<float> out{};
    // Uses only taps read at the top of the sample, so its place in the middle of loop B has no
    // effect on the value.
    out.left = ((((((T[9] + T[8]) + T[10]) + T[11]) + T[12]) + T[13]) + T[14]) * 0.75f;
    p_ = s.M(p.b3, 2202, not3), q = s.M(p.b3, 2204, k0), r = m(p.bp3);
    float const t14 = r + (q + p_);
    s.store(p.bp3.x, -0.5f * t14);
    p_ = m(p.bp3);
    s.store(p.b4, p_ + t14 * -0.25f);
    p_ = s.M(p.b4, 2020, not3), q = s.M(p.b4, 2022, k0), r = m(p.bp4);
    float const t15 = r + (q + p_);
    s.store(p.bp4.x, -0.5f * t15);
    p_ = m(p.bp4);
    s.store(p.b1, (p_ + t15 * -0.25f) + t7);
    out.right = (((T[5] + T[6]) + T[7]) + ((T[3] + T[4]) + (T[2] + T[1]))) * 0.75f;
    return out;
}

// At size 40 % the loops' lines are short enough that 3000 device samples take the noise round them
// several times, so a fault in a feedback path shows as well as one in a first path; at 100 % every
// length factor counts to the word (one off by 2 moves its read by a word).
constexpr std::array<sized_run, 2> runs{{{40.0f, 3000}, {100.0f, 4096}}};

// Both programs run through one step function, so a failure of both points to the shared steps and
// a failure of one to its table or to the grouping chosen by number.
TEST(mv2_float_reverbs_reference, large_warm_12_and_13_run_bit_for_bit_as_their_steps)
{
    // Denormal results are flushed to zero for the whole test on this thread; a tiny tail kept on
    // one side and flushed on the other would already differ in its bits.
    juce::ScopedNoDenormals flushed;
    for (large_warm const* p : {&program_12, &program_13})
        expect_steps(p->program, runs,
                     [p](auto const& s, auto const&, float in) { return large_warm_steps(*p, s, in); });
}

TEST(mv2_float_reverbs_reference, large_warm_21_and_22_run_bit_for_bit_as_their_steps)
{
    juce::ScopedNoDenormals flushed;
    for (large_warm_long const* p : {&program_21, &program_22})
        expect_steps(p->program, runs,
                     [p](auto const& s, auto const&, float in) { return large_warm_long_steps(*p, s, in); });
}

} // namespace
