#pragma once

// "21. Large Warm 2.2 Sec" and "22. Large Warm 1.75 Sec" on float memory: the network of their 16-bit
// forms (averaging_loop_reverbs.h), driven by the same two tables, in single precision. All fourteen
// output taps are read first; the left sum is formed after loop B's second block and the right one last,
// each in the unit's own grouping. A block keeps its node t: the one-tap blocks store -t with
// t = d/2 + 3a/4 and hand on d' - t/2, the two-tap blocks store -t/2 with t = d + (b + a) and hand on
// d' - t/4; the fourth block of each loop adds the diffuser's output. Nothing is limited.
//
// 48 modulated reads per device sample, as on 16 bits.

#include "emulations/mv2/averaging_loop_reverbs.h"
#include "emulations/mv2/float_long_loop_reverbs.h"
#include "emulations/program_inline.h"

namespace qelm::sarvek::mv2::loop_reverbs {

// Block `Block` into the line `Next`; a loop's closing block adds the diffuser's output y to what it hands
// on.
template <averaging_block Block, std::int32_t Next, bool Closes, class Step>
[[QELM_PROGRAM_INLINE]] inline void float_averaging_block_pass(Step const& s, float y) noexcept
{
    float const a = s.template modulated<Block.a>();
    float to_next = 0.0f;
    if constexpr (Block.b.n == 0) {
        float const d = s.template modulated<Block.allpass>();
        float const t = d * 0.5f + a * 0.75f;
        s.write(Block.allpass.b, -t);
        to_next = s.template modulated<Block.allpass>() - t * 0.5f;
    } else {
        float const b = s.template modulated<Block.b>();
        float const d = s.template modulated<Block.allpass>();
        float const t = d + (b + a);
        s.write(Block.allpass.b, -0.5f * t);
        to_next = s.template modulated<Block.allpass>() + t * -0.25f;
    }
    if constexpr (Closes)
        s.write(Next, to_next + y);
    else
        s.write(Next, to_next);
}

template <std::array<output_tap, 7> const& Taps, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline std::array<float, 7> float_taps(Step const& s) noexcept
{
    return {float_read<Taps[0]>(s), float_read<Taps[1]>(s), float_read<Taps[2]>(s), float_read<Taps[3]>(s),
            float_read<Taps[4]>(s), float_read<Taps[5]>(s), float_read<Taps[6]>(s)};
}

template <averaging_loop_layout const& Layout, class Context>
[[QELM_PROGRAM_INLINE]] inline void float_averaging_loop_reverb(float in, output_pair<float>& out,
                                                                Context const& context) noexcept
{
    constexpr program_tap stage3 = member(-142, 168, lfo0), stage4 = member(-314, 250, lfo2),
                          stage5 = member(-568, 552, lfo0);
    constexpr auto const& a = Layout.loop_a;
    constexpr auto const& b = Layout.loop_b;
    program_step<Context> const s{context};
    s.input(in);
    // Taps 1 to 7 (right), then 8 to 14 (left), before any line is written.
    std::array<float, 7> const r = float_taps<Layout.out1>(s);
    std::array<float, 7> const l = float_taps<Layout.out0>(s);

    // The diffuser: five stages of coefficient 3/4 on the input of L(2) samples ago, halved.
    float const u = s.fixed(0, 2);
    float const t1 = u * 0.5f + s.fixed(-6, 38) * 0.75f;
    s.write(-6, -t1);
    float const d2 = s.fixed(-48, 90);
    float const t2 = (d2 - t1) * 0.75f + s.fixed(-6, 38);
    s.write(-48, -t2);
    float const d3 = s.template modulated<stage3>();
    float const t3 = (d3 - t2) * 0.75f + s.fixed(-48, 90);
    s.write(stage3.b, -t3);
    float const d4 = s.template modulated<stage4>();
    float const t4 = s.template modulated<stage3>() + (d4 - t3) * 0.75f;
    s.write(stage4.b, -t4);
    float const d5 = s.template modulated<stage5>();
    float const t5 = s.template modulated<stage4>() + (d5 - t4) * 0.75f;
    s.write(stage5.b, -t5);
    float const y = s.template modulated<stage5>() - t5 * 0.75f;

    float_averaging_block_pass<a[0], a[1].a.b, false>(s, y);
    float_averaging_block_pass<a[1], a[2].a.b, false>(s, y);
    float_averaging_block_pass<a[2], a[3].a.b, false>(s, y);
    float_averaging_block_pass<a[3], a[0].a.b, true>(s, y);
    float_averaging_block_pass<b[0], b[1].a.b, false>(s, y);
    float_averaging_block_pass<b[1], b[2].a.b, false>(s, y);
    out.left = ((((((l[1] + l[0]) + l[2]) + l[3]) + l[4]) + l[5]) + l[6]) * 0.75f;
    float_averaging_block_pass<b[2], b[3].a.b, false>(s, y);
    float_averaging_block_pass<b[3], b[0].a.b, true>(s, y);
    out.right = (((r[4] + r[5]) + r[6]) + ((r[2] + r[3]) + (r[1] + r[0]))) * 0.75f;
}

} // namespace qelm::sarvek::mv2::loop_reverbs

namespace qelm::sarvek {

template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_21(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float in) noexcept
{
    mv2::loop_reverbs::float_averaging_loop_reverb<mv2::loop_reverbs::program_21_layout>(in, *out, *args);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_22(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float in) noexcept
{
    mv2::loop_reverbs::float_averaging_loop_reverb<mv2::loop_reverbs::program_22_layout>(in, *out, *args);
}

// The plug-in's forms, instantiated with the loops of their range in mv2/float_loops_17_to_33.cpp.
extern template void mv2_float_program_21(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;
extern template void mv2_float_program_22(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;

} // namespace qelm::sarvek
