#pragma once

// MV2's "12. Large Warm 1.0 Sec" and "13. Large Warm 1.1 Sec" on 16-bit memory: one network, two tables.
// The input, read back through a modulated predelay tap of N 902, passes six allpass stages of
// coefficient 3/4 into one loop of eight sections. Section j reads its loop line (once or twice), runs an
// allpass of coefficient 1/2 on a line of its own and writes its output into loop line j + 1; section 8
// instead feeds a lowpass that keeps half of its own word of L(2) samples ago, and loop line 1 receives
// 3/2 of the diffuser's output plus the lowpass's stored word. Each output is 3/4 of one tap on each of
// the eight loop lines, all read before any line of the sample is written; not limited here.
//
// The diffuser folds each stage's output d + 3w/4, negated, into the next stage's write, term by term:
// w(j+1) = -3 d(j+1)/4 - d(j) - 3 w(j)/4. Every sum goes on whole into the next; only the loop's
// closing write takes a stored (limited) word, the lowpass's.
//
// 50 modulated reads per device sample in program 12, 49 in program 13, whose left tap on loop line 1 is
// a plain read.

#include "emulations/mv2/loop_reverb_steps.h"
#include "emulations/mv2/out_of_line_programs.h"
#include "emulations/program_inline.h"

#include <array>
#include <cstdint>

