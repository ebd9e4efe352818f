#pragma once

// "32. Slow Gate 250 Msec" on float memory: the network of its 16-bit form (slow_gate_32.h) in single
// precision. The gate is the input word plus thirteen equal taps, summed strictly in bank order with the
// input word last; five sections of coefficient 5/8 and four of 1/2 diffuse it into a ring of four lines.
// Sections 2 to 5 take the word the section before them has just stored (its negated node) instead of
// their own second delayed read's partner, so they read it back from memory after that store.
//
// The sections' and the ring allpasses' reads go through the unit's tap instances, the output, pre-delay,
// gate and ring taps in place: 49 modulated reads per device sample. Nothing is limited.

#include "emulations/mv2/out_of_line_programs.h"
#include "emulations/mv2/reverb_steps.h"
#include "emulations/program_inline.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qelm::sarvek::mv2::slow_gate {

// The gate bank: ten taps of the pre-delay line, longest first, then three of the input line.
inline constexpr std::array<program_tap, 13> float_gate_bank{
    line_tap(-2000, 8846, lfo3_inv, false), line_tap(-2000, 7974, lfo2, false),
    line_tap(-2000, 6462, lfo1_inv, false), line_tap(-2000, 5778, lfo0, false),
    line_tap(-2000, 4442, lfo3_inv, false), line_tap(-2000, 3492, lfo2, false),
    line_tap(-2000, 2682, lfo1_inv, false), line_tap(-2000, 1846, lfo0, false),
    line_tap(-2000, 1046, lfo3_inv, false), line_tap(-2000, 218, lfo2, false),
    line_tap(0, 1752, lfo3_inv, false),     line_tap(0, 870, lfo2, false),
    line_tap(0, 470, lfo1_inv, false),
};

template <class Step, std::size_t... I>
[[nodiscard, QELM_PROGRAM_INLINE]] inline float float_gate_sum(Step const& s, std::index_sequence<I...>) noexcept
{
    std::array<float, sizeof...(I)> const g{s.template modulated<float_gate_bank[I]>()...};
    float sum = g[0];
    for (std::size_t i = 1; i < g.size(); ++i)
        sum += g[i];
    return sum;
}

// A section of coefficient 5/8 after the first: its line's read p, the previous section's second read q
// and the word that section stored, as t = (q + (w/2 + 5p/8)) - t'/8.
template <program_tap Line, program_tap Previous, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline float float_diffuser_section(Step const& s, float previous) noexcept
{
    float const p = s.template modulated<Line>();
    float const q = s.template modulated<Previous>();
    float const t = (q + (s.word(Previous.b) * 0.5f + p * 0.625f)) + previous * -0.125f;
    s.write(Line.b, -t);
    return t;
}

