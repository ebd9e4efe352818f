#pragma once

// MFX's "53. REVERB REVERSE" and "54. REVERB REVERSE REGEN" on both engines, out of line. 53: 88 reads of the input line in five groups whose
// gains double from group to group with alternating sign (+1/32, -1/16, +1/8, -1/4, +1/2, the later reads
// the louder), summed with 3/32 of the left output into the reverse line at 22; two chains of three
// allpass sections, one per side, take half that line L(4) back, and each side adds the input itself
// through the long tap N 28000, read once per side, just after the swell ends.
//
// The 16-bit body truncates each term under its own divisor and limits only what it stores; the float
// body adds each group's reads in their listing order, then the weighted group sums left to right, so that
// the output is one defined function of the input.

#include "emulations/mfx/int16_stages.h"
#include "emulations/mfx/out_of_line_programs.h"
#include "emulations/program_inline.h"
#include "emulations/program_step.h"

#include <cstddef>
#include <cstdint>

namespace qelm::sarvek {

namespace mfx::reverse {

inline constexpr std::int32_t line = 22;
inline constexpr tap long_tap{28000, 0, 1, true};

// The multitap's five groups, in read order (not sorted by length: the gain goes with the place).
inline constexpr tap at_1_32[] = {
    {2130, 0, 1, true}, {2238, 0, 2, false}, {2466, 0, 3, true}, {2868, 0, 0, false},
    {3110, 0, 1, true}, {3484, 0, 2, false}, {3724, 0, 3, true}, {4092, 0, 0, false},
    {7138, 0, 3, true}, {4512, 0, 2, false}, {4886, 0, 3, true}, {6242, 0, 0, false},
    {5442, 0, 1, true},
};
inline constexpr tap at_1_16[] = {
    {5746, 0, 2, false}, {6072, 0, 3, true}, {5158, 0, 0, false}, {6534, 0, 1, true},
    {6902, 0, 2, false}, {4298, 0, 1, true}, {7450, 0, 0, false}, {7778, 0, 1, true},
    {8068, 0, 2, false}, {8304, 0, 3, true}, {8514, 0, 0, false}, {8984, 0, 1, true},
    {9112, 0, 2, false}, {9454, 0, 3, true}, {9698, 0, 0, false}, {12070, 0, 0, false},
    {10258, 0, 2, false}, {10470, 0, 3, true}, {12446, 0, 2, false}, {11068, 0, 1, true},
};
inline constexpr tap at_1_8[] = {
    {11518, 0, 2, false}, {11674, 0, 3, true}, {10068, 0, 1, true}, {12318, 0, 1, true},
    {10842, 0, 0, false}, {12892, 0, 3, true}, {13068, 0, 0, false}, {13564, 0, 1, true},
    {13718, 0, 2, false}, {14078, 0, 3, true}, {14252, 0, 0, false}, {14442, 0, 1, true},
    {17130, 0, 2, false}, {15068, 0, 3, true}, {15472, 0, 0, false}, {15782, 0, 1, true},
    {18430, 0, 3, true}, {16292, 0, 3, true}, {16556, 0, 0, false},
};
inline constexpr tap at_1_4[] = {
    {16894, 0, 1, true}, {14878, 0, 2, false}, {17400, 0, 3, true}, {17770, 0, 0, false},
    {18024, 0, 1, true}, {18342, 0, 2, false}, {16068, 0, 2, false}, {18898, 0, 0, false},
    {19026, 0, 1, true}, {19530, 0, 2, false}, {19734, 0, 3, true}, {20092, 0, 0, false},
    {20220, 0, 1, true}, {20570, 0, 2, false}, {24148, 0, 2, false}, {21156, 0, 0, false},
    {21468, 0, 1, true}, {23430, 0, 0, false}, {22046, 0, 3, true}, {22370, 0, 0, false},
};
inline constexpr tap at_1_2[] = {
    {22508, 0, 1, true}, {22958, 0, 2, false}, {23092, 0, 3, true}, {21630, 0, 2, false},
    {23694, 0, 1, true}, {20856, 0, 3, true}, {24224, 0, 3, true}, {24558, 0, 0, false},
    {24830, 0, 1, true}, {25032, 0, 2, false}, {25492, 0, 3, true}, {25630, 0, 0, false},
    {26092, 0, 1, true}, {26434, 0, 2, false}, {26756, 0, 3, true}, {27068, 0, 0, false},
};

inline constexpr std::int32_t regen_line = 32762;
inline constexpr tap regen_long_tap{24000, regen_line, 2, false};
inline constexpr tap regen_loop{28168, regen_line, 0, false};
// The multitap on the regeneration line: the first 78 reads of 53's, the 67th on output 3 inverted.
inline constexpr tap regen_taps[78] = {
    {2130, regen_line, 1, true}, {2238, regen_line, 2, false}, {2466, regen_line, 3, true},
    {2868, regen_line, 0, false}, {3110, regen_line, 1, true}, {3484, regen_line, 2, false},
    {3724, regen_line, 3, true}, {4092, regen_line, 0, false}, {7138, regen_line, 3, true},
    {4512, regen_line, 2, false}, {4886, regen_line, 3, true}, {6242, regen_line, 0, false},
    {5442, regen_line, 1, true}, {5746, regen_line, 2, false}, {6072, regen_line, 3, true},
    {5158, regen_line, 0, false}, {6534, regen_line, 1, true}, {6902, regen_line, 2, false},
    {4298, regen_line, 1, true}, {7450, regen_line, 0, false}, {7778, regen_line, 1, true},
    {8068, regen_line, 2, false}, {8304, regen_line, 3, true}, {8514, regen_line, 0, false},
    {8984, regen_line, 1, true}, {9112, regen_line, 2, false}, {9454, regen_line, 3, true},
    {9698, regen_line, 0, false}, {12070, regen_line, 0, false}, {10258, regen_line, 2, false},
    {10470, regen_line, 3, true}, {12446, regen_line, 2, false}, {11068, regen_line, 1, true},
    {11518, regen_line, 2, false}, {11674, regen_line, 3, true}, {10068, regen_line, 1, true},
    {12318, regen_line, 1, true}, {10842, regen_line, 0, false}, {12892, regen_line, 3, true},
    {13068, regen_line, 0, false}, {13564, regen_line, 1, true}, {13718, regen_line, 2, false},
    {14078, regen_line, 3, true}, {14252, regen_line, 0, false}, {14442, regen_line, 1, true},
    {17130, regen_line, 2, false}, {15068, regen_line, 3, true}, {15472, regen_line, 0, false},
    {15782, regen_line, 1, true}, {18430, regen_line, 3, true}, {16292, regen_line, 3, true},
    {16556, regen_line, 0, false}, {16894, regen_line, 1, true}, {14878, regen_line, 2, false},
    {17400, regen_line, 3, true}, {17770, regen_line, 0, false}, {18024, regen_line, 1, true},
    {18342, regen_line, 2, false}, {16068, regen_line, 2, false}, {18898, regen_line, 0, false},
    {19026, regen_line, 1, true}, {19530, regen_line, 2, false}, {19734, regen_line, 3, true},
    {20092, regen_line, 0, false}, {20220, regen_line, 1, true}, {20570, regen_line, 2, false},
    {24148, regen_line, 3, true}, {21156, regen_line, 0, false}, {21468, regen_line, 1, true},
    {23430, regen_line, 0, false}, {22046, regen_line, 3, true}, {22370, regen_line, 0, false},
    {22508, regen_line, 1, true}, {22958, regen_line, 2, false}, {23092, regen_line, 3, true},
    {21630, regen_line, 2, false}, {23694, regen_line, 1, true}, {20856, regen_line, 3, true},
};

// The two chains: a plain section, then two modulated ones; right first.
struct chain {
    std::int32_t plain_base;
    std::uint32_t plain_n;
    tap second, third;
};
inline constexpr chain right{4596, 42, {306, 4550, 1, true}, {546, 4240, 3, true}};
inline constexpr chain left{3690, 64, {350, 3622, 3, true}, {466, 3268, 1, true}};
// 54's chains lie six words lower.
inline constexpr chain regen_right{4590, 42, {306, 4544, 1, true}, {546, 4234, 3, true}};
inline constexpr chain regen_left{3684, 64, {350, 3616, 3, true}, {466, 3262, 1, true}};

// One chain held open at its end: the third section's second read, the value its sum leaves (on 16 bits
// the stored word's unlimited value w, on floats the sum t stored negated), and the long tap, read just
// after, so that each program adds them in its own way.
template <class Value>
struct side {
    Value last;
    Value value;
    Value long_read;
};

template <class Step>
[[QELM_PROGRAM_INLINE]] inline side<std::int32_t> int16_side(Step const& s, chain const& c, tap const& long_read) noexcept
{
    using int16::half;
    std::int32_t const v1 = half(s.fixed(line, 4)) + half(s.fixed(c.plain_base, c.plain_n));
    s.write(c.plain_base, -v1);
    std::int32_t const w2 = half(v1) - s.fixed(c.plain_base, c.plain_n) - half(s.modulated(c.second));
    s.write(c.second.b, w2);
    std::int32_t const d2 = s.modulated(c.second);
    std::int32_t const w3 = -d2 - half(s.modulated(c.third)) - half(w2);
    s.write(c.third.b, w3);
    std::int32_t const last = s.modulated(c.third);
    return {last, w3, s.modulated(long_read)};
}

template <class Step>
[[QELM_PROGRAM_INLINE]] inline side<float> float_side(Step const& s, chain const& c, tap const& long_read) noexcept
{
    float const a = s.fixed(c.plain_base, c.plain_n);
    float const b = s.fixed(line, 4);
    s.write(c.plain_base, -0.5f * (a + b));
    float const y1 = s.fixed(c.plain_base, c.plain_n) - 0.25f * (a + b);
    float const t2 = 0.5f * s.modulated(c.second) + y1;
    s.write(c.second.b, -t2);
    float const m2 = s.modulated(c.second);
    float const t3 = (0.5f * s.modulated(c.third) + m2) - 0.5f * t2;
    s.write(c.third.b, -t3);
    float const last = s.modulated(c.third);
    return {last, t3, s.modulated(long_read)};
}

template <class Step, std::size_t N>
[[QELM_PROGRAM_INLINE]] inline float float_group(Step const& s, tap const (&taps)[N]) noexcept
{
    float sum = s.modulated(taps[0]);
    for (std::size_t i = 1; i < N; ++i)
        sum += s.modulated(taps[i]);
    return sum;
}

} // namespace mfx::reverse

template <class Context>
[[gnu::noinline]] void mfx_int16_program_53(std::int32_t in, output_pair<std::int32_t>* out, Context const& context) noexcept
{
    using namespace mfx::reverse;
    using mfx::int16::gain;
    program_step const s{context};
    s.input(in);
    using mfx::int16::half;
    auto const r = int16_side(s, right, long_tap);
    out->right = r.last + r.long_read + half(r.value);
    auto const l = int16_side(s, left, long_tap);
    out->left = l.last + l.long_read + half(l.value);
    std::int32_t sum = 0;
    for (tap const& t : at_1_32)
        sum += s.modulated(t) / 32;
    for (tap const& t : at_1_16)
        sum -= s.modulated(t) / 16;
    for (tap const& t : at_1_8)
        sum += s.modulated(t) / 8;
    for (tap const& t : at_1_4)
        sum -= s.modulated(t) / 4;
    for (tap const& t : at_1_2)
        sum += s.modulated(t) / 2;
    s.write(line, sum + gain<3, 32>(out->left));
}

template <class Context>
[[gnu::noinline]] void mfx_float_program_53(float in, output_pair<float>* out, Context const& context) noexcept
{
    using namespace mfx::reverse;
    program_step const s{context};
    s.input(in);
    auto const r = float_side(s, right, long_tap);
    out->right = (r.long_read + r.last) - 0.5f * r.value;
    auto const l = float_side(s, left, long_tap);
    out->left = (l.long_read + l.last) - 0.5f * l.value;
    float const g1 = float_group(s, at_1_32);
    float const g2 = float_group(s, at_1_16);
    float const g3 = float_group(s, at_1_8);
    float const g4 = float_group(s, at_1_4);
    float const g5 = float_group(s, at_1_2);
    s.write(line, ((((0.03125f * g1 - 0.0625f * g2) + 0.125f * g3) - 0.25f * g4) + 0.5f * g5) + 0.09375f * out->left);
}

// "54. REVERB REVERSE REGEN": 53's network on a regeneration line that takes the input L(2) back plus half
// of itself L(28168) back; six gain steps from -1/64, the long tap N 24000 at half, -3/64 of L returned.
template <class Context>
[[gnu::noinline]] void mfx_int16_program_54(std::int32_t in, output_pair<std::int32_t>* out, Context const& context) noexcept
{
    using namespace mfx::reverse;
    using mfx::int16::half;
    program_step const s{context};
    s.input(in);
    auto const r = int16_side(s, regen_right, regen_long_tap);
    out->right = r.last + half(r.long_read) + half(r.value);
    auto const l = int16_side(s, regen_left, regen_long_tap);
    out->left = l.last + half(l.long_read) + half(l.value);
    // Each tap under its own divisor; the steps' sizes 13, 10, 10, 19, 20 and 6.
    std::int32_t sum = -(3 * out->left) / 64;
    std::size_t i = 0;
    for (; i < 13; ++i)
        sum -= s.modulated(regen_taps[i]) / 64;
    for (; i < 23; ++i)
        sum += s.modulated(regen_taps[i]) / 32;
    for (; i < 33; ++i)
        sum -= s.modulated(regen_taps[i]) / 16;
    for (; i < 52; ++i)
        sum += s.modulated(regen_taps[i]) / 8;
    for (; i < 72; ++i)
        sum -= s.modulated(regen_taps[i]) / 4;
    for (; i < 78; ++i)
        sum += half(s.modulated(regen_taps[i]));
    s.write(line, sum);
    std::int32_t const loop = s.modulated(regen_loop);
    s.write(regen_line, s.fixed(0, 2) + half(loop));
}

namespace mfx::reverse {

// A block of reads summed left to right, and the four-read block summed as (a + b) + (c + d).
[[nodiscard]] inline float block(float const* t, std::size_t count) noexcept
{
    float sum = t[0];
    for (std::size_t i = 1; i < count; ++i)
        sum += t[i];
    return sum;
}

[[nodiscard]] inline float pairs(float const* t) noexcept
{
    return (t[0] + t[1]) + (t[2] + t[3]);
}

// A group: its four-read block first, then blocks of the given sizes, the block sums added left to right.
template <std::size_t... Sizes>
[[nodiscard]] inline float group(float const* t) noexcept
{
    float sum = pairs(t);
    t += 4;
    ((sum += block(t, Sizes), t += Sizes), ...);
    return sum;
}

} // namespace mfx::reverse

template <class Context>
[[gnu::noinline]] void mfx_float_program_54(float in, output_pair<float>* out, Context const& context) noexcept
{
    using namespace mfx::reverse;
    program_step const s{context};
    s.input(in);
    auto const r = float_side(s, regen_right, regen_long_tap);
    auto const l = float_side(s, regen_left, regen_long_tap);
    out->left = (l.last - 0.5f * l.value) + 0.5f * l.long_read;
    out->right = r.last + 0.5f * (r.long_read - r.value);
    float t[78];
    for (std::size_t i = 0; i < 78; ++i)
        t[i] = s.modulated(regen_taps[i]);
    float const g1 = group<3, 4, 2>(t);
    float const g2 = group<3, 3>(t + 13);
    float const g3 = group<3, 3>(t + 23);
    float const g4 = group<3, 4, 5, 3>(t + 33);
    float const g5 = group<3, 4, 5, 4>(t + 52);
    float const g6 = group<2>(t + 72);
    s.write(line, (0.5f * g6 + ((((0.03125f * g2 - 0.015625f * g1) - 0.0625f * g3) + 0.125f * g4) - 0.25f * g5)) -
                      0.046875f * out->left);
    float const loop = s.modulated(regen_loop);
    s.write(regen_line, 0.5f * loop + s.fixed(0, 2));
}

} // namespace qelm::sarvek
