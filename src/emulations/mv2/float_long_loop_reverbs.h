#pragma once

// "12. Large Warm 1.0 Sec" and "13. Large Warm 1.1 Sec" on float memory: the network of their 16-bit
// forms (long_loop_reverbs.h), read through the same tables, in single precision. Where the 16-bit form
// folds each diffuser stage's output into the next stage's write, the float form keeps each stage's node
// t and forms the next as 3/4 of (d - t) plus the earlier stage's delayed word. Every product is one
// multiplication by its constant and every sum keeps the unit's grouping: the float engine rounds where
// the unit rounds, so a reordered sum is a different program, if only in the last bits of the tail.
//
// Nothing is limited: stores keep their floats, the outputs leave for the runner's block end as they are.

#include "emulations/mv2/long_loop_reverbs.h"
#include "emulations/program_inline.h"

namespace qelm::sarvek::mv2::loop_reverbs {

template <output_tap R, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline float float_read(Step const& s) noexcept
{
    if constexpr (R.plain)
        return s.fixed(R.t.b, R.t.n);
    else
        return s.template modulated<R.t>();
}

// ((((a4 + a5) + ((a2 + a1) + a3)) + a6) + a7) + a8, times 3/4, over one output's eight taps read in
// order; `late_first` puts the first tap after the second and third, as program 13's left side sums it.
template <std::array<output_tap, 8> const& Taps, bool LateFirst, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline float float_output(Step const& s) noexcept
{
    float const a1 = float_read<Taps[0]>(s);
    float const a2 = float_read<Taps[1]>(s);
    float const a3 = float_read<Taps[2]>(s);
    float const a4 = float_read<Taps[3]>(s);
    float const a5 = float_read<Taps[4]>(s);
    float const a6 = float_read<Taps[5]>(s);
    float const a7 = float_read<Taps[6]>(s);
    float const a8 = float_read<Taps[7]>(s);
    float const head = LateFirst ? (a2 + a3) + a1 : (a2 + a1) + a3;
    return (((((a4 + a5) + head) + a6) + a7) + a8) * 0.75f;
}

// A section on floats: its node t from the loop line's read(s) and its allpass line's read, its line
// stored -t (the two halved kinds store -t/2 of the plain sum), and the allpass's second read handed on.
struct float_section_sums {
    float t;
    float d_again;
};

template <long_loop_section S, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline float_section_sums float_long_loop_allpass(Step const& s) noexcept
{
    float const a = s.template modulated<S.a>();
    float t = 0.0f;
    if constexpr (S.input == section_input::halves_negated) {
        float const b = s.template modulated<S.b>();
        float const d = s.template modulated<S.allpass>();
        t = d + (b + a);
        s.write(S.allpass.b, -0.5f * t);
    } else if constexpr (S.input == section_input::half_negated) {
        float const d = s.template modulated<S.allpass>();
        t = d + a;
        s.write(S.allpass.b, -0.5f * t);
    } else if constexpr (S.input == section_input::three_eighths) {
        float const b = s.template modulated<S.b>();
        float const d = s.template modulated<S.allpass>();
        t = 0.5f * d + (-0.375f * (b + a));
        s.write(S.allpass.b, -t);
    } else {
        float const d = s.template modulated<S.allpass>();
        t = 0.5f * d + 0.75f * a;
        s.write(S.allpass.b, -t);
    }
    return {t, s.template modulated<S.allpass>()};
}

// Sections 1 to 7 into the next loop line: the halved kinds hand on d' - t/4, the others d' - t/2.
template <long_loop_section S, class Step>
[[QELM_PROGRAM_INLINE]] inline void float_long_loop_section_pass(Step const& s) noexcept
{
    float_section_sums const r = float_long_loop_allpass<S>(s);
    if constexpr (S.input == section_input::halves_negated || S.input == section_input::half_negated)
        s.write(S.next, r.d_again + (-0.25f * r.t));
    else
        s.write(S.next, r.d_again - 0.5f * r.t);
}

template <long_loop_layout const& Layout, bool LeftLateFirst, class Context>
[[QELM_PROGRAM_INLINE]] inline void float_long_loop_reverb(float in, output_pair<float>& out,
                                                           Context const& context) noexcept
{
    constexpr program_tap predelay = member(0, 902, lfo1_inv);
    constexpr std::int32_t loop_line_1 = -1934;
    constexpr program_tap stage4 = Layout.diffuser[0], stage5 = Layout.diffuser[1], stage6 = Layout.diffuser[2];
    program_step<Context> const s{context};
    s.input(in);
    out.right = float_output<Layout.out1, false>(s);
    out.left = float_output<Layout.out0, LeftLateFirst>(s);

    float const d1 = s.fixed(-906, 14);
    float const x = s.template modulated<predelay>();
    float const t1 = 0.5f * x + 0.75f * d1;
    s.write(-906, -t1);
    float const d2 = s.fixed(-924, 30);
    float const t2 = 0.75f * (d2 - t1) + s.fixed(-906, 14);
    s.write(-924, -t2);
    float const d3 = s.fixed(-958, 68);
    float const t3 = 0.75f * (d3 - t2) + s.fixed(-924, 30);
    s.write(-958, -t3);
    float const d4 = s.template modulated<stage4>();
    float const t4 = 0.75f * (d4 - t3) + s.fixed(-958, 68);
    s.write(stage4.b, -t4);
    float const d5 = s.template modulated<stage5>();
    float const t5 = 0.75f * (d5 - t4) + s.template modulated<stage4>();
    s.write(stage5.b, -t5);
    float const d6 = s.template modulated<stage6>();
    float const t6 = 0.75f * (d6 - t5) + s.template modulated<stage5>();
    s.write(stage6.b, -t6);
    float const d6_again = s.template modulated<stage6>();

    float_long_loop_section_pass<Layout.sections[0]>(s);
    float_long_loop_section_pass<Layout.sections[1]>(s);
    float_long_loop_section_pass<Layout.sections[2]>(s);
    float_long_loop_section_pass<Layout.sections[3]>(s);
    float_long_loop_section_pass<Layout.sections[4]>(s);
    float_long_loop_section_pass<Layout.sections[5]>(s);
    float_long_loop_section_pass<Layout.sections[6]>(s);

    // Section 8 feeds the lowpass instead: half of its own earlier output plus t/4 less half of d'.
    float_section_sums const last = float_long_loop_allpass<Layout.sections[7]>(s);
    float const z = 0.5f * s.fixed(Layout.lowpass, 2) + (0.25f * last.t - 0.5f * last.d_again);
    s.write(Layout.lowpass, z);
    s.write(loop_line_1, (z + 1.5f * d6_again) + (-1.125f * t6));
}

} // namespace qelm::sarvek::mv2::loop_reverbs

namespace qelm::sarvek {

// 50 modulated reads per device sample.
template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_12(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float in) noexcept
{
    mv2::loop_reverbs::float_long_loop_reverb<mv2::loop_reverbs::program_12_layout, false>(in, *out, *args);
}

// 49 modulated reads: the left output's tap on loop line 1 is a plain read, summed after the next two.
template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_13(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float in) noexcept
{
    mv2::loop_reverbs::float_long_loop_reverb<mv2::loop_reverbs::program_13_layout, true>(in, *out, *args);
}

// The plug-in's forms, instantiated with the loops of their range in mv2/float_loops_0_to_16.cpp.
extern template void mv2_float_program_12(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;
extern template void mv2_float_program_13(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;

} // namespace qelm::sarvek
