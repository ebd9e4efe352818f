#pragma once

// MV2's "27. Large Bright 2.5 Sec" on 16-bit memory, on the plan of "1. Small Bright .1 Sec" with longer
// lines: a diffuser of five allpass stages (coefficient 3/4) feeds its output at full gain into two loops
// that do not feed each other, each a head line and four sections of a line and an allpass with
// coefficient 1/2. No low-pass damps them: the fourth allpass's output returns to the head unscaled,
// with the injection. Each side sums 9/8 of seven modulated taps on the loops' lines, read before any
// line is written.
//
// 45 modulated reads per device sample: the output taps, the loop heads' reads and the loops' line reads
// in place, the diffuser's and the loop allpasses' through the unit's tap instances (each of those read
// twice, before and after its own store, on two allpass slots). Values go on unlimited; only the stores
// limit to 16 bits.

#include "emulations/mv2/out_of_line_programs.h"
#include "emulations/mv2/reverb_steps.h"

#include <cstdint>

namespace qelm::sarvek {

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_27(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    using namespace mv2;
    using value = std::int32_t;
    program_memory const m{context.run, context.unit.write_pos};
    auto& r = context.reader;
    m.store(0, in);

    value const s2 = own<-924, 840, lfo1_inv>(m, r);
    value const s3 = own<-2864, 668, lfo0>(m, r);
    value const s4 = own<-5042, 504, lfo3_inv>(m, r);
    value const s5 = own<-7864, 956, lfo0>(m, r);
    value const s6 = own<-15602, 738, lfo0>(m, r);
    value const s7 = own<-17352, 998, lfo3_inv>(m, r);
    value const s8 = own<-19824, 646, lfo3_inv>(m, r);
    value const s9 = own<-924, 258, lfo0>(m, r);
    value const s10 = own<-2864, 260, lfo3_inv>(m, r);
    value const s11 = own<-5042, 918, lfo0>(m, r);
    value const s12 = own<-7864, 554, lfo3_inv>(m, r);
    value const s13 = own<-15602, 726, lfo3_inv>(m, r);
    value const s14 = own<-17352, 416, lfo2>(m, r);
    value const s15 = own<-22718, 982, lfo0>(m, r);
    out->left = mul_div<9, 8>(s9) + mul_div<9, 8>(s10) + mul_div<9, 8>(s11) + mul_div<9, 8>(s12) +
                mul_div<9, 8>(s13) + mul_div<9, 8>(s14) + mul_div<9, 8>(s15);
    out->right = mul_div<9, 8>(s7) + mul_div<9, 8>(s8) + mul_div<9, 8>(s6) + mul_div<9, 8>(s2) +
                 mul_div<9, 8>(s3) + mul_div<9, 8>(s4) + mul_div<9, 8>(s5);

    // Diffuser: each stage stores the negated sum and hands the next its delayed value less 3/4 of that
    // sum, the later stages re-reading their tap after the store.
    value const s16 = m.behind(-6, 38);
    value const s17 = m.behind(0, 2);
    value const w1 = mul_div<3, 4>(s16) + div<2>(s17);
    m.store(-6, -w1);
    value const s19 = m.behind(-48, 90);
    value const w2 = mul_div<3, 4>(s19) + s16 - mul_div<3, 4>(w1);
    m.store(-48, -w2);
    value const s21 = member<-142, 168, lfo0>(m, r);
    value const w3 = mul_div<3, 4>(s21) + s19 - mul_div<3, 4>(w2);
    m.store(-142, -w3);
    value const s23 = member<-314, 250, lfo2>(m, r);
    value const s24 = member<-142, 168, lfo0>(m, r);
    value const w4 = mul_div<3, 4>(s23) + s24 - mul_div<3, 4>(w3);
    m.store(-314, -w4);
    value const s26 = member<-568, 352, lfo0>(m, r);
    value const s27 = member<-314, 250, lfo2>(m, r);
    value const w5 = mul_div<3, 4>(s26) + s27 - mul_div<3, 4>(w4);
    m.store(-568, -w5);
    value const s29 = member<-568, 352, lfo0>(m, r);

    // Loop A.
    value const s30 = own<-924, 1936, lfo2>(m, r);
    value const s31 = member<-10676, 2112, lfo1_inv>(m, r);
    value const a1 = -s30 - div<2>(s31);
    m.store(-10676, a1);
    value const s33 = member<-10676, 2112, lfo1_inv>(m, r);
    m.store(-2864, s33 + div<2>(a1));
    value const s35 = own<-2864, 2174, lfo1_inv>(m, r);
    value const s36 = own<-2864, 2176, lfo2>(m, r);
    value const s37 = member<-12792, 1224, lfo3_inv>(m, r);
    value const a2 = -div<2>(s35) - div<2>(s36) - div<2>(s37);
    m.store(-12792, a2);
    value const s39 = member<-12792, 1224, lfo3_inv>(m, r);
    m.store(-5042, s39 + div<2>(a2));
    value const s41 = own<-5042, 2818, lfo1_inv>(m, r);
    value const s42 = member<-14020, 712, lfo1_inv>(m, r);
    value const a3 = -div<2>(s42) - mul_div<3, 4>(s41);
    m.store(-14020, a3);
    value const s44 = member<-14020, 712, lfo1_inv>(m, r);
    m.store(-7864, s44 + div<2>(a3));
    value const s46 = own<-7864, 2808, lfo1_inv>(m, r);
    value const s47 = member<-14736, 862, lfo3_inv>(m, r);
    value const a4 = -div<2>(s47) - mul_div<3, 4>(s46);
    m.store(-14736, a4);
    value const s49 = member<-14736, 862, lfo3_inv>(m, r);
    value const x = s29 - mul_div<3, 4>(w5);
    m.store(-924, div<2>(a4) + s49 + x);

    // Loop B.
    value const s52 = own<-15602, 1746, lfo1_inv>(m, r);
    value const s53 = member<-25942, 1974, lfo2>(m, r);
    value const b1 = -s52 - div<2>(s53);
    m.store(-25942, b1);
    value const s55 = member<-25942, 1974, lfo2>(m, r);
    m.store(-17352, s55 + div<2>(b1));
    value const s57 = own<-17352, 2470, lfo1_inv>(m, r);
    value const s58 = member<-27920, 1362, lfo0>(m, r);
    value const b2 = -div<2>(s58) - div<2>(s57);
    m.store(-27920, b2);
    value const s60 = member<-27920, 1362, lfo0>(m, r);
    m.store(-19824, s60 + div<2>(b2));
    value const s63 = own<-19824, 2890, lfo0>(m, r);
    value const s64 = member<-29286, 1268, lfo2>(m, r);
    value const b3 = -div<2>(s64) - mul_div<3, 4>(s63);
    m.store(-29286, b3);
    value const s66 = member<-29286, 1268, lfo2>(m, r);
    m.store(-22718, s66 + div<2>(b3));
    value const s68 = own<-22718, 3220, lfo1_inv>(m, r);
    value const s69 = member<-30558, 864, lfo3_inv>(m, r);
    value const b4 = -div<2>(s69) - mul_div<3, 4>(s68);
    m.store(-30558, b4);
    value const s71 = member<-30558, 864, lfo3_inv>(m, r);
    m.store(-15602, x + div<2>(b4) + s71);
}

// The plug-in's form, instantiated with the loops of its range in mv2/int16_loops_17_to_33.cpp.
extern template void mv2_int16_program_27(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;

} // namespace qelm::sarvek
