#pragma once

// MV2's "11. Medium Bright .8 Sec" and "15. Medium Bright 1.1 Sec" on 16-bit memory: one network, two
// columns of constants. A diffuser of five allpass stages (coefficient 3/4) takes half the input of the
// sample before; its output y feeds two loops that do not feed each other. A loop is four sections, each
// a modulated tap on a line taken in at 3/4 or 5/8 and an allpass with coefficient 1/2 whose output is
// stored as the next line; after the fourth a one-pole damping low-pass, z = sat(t2 + a/2 + z'/2) with
// z' its own word len(2) samples old, closes the loop: the head receives y + z/2. Each side sums 9/8 of
// seven modulated taps on the loops' lines, read before any line is written.
//
// 44 modulated reads per device sample: the output taps and the loop lines' reads in place, the
// diffuser's and the loop allpasses' through the unit's tap instances (each of those read twice, before
// and after its own store, on two allpass slots). Values go on unlimited; only the stores and the damping
// low-passes limit to 16 bits.

#include "emulations/mv2/out_of_line_programs.h"
#include "emulations/mv2/reverb_steps.h"
#include "emulations/program_inline.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qelm::sarvek::mv2 {

// A modulated read as the tables write it: T(B, N, k), B the offset at which its line is stored.
struct line_read {
    std::int32_t b;
    std::uint32_t n;
    lfo_choice k;
};

// A section's input gain P / Q.
struct section_gain {
    int p, q;
};

struct damped_loop {
    std::array<line_read, 4> line;    // the tap on each line, the head first
    std::array<line_read, 4> allpass; // each section's allpass line and its tap
    std::array<section_gain, 4> gain;
    std::int32_t lowpass;             // the damping low-pass's word
};

struct damped_loops_column {
    std::array<line_read, 7> right, left; // the output taps, in their order of reading
    std::array<lfo_choice, 3> diffuser;   // the LFO outputs of stages 3 to 5
    damped_loop a, b;
};

inline constexpr damped_loops_column program_11_column{
    .right = {{{-924, 240, lfo2}, {-2864, 668, lfo3_inv}, {-4492, 504, lfo2}, {-6408, 956, lfo3_inv},
               {-13474, 738, lfo3_inv}, {-15224, 998, lfo3_inv}, {-16990, 646, lfo3_inv}}},
    .left = {{{-924, 258, lfo3_inv}, {-2864, 260, lfo2}, {-4492, 918, lfo3_inv}, {-6408, 554, lfo2}, {-13474, 726, lfo2},
              {-15224, 416, lfo2}, {-18936, 982, lfo0}}},
    .diffuser = {lfo2, lfo0, lfo2},
    .a = {.line = {{{-924, 1936, lfo0}, {-2864, 1624, lfo0}, {-4492, 1912, lfo0}, {-6408, 1492, lfo0}}},
          .allpass = {{{-7904, 1356, lfo0}, {-9264, 1024, lfo2}, {-10292, 1512, lfo0}, {-11808, 1662, lfo2}}},
          .gain = {{{3, 4}, {3, 4}, {5, 8}, {5, 8}}},
          .lowpass = -26700},
    .b = {.line = {{{-13474, 1746, lfo0}, {-15224, 1762, lfo0}, {-16990, 1942, lfo0}, {-18936, 2020, lfo1_inv}}},
          .allpass = {{{-20960, 1024, lfo2}, {-21988, 1562, lfo0}, {-23554, 1268, lfo2}, {-24826, 1864, lfo0}}},
          .gain = {{{3, 4}, {3, 4}, {5, 8}, {5, 8}}},
          .lowpass = -26706},
};

// Program 15 keeps loop A's lines, moves loop B and every allpass line further down and lengthens some
// taps; all its sections take their lines in at 3/4.
inline constexpr damped_loops_column program_15_column{
    .right = {{{-924, 1040, lfo1_inv}, {-2864, 668, lfo1_inv}, {-4492, 504, lfo0}, {-6408, 956, lfo1_inv},
               {-14402, 738, lfo1_inv}, {-15952, 998, lfo1_inv}, {-17718, 1446, lfo1_inv}}},
    .left = {{{-924, 258, lfo0}, {-2864, 260, lfo0}, {-4492, 918, lfo1_inv}, {-6408, 554, lfo0}, {-14402, 726, lfo0},
              {-15952, 416, lfo0}, {-19664, 1782, lfo2}}},
    .diffuser = {lfo0, lfo2, lfo0},
    .a = {.line = {{{-924, 1936, lfo2}, {-2864, 1624, lfo2}, {-4492, 1912, lfo2}, {-6408, 2220, lfo2}}},
          .allpass = {{{-8632, 1356, lfo2}, {-9992, 1224, lfo0}, {-11220, 1512, lfo2}, {-12736, 1662, lfo0}}},
          .gain = {{{3, 4}, {3, 4}, {3, 4}, {3, 4}}},
          .lowpass = -27828},
    .b = {.line = {{{-14402, 1546, lfo2}, {-15952, 1762, lfo2}, {-17718, 1942, lfo2}, {-19664, 2420, lfo3_inv}}},
          .allpass = {{{-22088, 1024, lfo0}, {-23116, 1562, lfo2}, {-24682, 1268, lfo0}, {-25954, 1864, lfo2}}},
          .gain = {{{3, 4}, {3, 4}, {3, 4}, {3, 4}}},
          .lowpass = -27834},
};

