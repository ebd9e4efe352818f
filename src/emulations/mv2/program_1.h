#pragma once

// MV2's "1. Small Bright .1 Sec" on 16-bit memory: the input passes a diffuser of five allpass stages
// (coefficient 3/4) and feeds 3/2 of its output into two loops that do not feed each other, each a head
// line and four sections of a line and an allpass with coefficient 1/2, closed through a one-pole damping
// low-pass. Each side sums 3/4 of seven taps on the loops' lines, read before any line is written.
//
// 44 modulated reads per device sample: the output taps, the loop heads' reads and the loops' line reads
// in place, the diffuser's and the loop allpasses' through the unit's tap instances (each of those read
// twice, before and after its own store, on two allpass slots). Values go on unlimited; only the stores
// and the damping low-passes limit to 16 bits.

#include "emulations/mv2/out_of_line_programs.h"
#include "emulations/mv2/reverb_steps.h"

#include <cstdint>

namespace qelm::sarvek {

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_1(std::int32_t in, output_pair<std::int32_t>* out,
                                           mv2_int16_context<Trace, Run> const& context) noexcept
{
    using namespace mv2;
    using value = std::int32_t;
    program_memory const m{context.run, context.unit.write_pos};
    auto& r = context.reader;
    m.store(0, in);

    value const s2 = m.behind(-824, 24);
    value const s3 = own<-1670, 468, lfo0>(m, r);
    value const s4 = own<-2698, 504, lfo3_inv>(m, r);
    value const s5 = own<-3814, 756, lfo0>(m, r);
    value const s6 = own<-7144, 338, lfo0>(m, r);
    value const s7 = own<-8018, 398, lfo2>(m, r);
    value const s8 = own<-8984, 846, lfo3_inv>(m, r);
    value const s9 = own<-824, 290, lfo1_inv>(m, r);
    value const s10 = own<-1670, 260, lfo3_inv>(m, r);
    value const s11 = own<-2698, 918, lfo0>(m, r);
    value const s12 = own<-3814, 554, lfo3_inv>(m, r);
    value const s13 = own<-7144, 206, lfo3_inv>(m, r);
    value const s14 = own<-8018, 416, lfo3_inv>(m, r);
    value const s15 = m.behind(-11280, 32);
    out->left = mul_div<3, 4>(s14) + mul_div<3, 4>(s15) + mul_div<3, 4>(s9) + mul_div<3, 4>(s10) +
                mul_div<3, 4>(s11) + mul_div<3, 4>(s12) + mul_div<3, 4>(s13);
    out->right = mul_div<3, 4>(s7) + mul_div<3, 4>(s8) + mul_div<3, 4>(s6) + mul_div<3, 4>(s2) +
                 mul_div<3, 4>(s3) + mul_div<3, 4>(s4) + mul_div<3, 4>(s5);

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
    value const s23 = member<-314, 230, lfo2>(m, r);
    value const s24 = member<-142, 168, lfo0>(m, r);
    value const w4 = mul_div<3, 4>(s23) + s24 - mul_div<3, 4>(w3);
    m.store(-314, -w4);
    value const s26 = member<-548, 272, lfo0>(m, r);
    value const s27 = member<-314, 230, lfo2>(m, r);
    value const w5 = mul_div<3, 4>(s26) + s27 - mul_div<3, 4>(w4);
    m.store(-548, -w5);
    value const s29 = member<-548, 272, lfo0>(m, r);
    value const x = mul_div<3, 2>(s29) - mul_div<9, 8>(w5);

    // Loop A.
    value const s30 = own<-824, 842, lfo2>(m, r);
    value const s31 = member<-5174, 556, lfo1_inv>(m, r);
    value const a1 = -div<2>(s31) - div<2>(s30);
    m.store(-5174, a1);
    value const s33 = member<-5174, 556, lfo1_inv>(m, r);
    m.store(-1670, s33 + div<2>(a1));
    value const s35 = own<-1670, 1024, lfo1_inv>(m, r);
    value const s36 = own<-1670, 1026, lfo2>(m, r);
    value const s37 = member<-5734, 424, lfo3_inv>(m, r);
    value const a2 = div<4>(s35) + div<4>(s36) - div<2>(s37);
    m.store(-5734, a2);
    value const s39 = member<-5734, 424, lfo3_inv>(m, r);
    m.store(-2698, s39 + div<2>(a2));
    value const s41 = own<-2698, 1112, lfo1_inv>(m, r);
    value const s42 = member<-6162, 512, lfo1_inv>(m, r);
    value const a3 = -div<2>(s42) - div<2>(s41);
    m.store(-6162, a3);
    value const s44 = member<-6162, 512, lfo1_inv>(m, r);
    m.store(-3814, s44 + div<2>(a3));
    value const s46 = own<-3814, 1356, lfo1_inv>(m, r);
    value const s47 = member<-6678, 462, lfo3_inv>(m, r);
    value const a4 = -div<2>(s47) - div<2>(s46);
    m.store(-6678, a4);
    value const s49 = member<-6678, 462, lfo3_inv>(m, r);
    value const ya = sat(s49 + div<2>(m.behind(-13380, 2)) + div<2>(a4));
    m.store(-13380, ya);
    m.store(-824, x + div<2>(ya));

    // Loop B.
    value const s54 = own<-7144, 870, lfo1_inv>(m, r);
    value const s55 = member<-11280, 584, lfo3_inv>(m, r);
    value const b1 = -div<2>(s55) - div<2>(s54);
    m.store(-11280, b1);
    value const s57 = member<-11280, 584, lfo3_inv>(m, r);
    m.store(-8018, s57 + div<2>(b1));
    value const s59 = own<-8018, 962, lfo0>(m, r);
    value const s60 = own<-8018, 964, lfo1_inv>(m, r);
    value const s61 = member<-11868, 562, lfo0>(m, r);
    value const b2 = div<4>(s59) + div<4>(s60) - div<2>(s61);
    m.store(-11868, b2);
    value const s63 = member<-11868, 562, lfo0>(m, r);
    m.store(-8984, s63 + div<2>(b2));
    value const s65 = own<-8984, 1142, lfo0>(m, r);
    value const s66 = member<-12434, 468, lfo2>(m, r);
    value const b3 = -div<2>(s66) - div<2>(s65);
    m.store(-12434, b3);
    value const s69 = member<-12434, 468, lfo2>(m, r);
    m.store(-10130, s69 + div<2>(b3));
    value const s71 = own<-10130, 1146, lfo1_inv>(m, r);
    value const s72 = member<-12906, 464, lfo0>(m, r);
    value const b4 = -div<2>(s72) - div<2>(s71);
    m.store(-12906, b4);
    value const s74 = member<-12906, 464, lfo0>(m, r);
    value const yb = sat(div<2>(m.behind(-13386, 2)) + s74 + div<2>(b4));
    m.store(-13386, yb);
    m.store(-7144, x + div<2>(yb));
}

// The plug-in's form, instantiated with the loops of its range in mv2/int16_loops_0_to_16.cpp.
extern template void mv2_int16_program_1(std::int32_t, output_pair<std::int32_t>*,
                                         mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;

} // namespace qelm::sarvek
