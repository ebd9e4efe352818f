#pragma once

// MV2's "2. Small Bright .2 Sec" and "3. Small Bright .3 Sec" on 16-bit memory: one network, two tables.
// The input passes the five-stage diffuser into four loops that do not feed each other. A loop runs its
// head L through allpass A (coefficient 1/2, input gain -1/2) into its middle line M, M through allpass B
// into a damping filter F that keeps half of its own word of L(2) samples ago, and returns the filter's
// word, halved, into L with the diffuser's output: x/2 in loops 1 and 2, x whole in loops 3 and 4. Each
// output is 3/4 of one tap on each of the eight lines L1, M1, ..., L4, M4, all read before any line of
// the sample is written; the outputs are not limited here.
//
// 46 modulated reads per device sample: the sixteen output taps, the diffuser's six, six per loop.

#include "emulations/mv2/loop_reverb_steps.h"
#include "emulations/mv2/out_of_line_programs.h"
#include "emulations/program_inline.h"

#include <array>
#include <cstdint>

namespace qelm::sarvek::mv2::loop_reverbs {

// One loop's lines: the head's tap (read first), allpass A's tap (read around its write), M's tap
// (written from A, read for B), allpass B's tap and the filter line.
struct four_loop_lines {
    program_tap head;
    program_tap a;
    program_tap m;
    program_tap b;
    std::int32_t filter;
    bool whole_injection; // x, else x/2
};

struct four_loop_layout {
    std::array<output_tap, 8> out1; // right: taps on L1, M1, L2, M2, L3, M3, L4, M4
    std::array<output_tap, 8> out0; // left: the same lines, other lengths and LFO outputs
    std::array<four_loop_lines, 4> loops;
};

inline constexpr four_loop_layout program_2_layout{
    {{{tap(-844, 240, lfo0)}, {tap(-2584, 668, lfo1_inv)}, {tap(-7266, 504, lfo0)}, {tap(-10050, 956, lfo1_inv)},
      {tap(-13854, 738, lfo1_inv)}, {tap(-15804, 998, lfo1_inv)}, {tap(-19964, 1446, lfo1_inv)}, {tap(-21510, 428, lfo0)}}},
    {{{tap(-844, 258, lfo1_inv)}, {member(-2584, 260, lfo0)}, {tap(-7266, 918, lfo1_inv)}, {tap(-10050, 554, lfo0)},
      {tap(-13854, 726, lfo0)}, {tap(-15804, 416, lfo0)}, {tap(-19964, 842, lfo0)}, {tap(-21510, 1782, lfo1_inv)}}},
    {{{member(-844, 1736, lfo2), member(-5278, 1356, lfo2), member(-2584, 2690, lfo2), member(-6638, 624, lfo0), -25496, false},
      {tap(-7266, 2780, lfo2), member(-11632, 1352, lfo2), tap(-10050, 1578, lfo2), member(-12988, 862, lfo0), -25502, false},
      {tap(-13854, 1946, lfo2), member(-17770, 1424, lfo2), tap(-15804, 1962, lfo2), member(-19198, 762, lfo0), -25508, true},
      {tap(-19964, 1542, lfo2), member(-23556, 1268, lfo2), tap(-21510, 2042, lfo2), member(-24828, 664, lfo0), -25514, true}}},
};

// Program 2's network with other constants: longer output taps on L1, M1, L2 and L3, other LFO outputs
// on four of them, B1 longer, and loops 2 to 4 and the filters further down the memory.
inline constexpr four_loop_layout program_3_layout{
    {{{tap(-844, 640, lfo1_inv)}, {tap(-2584, 1468, lfo1_inv)}, {tap(-7666, 504, lfo0)}, {tap(-10450, 956, lfo1_inv)},
      {tap(-15054, 738, lfo0)}, {tap(-17526, 998, lfo1_inv)}, {tap(-21886, 1446, lfo1_inv)}, {tap(-23832, 428, lfo0)}}},
    {{{tap(-844, 258, lfo0)}, {member(-2584, 260, lfo0)}, {tap(-7666, 1718, lfo1_inv)}, {tap(-10450, 554, lfo0)},
      {tap(-15054, 1126, lfo1_inv)}, {tap(-17526, 416, lfo0)}, {tap(-21886, 842, lfo0)}, {tap(-23832, 1782, lfo1_inv)}}},
    {{{member(-844, 1736, lfo2), member(-5278, 1356, lfo2), member(-2584, 2690, lfo2), member(-6638, 1024, lfo0), -27818, false},
      {tap(-7666, 2780, lfo2), member(-12432, 1352, lfo2), tap(-10450, 1978, lfo2), member(-13788, 1262, lfo0), -27824, false},
      {tap(-15054, 2468, lfo2), member(-19492, 1424, lfo2), tap(-17526, 1962, lfo2), member(-20920, 962, lfo0), -27830, true},
      {tap(-21886, 1942, lfo2), member(-25878, 1268, lfo2), tap(-23832, 2042, lfo2), member(-27150, 664, lfo0), -27836, true}}},
};

// One pass of a loop with the diffuser's output x. The sums a and b go on whole into the halves that
// follow them; the filter's word y is limited before it is halved into the head.
template <four_loop_lines L, class Step>
[[QELM_PROGRAM_INLINE]] inline void four_loop_pass(Step const& s, std::int32_t x) noexcept
{
    std::int32_t const p = s.template modulated<L.head>();
    std::int32_t const a_line = s.template modulated<L.a>();
    std::int32_t const a = -div<2>(a_line) - div<2>(p);
    s.write(L.a.b, a);
    std::int32_t const a_out = s.template modulated<L.a>();
    s.write(L.m.b, a_out + div<2>(a));

    std::int32_t const q = s.template modulated<L.m>();
    std::int32_t const b_line = s.template modulated<L.b>();
    std::int32_t const b = -div<2>(b_line) - div<2>(q);
    s.write(L.b.b, b);
    std::int32_t const b_out = s.template modulated<L.b>();
    std::int32_t const y = sat(b_out + div<2>(b) + div<2>(s.fixed(L.filter, 2)));
    s.write(L.filter, y);
    s.write(L.head.b, (L.whole_injection ? x : div<2>(x)) + div<2>(y));
}

template <four_loop_layout const& Layout, class Context>
[[QELM_PROGRAM_INLINE]] inline void four_loop_reverb(std::int32_t in, output_pair<std::int32_t>& out,
                                                     Context const& context) noexcept
{
    program_step<Context> const s{context};
    s.input(in);
    out.right = three_quarter_sum<Layout.out1>(s);
    out.left = three_quarter_sum<Layout.out0>(s);

    // The diffuser's output, 3/2 of its last stage's d - 3w/4 with each of the two terms truncated; not
    // limited, so a head can clamp x + y/2.
    diffuser_end const d = five_stage_diffuser<member(-314, 230, lfo2), member(-548, 292, lfo0)>(s);
    std::int32_t const x = mul_div<3, 2>(d.last) - mul_div<9, 8>(d.last_w);

    four_loop_pass<Layout.loops[0]>(s, x);
    four_loop_pass<Layout.loops[1]>(s, x);
    four_loop_pass<Layout.loops[2]>(s, x);
    four_loop_pass<Layout.loops[3]>(s, x);
}

} // namespace qelm::sarvek::mv2::loop_reverbs

namespace qelm::sarvek {

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_2(std::int32_t in, output_pair<std::int32_t>* out,
                                           mv2_int16_context<Trace, Run> const& context) noexcept
{
    mv2::loop_reverbs::four_loop_reverb<mv2::loop_reverbs::program_2_layout>(in, *out, context);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_3(std::int32_t in, output_pair<std::int32_t>* out,
                                           mv2_int16_context<Trace, Run> const& context) noexcept
{
    mv2::loop_reverbs::four_loop_reverb<mv2::loop_reverbs::program_3_layout>(in, *out, context);
}

// The plug-in's forms, instantiated with the loops of their range in mv2/int16_loops_0_to_16.cpp.
extern template void mv2_int16_program_2(std::int32_t, output_pair<std::int32_t>*,
                                         mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_int16_program_3(std::int32_t, output_pair<std::int32_t>*,
                                         mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;

} // namespace qelm::sarvek
