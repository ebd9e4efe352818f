#pragma once

// MV2's "21. Large Warm 2.2 Sec" and "22. Large Warm 1.75 Sec" on 16-bit memory: one network, two
// tables. The input passes the five-stage diffuser into two loops, A and B, that do not feed each other.
// A loop is four blocks; block j reads its loop line, runs an allpass of coefficient 1/2 on a line of its
// own and writes its output into loop line j + 1, block 4 into line 1 together with the diffuser's
// output. Blocks 1 and 2 take 3/4 of one tap of their line; blocks 3 and 4 the mean of two taps of N and
// N + 2 through different LFO outputs, which damps the top of the spectrum on every pass. Each output is
// 3/4 of seven taps on the loop lines, all read before any line of the sample is written; not limited
// here.
//
// 48 modulated reads per device sample: the fourteen output taps, the diffuser's six, fourteen per loop.

#include "emulations/mv2/loop_reverb_steps.h"
#include "emulations/mv2/out_of_line_programs.h"
#include "emulations/program_inline.h"

#include <array>
#include <cstdint>

namespace qelm::sarvek::mv2::loop_reverbs {

// A block: its tap(s) of the loop line (b.n == 0 where it reads one) and its allpass line's tap, read
// around the allpass's write.
struct averaging_block {
    program_tap a;
    program_tap b;
    program_tap allpass;
};

struct averaging_loop_layout {
    std::array<output_tap, 7> out1; // right: loop A lines 1 to 4, loop B lines 1 to 3
    std::array<output_tap, 7> out0; // left: loop A lines 1 to 4, loop B lines 1, 2 and 4
    std::array<averaging_block, 4> loop_a;
    std::array<averaging_block, 4> loop_b;
};

inline constexpr program_tap one_tap{};

inline constexpr averaging_loop_layout program_21_layout{
    {{{tap(-1124, 240, lfo0)}, {tap(-2864, 1268, lfo1_inv)}, {tap(-4958, 1104, lfo0)}, {tap(-7230, 956, lfo3_inv)},
      {tap(-16318, 738, lfo3_inv)}, {tap(-18404, 416, lfo2)}, {tap(-20370, 1446, lfo2)}}},
    {{{tap(-1124, 258, lfo1_inv)}, {tap(-2864, 260, lfo0)}, {tap(-4958, 718, lfo3_inv)}, {tap(-7230, 554, lfo2)},
      {tap(-16318, 726, lfo2)}, {tap(-18404, 998, lfo3_inv)}, {tap(-22576, 1782, lfo2)}}},
    {{{tap(-1124, 1736, lfo2), one_tap, member(-9168, 1756, lfo0)},
      {tap(-2864, 2090, lfo2), one_tap, member(-10928, 1424, lfo2)},
      {tap(-4958, 2268, lfo1_inv), tap(-4958, 2270, lfo2), member(-12356, 1912, lfo0)},
      {tap(-7230, 1934, lfo0), tap(-7230, 1936, lfo1_inv), member(-14272, 2042, lfo2)}}},
    {{{tap(-16318, 2082, lfo0), one_tap, member(-24600, 1624, lfo0)},
      {tap(-18404, 1962, lfo0), one_tap, member(-26228, 1962, lfo2)},
      {tap(-20370, 2202, lfo3_inv), tap(-20370, 2204, lfo0), member(-28194, 1868, lfo0)},
      {tap(-22576, 2020, lfo3_inv), tap(-22576, 2022, lfo0), member(-30066, 1968, lfo2)}}},
};

// Program 21's network with a shorter decay: other lines, a longer first block in loop A and shorter
// allpasses in seven of the eight blocks; four output taps differ.
inline constexpr averaging_loop_layout program_22_layout{
    {{{tap(-1124, 840, lfo1_inv)}, {tap(-3534, 1268, lfo1_inv)}, {tap(-5628, 1104, lfo0)}, {tap(-7900, 956, lfo3_inv)},
      {tap(-14570, 538, lfo2)}, {tap(-16656, 416, lfo2)}, {tap(-18622, 1446, lfo2)}}},
    {{{tap(-1124, 258, lfo0)}, {tap(-3534, 260, lfo0)}, {tap(-5628, 718, lfo3_inv)}, {tap(-7900, 554, lfo2)},
      {tap(-14570, 726, lfo3_inv)}, {tap(-16656, 998, lfo3_inv)}, {tap(-20828, 1782, lfo2)}}},
    {{{tap(-1124, 2406, lfo2), one_tap, member(-9838, 1156, lfo0)},
      {tap(-3534, 2090, lfo2), one_tap, member(-10998, 1424, lfo2)},
      {tap(-5628, 2268, lfo1_inv), tap(-5628, 2270, lfo2), member(-12426, 1512, lfo0)},
      {tap(-7900, 1934, lfo0), tap(-7900, 1936, lfo1_inv), member(-13942, 624, lfo2)}}},
    {{{tap(-14570, 2082, lfo0), one_tap, member(-22852, 1224, lfo0)},
      {tap(-16656, 1962, lfo0), one_tap, member(-24080, 1562, lfo2)},
      {tap(-18622, 2202, lfo3_inv), tap(-18622, 2204, lfo0), member(-25646, 1268, lfo0)},
      {tap(-20828, 2020, lfo3_inv), tap(-20828, 2022, lfo0), member(-26918, 608, lfo2)}}},
};

// Block `Block` into the line `next` (plus `y`, the diffuser's output, where it closes the loop): the
// allpass stores w = input - d/2 and hands on d + w/2 from its second read. The sums stay whole.
template <averaging_block Block, std::int32_t Next, class Step>
[[QELM_PROGRAM_INLINE]] inline void averaging_block_pass(Step const& s, std::int32_t y = 0) noexcept
{
    std::int32_t input = 0;
    std::int32_t const a = s.template modulated<Block.a>();
    if constexpr (Block.b.n == 0) {
        input = -mul_div<3, 4>(a);
    } else {
        std::int32_t const b = s.template modulated<Block.b>();
        input = -div<2>(a) - div<2>(b);
    }
    std::int32_t const d = s.template modulated<Block.allpass>();
    std::int32_t const w = input - div<2>(d);
    s.write(Block.allpass.b, w);
    std::int32_t const d_again = s.template modulated<Block.allpass>();
    s.write(Next, d_again + div<2>(w) + y);
}

template <std::array<averaging_block, 4> Loop, class Step>
[[QELM_PROGRAM_INLINE]] inline void averaging_loop_pass(Step const& s, std::int32_t y) noexcept
{
    averaging_block_pass<Loop[0], Loop[1].a.b>(s);
    averaging_block_pass<Loop[1], Loop[2].a.b>(s);
    averaging_block_pass<Loop[2], Loop[3].a.b>(s);
    averaging_block_pass<Loop[3], Loop[0].a.b>(s, y);
}

template <averaging_loop_layout const& Layout, class Context>
[[QELM_PROGRAM_INLINE]] inline void averaging_loop_reverb(std::int32_t in, output_pair<std::int32_t>& out,
                                                          Context const& context) noexcept
{
    program_step<Context> const s{context};
    s.input(in);
    out.right = three_quarter_sum<Layout.out1>(s);
    out.left = three_quarter_sum<Layout.out0>(s);

    // The diffuser's output: its last stage's d - 3w/4, not limited.
    diffuser_end const d = five_stage_diffuser<member(-314, 250, lfo2), member(-568, 552, lfo0)>(s);
    std::int32_t const y = d.last - mul_div<3, 4>(d.last_w);

    averaging_loop_pass<Layout.loop_a>(s, y);
    averaging_loop_pass<Layout.loop_b>(s, y);
}

} // namespace qelm::sarvek::mv2::loop_reverbs

namespace qelm::sarvek {

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_21(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    mv2::loop_reverbs::averaging_loop_reverb<mv2::loop_reverbs::program_21_layout>(in, *out, context);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_22(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    mv2::loop_reverbs::averaging_loop_reverb<mv2::loop_reverbs::program_22_layout>(in, *out, context);
}

// The plug-in's forms, instantiated with the loops of their range in mv2/int16_loops_17_to_33.cpp.
extern template void mv2_int16_program_21(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_int16_program_22(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;

} // namespace qelm::sarvek