template <class Context>
[[QELM_PROGRAM_INLINE]] inline void float_slow_gate_32(float in, output_pair<float>& out, Context const& context) noexcept
{
    constexpr program_tap d1 = line_tap(-12004, 490, lfo0, true), d2 = line_tap(-12498, 378, lfo2, true),
                          d3 = line_tap(-12880, 378, lfo0, true), d4 = line_tap(-13262, 446, lfo2, true),
                          d5 = line_tap(-13712, 596, lfo0, true), d7 = line_tap(-14384, 138, lfo0, true),
                          d8 = line_tap(-14526, 208, lfo2, true), d9 = line_tap(-14738, 296, lfo0, true);
    constexpr std::int32_t d6 = -14312;
    constexpr std::int32_t ring_1 = -15038, ring_2 = 14456, ring_3 = 11850, ring_4 = 9290, feed_forward = 9806;
    constexpr program_tap allpass_1 = line_tap(15106, 646, lfo2, true), allpass_2 = line_tap(12432, 578, lfo0, true),
                          allpass_3 = line_tap(7144, 250, lfo3_inv, true);
    program_step<Context> const s{context};
    s.input(in);
    float const t1 = s.template modulated<line_tap(ring_1, 246, lfo0, false)>();
    float const t2 = s.template modulated<line_tap(ring_2, 722, lfo2, false)>();
    float const t3 = s.template modulated<line_tap(ring_3, 1010, lfo1_inv, false)>();
    float const t4 = s.template modulated<line_tap(ring_4, 1722, lfo3_inv, false)>();
    float const t5 = s.template modulated<line_tap(ring_1, 1252, lfo1_inv, false)>();
    float const t6 = s.template modulated<line_tap(ring_2, 1794, lfo3_inv, false)>();
    float const t7 = s.fixed(ring_3, 112);
    float const t8 = s.template modulated<line_tap(ring_4, 1512, lfo2, false)>();

    float const p = s.template modulated<line_tap(0, 2000, lfo1_inv, false)>();
    float const q = s.template modulated<line_tap(0, 1998, lfo0, false)>();
    s.write(-2000, (p + q) * 0.5f);

    float const t9 = float_gate_sum(s, std::make_index_sequence<float_gate_bank.size()>{}) + s.word(0);

    float const t10 = t9 * -0.25f + (s.template modulated<d1>() * 0.625f + t9 * -0.0625f);
    s.write(d1.b, -t10);
    float const t11 = float_diffuser_section<d2, d1>(s, t10);
    float const t12 = float_diffuser_section<d3, d2>(s, t11);
    float const t13 = float_diffuser_section<d4, d3>(s, t12);
    float const t14 = float_diffuser_section<d5, d4>(s, t13);

    float const d5_again = s.template modulated<d5>();
    float const t15 = s.fixed(d6, 68) * 0.5f + (d5_again - t14 * 0.625f);
    s.write(d6, -t15);
    float const d6_again = s.fixed(d6, 68);
    float const t16 = s.template modulated<d7>() * 0.5f + (d6_again - t15 * 0.5f);
    s.write(d7.b, -t16);
    float const d7_again = s.template modulated<d7>();
    float const t17 = s.template modulated<d8>() * 0.5f + (d7_again - t16 * 0.5f);
    s.write(d8.b, -t17);
    float const d8_again = s.template modulated<d8>();
    float const t18 = s.template modulated<d9>() * 0.5f + (d8_again - t17 * 0.5f);
    s.write(d9.b, -t18);
    float const t19 = s.template modulated<d9>() - t18 * 0.5f;

    float const r1 = s.template modulated<line_tap(ring_1, 2620, lfo2, false)>();
    float const t20 = s.template modulated<allpass_1>() + r1;
    s.write(allpass_1.b, -0.5f * t20);
    s.write(ring_2, s.template modulated<allpass_1>() + t20 * -0.25f);

    float const r2 = s.template modulated<line_tap(ring_2, 2020, lfo0, false)>();
    float const t21 = s.template modulated<allpass_2>() + r2;
    s.write(allpass_2.b, -0.5f * t21);
    s.write(ring_3, (t21 * 0.25f + t19) - s.template modulated<allpass_2>());

    float const t22 = s.template modulated<line_tap(ring_3, 2040, lfo2, false)>();
    s.write(feed_forward, -0.5f * t22);
    s.write(ring_4, s.template modulated<line_tap(feed_forward, 512, lfo2, false)>() - t22 * 0.25f);

    float const r4 = s.template modulated<line_tap(ring_4, 2142, lfo0, false)>();
    float const t23 = s.template modulated<allpass_3>() + r4;
    s.write(allpass_3.b, -0.5f * t23);
    s.write(ring_1, (t23 * 0.25f + t19) - s.template modulated<allpass_3>());

    out.left = (((t5 + t6) + t7) + t8) * 0.5f;
    out.right = ((t3 + t4) + (t1 + t2)) * 0.5f;
}

} // namespace qelm::sarvek::mv2::slow_gate

namespace qelm::sarvek {

template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_32(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float in) noexcept
{
    mv2::slow_gate::float_slow_gate_32(in, *out, *args);
}

// The plug-in's form, instantiated with the loops of its range in mv2/float_loops_17_to_33.cpp.
extern template void mv2_float_program_32(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;

} // namespace qelm::sarvek