template <line_read T, class Memory, class Reader>
[[nodiscard, QELM_PROGRAM_INLINE]] inline std::int32_t own_read(Memory const& m, Reader& r) noexcept
{
    return own<T.b, T.n, T.k>(m, r);
}
template <line_read T, class Memory, class Reader>
[[nodiscard, QELM_PROGRAM_INLINE]] inline std::int32_t member_read(Memory const& m, Reader& r) noexcept
{
    return member<T.b, T.n, T.k>(m, r);
}

// 9t/8 summed over the taps `Reads` that the output reads, each term truncated by itself.
template <std::array<line_read, 7> Reads, class Memory, class Reader>
[[nodiscard, QELM_PROGRAM_INLINE]] inline std::array<std::int32_t, 7> output_taps(Memory const& m, Reader& r) noexcept
{
    return {own_read<Reads[0]>(m, r), own_read<Reads[1]>(m, r), own_read<Reads[2]>(m, r), own_read<Reads[3]>(m, r),
            own_read<Reads[4]>(m, r), own_read<Reads[5]>(m, r), own_read<Reads[6]>(m, r)};
}
[[nodiscard]] constexpr std::int32_t nine_eighths_sum(std::array<std::int32_t, 7> const& t) noexcept
{
    std::int32_t sum = 0;
    for (std::int32_t v : t)
        sum += mul_div<9, 8>(v);
    return sum;
}

// Section J of loop L: the tap p on its line, then the allpass a = -t/2 - g p on its own line, stored
// between two reads of its tap; hands on the section's output t2 + a/2, unlimited.
template <damped_loop L, std::size_t J, class Memory, class Reader>
[[nodiscard, QELM_PROGRAM_INLINE]] inline std::int32_t loop_section(Memory const& m, Reader& r) noexcept
{
    constexpr line_read allpass = L.allpass[J];
    std::int32_t const p = own_read<L.line[J]>(m, r);
    std::int32_t const t = member_read<allpass>(m, r);
    std::int32_t const a = -div<2>(t) - mul_div<L.gain[J].p, L.gain[J].q>(p);
    m.store(allpass.b, a);
    return member_read<allpass>(m, r) + div<2>(a);
}

template <damped_loop L, class Memory, class Reader>
[[QELM_PROGRAM_INLINE]] inline void damped_loop_pass(Memory const& m, Reader& r, std::int32_t y) noexcept
{
    m.store(L.line[1].b, loop_section<L, 0>(m, r));
    m.store(L.line[2].b, loop_section<L, 1>(m, r));
    m.store(L.line[3].b, loop_section<L, 2>(m, r));
    std::int32_t const fourth = loop_section<L, 3>(m, r);
    std::int32_t const z = sat(fourth + div<2>(m.behind(L.lowpass, 2)));
    m.store(L.lowpass, z);
    m.store(L.line[0].b, y + div<2>(z));
}

template <damped_loops_column C, class Context>
[[QELM_PROGRAM_INLINE]] inline void damped_loops(std::int32_t in, output_pair<std::int32_t>& out,
                                                 Context const& context) noexcept
{
    using value = std::int32_t;
    program_memory const m{context.run, context.unit.write_pos};
    auto& r = context.reader;
    m.store(0, in);

    std::array<value, 7> const right = output_taps<C.right>(m, r);
    std::array<value, 7> const left = output_taps<C.left>(m, r);
    out.left = nine_eighths_sum(left);
    out.right = nine_eighths_sum(right);

    // Diffuser: each stage stores w = -3d/4 - u and hands the next d + 3w/4, the later stages re-reading
    // their tap d after the store.
    value const d1 = m.behind(-6, 38);
    value const w1 = -mul_div<3, 4>(d1) - div<2>(m.behind(0, 2));
    m.store(-6, w1);
    value const d2 = m.behind(-48, 90);
    value const w2 = -mul_div<3, 4>(d2) - d1 - mul_div<3, 4>(w1);
    m.store(-48, w2);
    value const ta = member<-142, 168, C.diffuser[0]>(m, r);
    value const w3 = -mul_div<3, 4>(ta) - d2 - mul_div<3, 4>(w2);
    m.store(-142, w3);
    value const tb = member<-314, 250, C.diffuser[1]>(m, r);
    value const ta2 = member<-142, 168, C.diffuser[0]>(m, r);
    value const w4 = -mul_div<3, 4>(tb) - ta2 - mul_div<3, 4>(w3);
    m.store(-314, w4);
    value const tc = member<-568, 352, C.diffuser[2]>(m, r);
    value const tb2 = member<-314, 250, C.diffuser[1]>(m, r);
    value const w5 = -mul_div<3, 4>(tc) - tb2 - mul_div<3, 4>(w4);
    m.store(-568, w5);
    value const tc2 = member<-568, 352, C.diffuser[2]>(m, r);
    value const y = tc2 + mul_div<3, 4>(w5);

    damped_loop_pass<C.a>(m, r, y);
    damped_loop_pass<C.b>(m, r, y);
}

} // namespace qelm::sarvek::mv2

namespace qelm::sarvek {

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_11(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    mv2::damped_loops<mv2::program_11_column>(in, *out, context);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_15(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    mv2::damped_loops<mv2::program_15_column>(in, *out, context);
}

// The plug-in's forms, instantiated with the loops of their range in mv2/int16_loops_0_to_16.cpp.
extern template void mv2_int16_program_11(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_int16_program_15(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;

} // namespace qelm::sarvek
