#pragma once

// MFX's out-of-line reverbs "48. REVERB SHORT GATE" and "51. REVERB MEDIUM PAN" on both engines.
//
// 48: a fixed window of 32 reads (six of the input, 26 of a low-passed copy of it on the diffuse line at
// 30766) summed at half into the gate cell at 22; behind it 32 residue reads in four groups of eight at
// -1/16, +1/8, -1/4 and +1/2 (longest first) into the cell at 2786, a quarter of whose old word the gate
// cell then loses. Both sides read the gate cell L(4) back through a plain and two modulated allpass
// sections. The gate is the tap pattern alone: nothing compares a level.
//
// 51: the input at 81/32 through six allpass sections into a three-line loop (15/16 in front of the second
// allpass, the third a half-input section taken at 3/4 into a one-pole at 126); two banks of 20 reads
// weighted so the left side carries the reverberation while it builds and the right side later, stored at
// 12 and 8 and read back L(2) later.
//
// The 16-bit bodies truncate every term on its own and limit only what they store, going on with the
// unlimited values; the float bodies add in the groupings of their networks, left to right where none is
// given, so that each output is one defined function of its input.

#include "emulations/mfx/float_shapes.h"
#include "emulations/mfx/int16_stages.h"
#include "emulations/mfx/out_of_line_programs.h"
#include "emulations/program_inline.h"
#include "emulations/program_step.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace qelm::sarvek {

namespace mfx::gate {

inline constexpr std::int32_t cell = 22;
inline constexpr std::int32_t residue_cell = 2786;
inline constexpr std::int32_t lowpass_cell = 2780;
inline constexpr std::int32_t diffuse = 30766;

// The window's reads of the input line, then (after the fixed read of the diffuse line at N 128) of the
// diffuse line.
inline constexpr tap window_input[] = {
    {326, 0, 1, true}, {466, 0, 2, false}, {824, 0, 3, true}, {1068, 0, 0, false}, {1522, 0, 1, true}, {1750, 0, 2, false},
};
inline constexpr std::uint32_t window_fixed = 128;
inline constexpr tap window_diffuse[] = {
    {236, diffuse, 0, false},  {464, diffuse, 1, true},   {866, diffuse, 2, false},  {1108, diffuse, 3, true},
    {1482, diffuse, 0, false}, {1722, diffuse, 1, true},  {2090, diffuse, 2, false}, {2296, diffuse, 3, true},
    {2510, diffuse, 0, false}, {2884, diffuse, 1, true},  {3156, diffuse, 2, false}, {3440, diffuse, 3, true},
    {3744, diffuse, 0, false}, {4070, diffuse, 1, true},  {4240, diffuse, 2, false}, {4532, diffuse, 3, true},
    {4900, diffuse, 0, false}, {5136, diffuse, 1, true},  {5448, diffuse, 2, false}, {5776, diffuse, 3, true},
    {6066, diffuse, 0, false}, {6302, diffuse, 1, true},  {6512, diffuse, 2, false}, {6982, diffuse, 3, true},
    {7110, diffuse, 0, false},
};

// The residue in four groups of eight, longest first: -1/16, +1/8, -1/4, +1/2.
inline constexpr tap residue[4][8] = {
    {{16188, diffuse, 0, false}, {15696, diffuse, 3, true}, {15584, diffuse, 2, false}, {15028, diffuse, 1, true},
     {14922, diffuse, 0, false}, {14756, diffuse, 3, true}, {14276, diffuse, 2, false}, {14182, diffuse, 1, true}},
    {{13728, diffuse, 0, false}, {13452, diffuse, 3, true}, {13312, diffuse, 2, false}, {12836, diffuse, 1, true},
     {12726, diffuse, 0, false}, {12306, diffuse, 3, true}, {12034, diffuse, 2, false}, {11932, diffuse, 1, true}},
    {{11454, diffuse, 0, false}, {11312, diffuse, 3, true}, {10988, diffuse, 2, false}, {10636, diffuse, 1, true},
     {10520, diffuse, 0, false}, {10036, diffuse, 3, true}, {9914, diffuse, 2, false}, {9466, diffuse, 1, true}},
    {{9252, diffuse, 0, false}, {9100, diffuse, 3, true}, {8676, diffuse, 2, false}, {8418, diffuse, 1, true},
     {8090, diffuse, 0, false}, {7840, diffuse, 3, true}, {7598, diffuse, 2, false}, {7236, diffuse, 1, true}},
};

inline constexpr tap predelay{2000, 0, 3, true};

// The output chains: a plain section, then two modulated ones.
struct chain {
    std::int32_t plain_base;
    std::uint32_t plain_n;
    tap second, third;
};
inline constexpr chain right{4596, 42, {306, 4550, 3, true}, {546, 4240, 1, true}};
inline constexpr chain left{3690, 64, {362, 3622, 1, true}, {466, 3256, 3, true}};

template <class Step>
[[QELM_PROGRAM_INLINE]] inline std::int32_t int16_chain(Step const& s, chain const& c) noexcept
{
    std::int32_t y = int16::allpass(s, int16::half(s.fixed(cell, 4)), c.plain_base, c.plain_n).out;
    y = int16::allpass(s, y, c.second).out;
    return int16::allpass(s, y, c.third).out;
}

// The float chain with the first section's halving folded into its sum and each later section's result
// folded into the next sum.
template <class Step>
[[QELM_PROGRAM_INLINE]] inline float float_chain(Step const& s, chain const& c) noexcept
{
    float const t1 = s.fixed(c.plain_base, c.plain_n);
    float const s1 = t1 + s.fixed(cell, 4);
    s.write(c.plain_base, s1 * -0.5f);
    float const t2 = s.fixed(c.plain_base, c.plain_n);
    float const a1 = s.modulated(c.second) * 0.5f + (t2 - s1 * 0.25f);
    s.write(c.second.b, -a1);
    float const t4 = s.modulated(c.second);
    float const a2 = (s.modulated(c.third) * 0.5f + t4) + a1 * -0.5f;
    s.write(c.third.b, -a2);
    return s.modulated(c.third) - a2 * 0.5f;
}

} // namespace mfx::gate