namespace qelm::sarvek::mv2::loop_reverbs {

// How a section forms its allpass's input from its reads a (and b) of the loop line.
enum class section_input : std::uint8_t {
    halves_negated,         // -a/2 - b/2
    three_eighths,          // 3a/8 + 3b/8
    half_negated,           // -a/2
    three_quarters_negated, // -3a/4
};

// A section: its reads of the loop line (b.n == 0 where it reads once), its allpass line's tap, read
// around the allpass's write, and the loop line it writes (unused in the last section).
struct long_loop_section {
    program_tap a;
    program_tap b;
    section_input input;
    program_tap allpass;
    std::int32_t next;
};

struct long_loop_layout {
    std::array<output_tap, 8> out1;  // right: one tap on each loop line, 1 to 8
    std::array<output_tap, 8> out0;  // left
    std::array<program_tap, 3> diffuser; // stages 4 to 6, on -1030, -1184 and -1458
    std::array<long_loop_section, 8> sections;
    std::int32_t lowpass;
};

inline constexpr program_tap no_second_read{};

inline constexpr long_loop_layout program_12_layout{
    {{plain(-1934, 74), {tap(-3580, 672, lfo2)}, {tap(-4808, 908, lfo0)}, {tap(-6324, 956, lfo1_inv)},
      {member(-13120, 1138, lfo1_inv)}, {tap(-14994, 998, lfo1_inv)}, {tap(-16960, 1446, lfo1_inv)}, {tap(-18706, 782, lfo0)}}},
    {{{tap(-1934, 740, lfo3_inv)}, {tap(-3580, 460, lfo1_inv)}, {tap(-4808, 914, lfo1_inv)}, {tap(-6324, 954, lfo0)},
      {member(-13120, 1138, lfo1_inv)}, {tap(-14994, 416, lfo0)}, {tap(-16960, 446, lfo0)}, {tap(-18706, 1782, lfo1_inv)}}},
    {{member(-1030, 150, lfo3_inv), member(-1184, 270, lfo1_inv), member(-1458, 472, lfo3_inv)}},
    {{{tap(-1934, 1642, lfo0), tap(-1934, 1644, lfo1_inv), section_input::halves_negated, member(-8284, 1578, lfo2), -3580},
      {tap(-3580, 1224, lfo3_inv), tap(-3580, 1226, lfo0), section_input::halves_negated, member(-9866, 824, lfo0), -4808},
      {tap(-4808, 1512, lfo2), tap(-4808, 1514, lfo3_inv), section_input::three_eighths, member(-10694, 1356, lfo2), -6324},
      {tap(-6324, 1956, lfo2), no_second_read, section_input::half_negated, member(-12054, 1062, lfo0), -13120},
      {tap(-13120, 1870, lfo2), no_second_read, section_input::three_quarters_negated, member(-21130, 1224, lfo2), -14994},
      {tap(-14994, 1962, lfo2), tap(-14994, 1964, lfo3_inv), section_input::three_eighths, member(-22358, 762, lfo0), -16960},
      {tap(-16960, 1742, lfo2), no_second_read, section_input::three_quarters_negated, member(-23124, 1068, lfo2), -18706},
      {tap(-18706, 2420, lfo2), no_second_read, section_input::three_quarters_negated, member(-24196, 864, lfo0), 0}}},
    -25076,
};

// Program 12's network with other lines and LFO outputs; its left tap on loop line 1 is the plain read
// the right one makes, and section 3's second read is the left output's tap on loop line 3.
inline constexpr long_loop_layout program_13_layout{
    {{plain(-1934, 74), {tap(-3180, 472, lfo1_inv)}, {tap(-4008, 908, lfo0)}, {tap(-4924, 956, lfo1_inv)},
      {member(-12606, 1138, lfo1_inv)}, {tap(-14480, 998, lfo0)}, {tap(-16446, 1446, lfo1_inv)}, {tap(-18192, 782, lfo0)}}},
    {{plain(-1934, 74), {tap(-3180, 460, lfo0)}, {member(-4008, 914, lfo2)}, {tap(-4924, 954, lfo0)},
      {member(-12606, 1138, lfo1_inv)}, {tap(-14480, 1016, lfo1_inv)}, {tap(-16446, 446, lfo0)}, {tap(-18192, 1782, lfo1_inv)}}},
    {{member(-1030, 150, lfo1_inv), member(-1184, 270, lfo3_inv), member(-1458, 472, lfo1_inv)}},
    {{{tap(-1934, 1242, lfo2), tap(-1934, 1244, lfo3_inv), section_input::halves_negated, member(-6084, 1578, lfo2), -3180},
      {tap(-3180, 824, lfo2), tap(-3180, 826, lfo3_inv), section_input::halves_negated, member(-7666, 1824, lfo0), -4008},
      {tap(-4008, 912, lfo1_inv), member(-4008, 914, lfo2), section_input::three_eighths, member(-9494, 2042, lfo2), -4924},
      {tap(-4924, 1156, lfo2), no_second_read, section_input::half_negated, member(-11540, 1062, lfo0), -12606},
      {tap(-12606, 1870, lfo2), no_second_read, section_input::three_quarters_negated, member(-20616, 1424, lfo2), -14480},
      {tap(-14480, 1962, lfo2), tap(-14480, 1964, lfo3_inv), section_input::three_eighths, member(-22044, 762, lfo0), -16446},
      {tap(-16446, 1742, lfo2), no_second_read, section_input::three_quarters_negated, member(-22810, 1268, lfo2), -18192},
      {tap(-18192, 2420, lfo2), no_second_read, section_input::three_quarters_negated, member(-24082, 1664, lfo0), 0}}},
    -25762,
};

// A section's reads and its allpass's write w = input - d/2; returns w whole and d's second read.
struct section_sums {
    std::int32_t w;
    std::int32_t d_again;
};

template <long_loop_section S, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline section_sums long_loop_allpass(Step const& s) noexcept
{
    std::int32_t const a = s.template modulated<S.a>();
    std::int32_t input = 0;
    if constexpr (S.input == section_input::halves_negated) {
        std::int32_t const b = s.template modulated<S.b>();
        input = -div<2>(a) - div<2>(b);
    } else if constexpr (S.input == section_input::three_eighths) {
        std::int32_t const b = s.template modulated<S.b>();
        input = mul_div<3, 8>(a) + mul_div<3, 8>(b);
    } else if constexpr (S.input == section_input::half_negated) {
        input = -div<2>(a);
    } else {
        input = -mul_div<3, 4>(a);
    }
    std::int32_t const d = s.template modulated<S.allpass>();
    std::int32_t const w = input - div<2>(d);
    s.write(S.allpass.b, w);
    return {w, s.template modulated<S.allpass>()};
}

// Sections 1 to 7: each hands d + w/2 on to the next loop line.
template <long_loop_section S, class Step>
[[QELM_PROGRAM_INLINE]] inline void long_loop_section_pass(Step const& s) noexcept
{
    section_sums const r = long_loop_allpass<S>(s);
    s.write(S.next, r.d_again + div<2>(r.w));
}

template <long_loop_layout const& Layout, class Context>
[[QELM_PROGRAM_INLINE]] inline void long_loop_reverb(std::int32_t in, output_pair<std::int32_t>& out,
                                                     Context const& context) noexcept
{
    constexpr program_tap predelay = member(0, 902, lfo1_inv);
    constexpr std::int32_t loop_line_1 = -1934;
    program_step<Context> const s{context};
    s.input(in);
    out.right = three_quarter_sum<Layout.out1>(s);
    out.left = three_quarter_sum<Layout.out0>(s);

    // Stages 1 to 3 read their lines plainly; stages 4 to 6 read theirs again for the next stage.
    std::int32_t const d1 = s.fixed(-906, 14);
    std::int32_t const w1 = -mul_div<3, 4>(d1) - div<2>(s.template modulated<predelay>());
    s.write(-906, w1);
    std::int32_t const d2 = s.fixed(-924, 30);
    std::int32_t const w2 = -mul_div<3, 4>(d2) - d1 - mul_div<3, 4>(w1);
    s.write(-924, w2);
    std::int32_t const d3 = s.fixed(-958, 68);
    std::int32_t const w3 = -mul_div<3, 4>(d3) - d2 - mul_div<3, 4>(w2);
    s.write(-958, w3);
    constexpr program_tap stage4 = Layout.diffuser[0], stage5 = Layout.diffuser[1], stage6 = Layout.diffuser[2];
    std::int32_t const d4 = s.template modulated<stage4>();
    std::int32_t const w4 = -mul_div<3, 4>(d4) - d3 - mul_div<3, 4>(w3);
    s.write(stage4.b, w4);
    std::int32_t const d5 = s.template modulated<stage5>();
    std::int32_t const d4_again = s.template modulated<stage4>();
    std::int32_t const w5 = -mul_div<3, 4>(d5) - d4_again - mul_div<3, 4>(w4);
    s.write(stage5.b, w5);
    std::int32_t const d6 = s.template modulated<stage6>();
    std::int32_t const d5_again = s.template modulated<stage5>();
    std::int32_t const w6 = -mul_div<3, 4>(d6) - d5_again - mul_div<3, 4>(w5);
    s.write(stage6.b, w6);
    std::int32_t const d6_again = s.template modulated<stage6>();

    long_loop_section_pass<Layout.sections[0]>(s);
    long_loop_section_pass<Layout.sections[1]>(s);
    long_loop_section_pass<Layout.sections[2]>(s);
    long_loop_section_pass<Layout.sections[3]>(s);
    long_loop_section_pass<Layout.sections[4]>(s);
    long_loop_section_pass<Layout.sections[5]>(s);
    long_loop_section_pass<Layout.sections[6]>(s);

    // Section 8 into the lowpass: z = z'/2 - (d + w/2)/2 with each of the three terms truncated by itself.
    section_sums const last = long_loop_allpass<Layout.sections[7]>(s);
    std::int32_t const z = sat(-div<4>(last.w) + div<2>(s.fixed(Layout.lowpass, 2)) - div<2>(last.d_again));
    s.write(Layout.lowpass, z);
    s.write(loop_line_1, mul_div<3, 2>(d6_again) + z + mul_div<9, 8>(w6));
}

} // namespace qelm::sarvek::mv2::loop_reverbs

namespace qelm::sarvek {

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_12(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    mv2::loop_reverbs::long_loop_reverb<mv2::loop_reverbs::program_12_layout>(in, *out, context);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_13(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    mv2::loop_reverbs::long_loop_reverb<mv2::loop_reverbs::program_13_layout>(in, *out, context);
}

// The plug-in's forms, instantiated with the loops of their range in mv2/int16_loops_0_to_16.cpp.
extern template void mv2_int16_program_12(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_int16_program_13(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;

} // namespace qelm::sarvek