template <class Context>
[[gnu::noinline]] void mfx_int16_program_48(std::int32_t in, output_pair<std::int32_t>* out, Context const& context) noexcept
{
    using namespace mfx::gate;
    using mfx::int16::half;
    using value = std::int32_t;
    program_step const s{context};
    s.input(in);
    out->right = int16_chain(s, right);
    out->left = int16_chain(s, left);
    value window = 0;
    for (tap const& t : window_input)
        window += half(s.modulated(t));
    window += half(s.fixed(diffuse, window_fixed));
    for (tap const& t : window_diffuse)
        window += half(s.modulated(t));
    s.write(cell, window);
    value sum = 0;
    for (tap const& t : residue[0])
        sum += mfx::int16::gain<-1, 16>(s.modulated(t));
    for (tap const& t : residue[1])
        sum += mfx::int16::gain<1, 8>(s.modulated(t));
    for (tap const& t : residue[2])
        sum += mfx::int16::gain<-1, 4>(s.modulated(t));
    for (tap const& t : residue[3])
        sum += half(s.modulated(t));
    s.write(residue_cell, sum + half(s.fixed(residue_cell, 2)));
    // The gate cell goes on from its stored (limited) word.
    s.write(cell, s.word(cell) - s.fixed(residue_cell, 2) / 4);
    s.write(lowpass_cell, half(s.modulated(predelay)) + half(s.fixed(lowpass_cell, 2)));
    s.write(diffuse, s.fixed(lowpass_cell, 2));
}

template <class Context>
[[gnu::noinline]] void mfx_float_program_48(float in, output_pair<float>* out, Context const& context) noexcept
{
    using namespace mfx::gate;
    program_step const s{context};
    s.input(in);
    out->right = float_chain(s, right);
    out->left = float_chain(s, left);
    float window = s.modulated(window_input[0]);
    for (std::size_t i = 1; i < std::size(window_input); ++i)
        window += s.modulated(window_input[i]);
    window += s.fixed(diffuse, window_fixed);
    for (tap const& t : window_diffuse)
        window += s.modulated(t);
    s.write(cell, window * 0.5f);
    float f[4][8];
    for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 8; ++i)
            f[g][i] = s.modulated(residue[g][i]);
    float g0 = f[0][0];
    for (int i = 1; i < 8; ++i)
        g0 += f[0][i];
    // Groups 1 to 3 add as (((5 + 6) + 7) + ((3 + 4) + (1 + 2))) + 8 of their own eight, the last with the
    // residue cell's old word.
    auto const group = [](float const (&x)[8]) { return ((x[4] + x[5]) + x[6]) + ((x[2] + x[3]) + (x[0] + x[1])); };
    float const g1 = group(f[1]) + f[1][7];
    float const g2 = group(f[2]) + f[2][7];
    float const g3 = (group(f[3]) + f[3][7]) + s.fixed(residue_cell, 2);
    s.write(residue_cell, ((g1 * 0.125f + g2 * -0.25f) + g3 * 0.5f) + g0 * -0.0625f);
    s.write(cell, s.word(cell) + s.fixed(residue_cell, 2) * -0.25f);
    float const lp = s.modulated(predelay);
    s.write(lowpass_cell, (lp + s.fixed(lowpass_cell, 2)) * 0.5f);
    s.write(diffuse, s.fixed(lowpass_cell, 2));
}

namespace mfx::pan {

inline constexpr std::int32_t line_a = 25282;
inline constexpr std::int32_t line_b = 18042;
inline constexpr std::int32_t line_c = 9072;
inline constexpr std::int32_t damping = 126;
inline constexpr std::int32_t right_sum = 8;
inline constexpr std::int32_t left_sum = 12;

// The right bank in its read order: four at -3/64, eleven at +3/32 (the third a fixed read of line A at
// N 42), five at -3/16.
inline constexpr tap right_early[] = {{2130, line_a, 2, false}, {2466, line_a, 0, false}, {3110, line_a, 2, false}, {538, line_b, 1, true}};
inline constexpr tap right_middle_before[] = {{4006, line_c, 2, false}, {3782, line_b, 2, false}};
inline constexpr std::uint32_t right_fixed = 42;
inline constexpr tap right_middle_after[] = {{1064, line_b, 3, true}, {1744, line_b, 1, true}, {2214, line_b, 0, false},
                                             {2828, line_b, 2, false}, {3230, line_b, 0, false}, {3828, line_b, 3, true},
                                             {346, line_c, 0, false},  {920, line_c, 2, false}};
inline constexpr tap right_late[] = {{1560, line_c, 1, true}, {2132, line_c, 3, true}, {2688, line_c, 1, true}, {3320, line_c, 3, true}, {3882, line_c, 1, true}};

// The left bank: four at +1/16, eleven at -1/8 (the seventh a fixed read of line C at N 82), five at +1/4.
inline constexpr tap left_late[] = {{4010, line_c, 3, true}, {3524, line_c, 0, false}, {2816, line_c, 2, false}, {2220, line_c, 0, false}};
inline constexpr tap left_middle_before[] = {{1342, line_c, 0, false}, {1780, line_b, 2, false}, {2020, line_a, 1, true},
                                             {1814, line_c, 2, false}, {1190, line_c, 3, true}, {684, line_c, 1, true}};
inline constexpr std::uint32_t left_fixed = 82;
inline constexpr tap left_middle_after[] = {{3602, line_b, 1, true}, {3018, line_b, 3, true}, {2458, line_b, 1, true}, {1872, line_b, 3, true}};
inline constexpr tap left_early[] = {{1274, line_b, 0, false}, {828, line_b, 2, false}, {210, line_b, 0, false}, {2868, line_a, 1, true}, {2238, line_a, 3, true}};

inline constexpr tap diffuser[] = {{642, 32762, 3, true}, {862, 32116, 1, true}, {1936, 31250, 3, true},
                                   {3240, 29310, 1, true}, {468, 26066, 3, true}, {308, 25594, 1, true}};
inline constexpr tap head_read{3248, line_a, 3, true};
inline constexpr tap first{3984, 22030, 2, false};
inline constexpr tap second_read{4220, line_b, 0, false};
inline constexpr tap second{4742, 13818, 2, false};
inline constexpr tap third_read{4314, line_c, 0, false};
inline constexpr tap third{4624, 4754, 1, true};

} // namespace mfx::pan

template <class Context>
[[gnu::noinline]] void mfx_int16_program_51(std::int32_t in, output_pair<std::int32_t>* out, Context const& context) noexcept
{
    using namespace mfx::pan;
    using mfx::int16::gain;
    using mfx::int16::half;
    using value = std::int32_t;
    program_step const s{context};
    s.input(in);
    value r = 0;
    for (tap const& t : right_early)
        r += gain<-3, 64>(s.modulated(t));
    for (tap const& t : right_middle_before)
        r += gain<3, 32>(s.modulated(t));
    r += gain<3, 32>(s.fixed(line_a, right_fixed));
    for (tap const& t : right_middle_after)
        r += gain<3, 32>(s.modulated(t));
    for (tap const& t : right_late)
        r += gain<-3, 16>(s.modulated(t));
    s.write(right_sum, r);
    value l = 0;
    for (tap const& t : left_late)
        l += gain<1, 16>(s.modulated(t));
    for (tap const& t : left_middle_before)
        l += gain<-1, 8>(s.modulated(t));
    l += gain<-1, 8>(s.fixed(line_c, left_fixed));
    for (tap const& t : left_middle_after)
        l += gain<-1, 8>(s.modulated(t));
    for (tap const& t : left_early)
        l += gain<1, 4>(s.modulated(t));
    s.write(left_sum, l);
    // 81/32, not 5/2: the product before the quotient.
    value u = gain<81, 32>(s.fixed(0, 2));
    for (tap const& t : diffuser)
        u = mfx::int16::allpass(s, u, t).out;
    s.write(line_b, mfx::int16::allpass(s, s.modulated(head_read), first).out);
    s.write(line_c, mfx::int16::allpass(s, gain<15, 16>(s.modulated(second_read)), second).out);
    out->left = s.fixed(left_sum, 2);
    // The half-input section taken at 3/4 from its unlimited sum, into the one-pole.
    value const i9 = s.modulated(third_read);
    value const v = half(i9) + half(s.modulated(third));
    s.write(third.b, -v);
    value const d = s.modulated(third);
    s.write(damping, s.fixed(damping, 2) / 4 + half((-3 * v) / 4 + half(3 * d)));
    out->right = s.fixed(right_sum, 2);
    s.write(line_a, u + s.word(damping));
}

template <class Context>
[[gnu::noinline]] void mfx_float_program_51(float in, output_pair<float>* out, Context const& context) noexcept
{
    using namespace mfx::pan;
    program_step const s{context};
    s.input(in);
    float a[20];
    {
        int i = 0;
        for (tap const& t : right_early)
            a[i++] = s.modulated(t);
        for (tap const& t : right_middle_before)
            a[i++] = s.modulated(t);
        a[i++] = s.fixed(line_a, right_fixed);
        for (tap const& t : right_middle_after)
            a[i++] = s.modulated(t);
        for (tap const& t : right_late)
            a[i++] = s.modulated(t);
    }
    // a1 to a20 are a[0] to a[19].
    float const right_late_sum = ((a[17] + a[18]) + (a[16] + a[15])) + a[19];
    float middle = a[5] + a[4];
    for (int i : {7, 8, 9, 10, 11, 12, 14})
        middle += a[i];
    float const right_middle_sum = (a[6] + a[13]) + middle;
    float const right_early_sum = ((a[1] + a[0]) + a[2]) + a[3];
    s.write(right_sum, right_late_sum * -0.1875f + (right_middle_sum * 0.09375f - right_early_sum * 0.046875f));
    float b[20];
    {
        int i = 0;
        for (tap const& t : left_late)
            b[i++] = s.modulated(t);
        for (tap const& t : left_middle_before)
            b[i++] = s.modulated(t);
        b[i++] = s.fixed(line_c, left_fixed);
        for (tap const& t : left_middle_after)
            b[i++] = s.modulated(t);
        for (tap const& t : left_early)
            b[i++] = s.modulated(t);
    }
    // b1 to b20 are b[0] to b[19].
    float const left_early_sum = ((b[17] + b[18]) + (b[16] + b[15])) + b[19];
    float const left_middle_sum =
        (((((b[8] + b[9]) + ((b[6] + b[7]) + (b[5] + b[4]))) + b[11]) + b[12]) + b[13] + b[14]) + b[10];
    float const left_late_sum = ((b[1] + b[0]) + b[2]) + b[3];
    s.write(left_sum, left_early_sum * 0.25f + (left_middle_sum * -0.125f + left_late_sum * 0.0625f));
    float u = s.fixed(0, 2) * 2.53125f;
    for (tap const& t : diffuser)
        u = mfx::floating::allpass(s, u, t);
    s.write(line_b, mfx::floating::allpass(s, s.modulated(head_read), first));
    float const i8 = s.modulated(second_read);
    float const w8 = s.modulated(second) * 0.5f + i8 * 0.9375f;
    s.write(second.b, -w8);
    out->left = s.fixed(left_sum, 2);
    s.write(line_c, s.modulated(second) - w8 * 0.5f);
    float const i9 = s.modulated(third_read);
    float const g = s.modulated(third) + i9;
    s.write(third.b, g * -0.5f);
    float const q9 = s.modulated(third);
    float const y = (q9 * 1.5f - g * 0.375f) * 0.5f + s.fixed(damping, 2) * 0.25f;
    s.write(damping, y);
    out->right = s.fixed(right_sum, 2);
    s.write(line_a, u + s.word(damping));
}

} // namespace qelm::sarvek
