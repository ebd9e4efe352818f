#pragma once

// MV2's "9. Medium Dark .5 Sec" on 16-bit memory: the input passes a one-pole low-pass (x[n-1]/2 +
// lp[n-1]/2, what makes it dark) and a diffuser of five allpass stages (coefficient 3/4), whose negated
// output enters two loops that do not feed each other. Each loop is four blocks of a line and an allpass
// with coefficient 1/2, the line taken in at 5/8 (1/2 in the second block); the fourth block's output
// returns to the loop's first line with the injection. Each side sums -9/8 of seven modulated taps on the
// loops' lines, read before any line is written.
//
// 44 modulated reads per device sample: the output taps and the loop lines' reads in place, the
// diffuser's and the loop allpasses' through the unit's tap instances (each of those read twice, before
// and after its own store, on two allpass slots). Values go on unlimited; only the stores limit to 16 bits.

#include "emulations/mv2/out_of_line_programs.h"
#include "emulations/mv2/reverb_steps.h"

#include <cstdint>

namespace qelm::sarvek {

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_9(std::int32_t in, output_pair<std::int32_t>* out,
                                           mv2_int16_context<Trace, Run> const& context) noexcept
{
    using namespace mv2;
    using value = std::int32_t;
    program_memory const m{context.run, context.unit.write_pos};
    auto& r = context.reader;
    m.store(0, in);

    value const s2 = own<-924, 240, lfo0>(m, r);
    value const s3 = own<-2864, 668, lfo1_inv>(m, r);
    value const s4 = own<-4492, 504, lfo0>(m, r);
    value const s5 = own<-6408, 956, lfo1_inv>(m, r);
    value const s6 = own<-13474, 738, lfo1_inv>(m, r);
    value const s7 = own<-15224, 998, lfo1_inv>(m, r);
    value const s8 = own<-16990, 646, lfo1_inv>(m, r);
    value const s9 = own<-924, 258, lfo1_inv>(m, r);
    value const s10 = own<-2864, 260, lfo0>(m, r);
    value const s11 = own<-4492, 918, lfo1_inv>(m, r);
    value const s12 = own<-6408, 554, lfo0>(m, r);
    value const s13 = own<-13474, 726, lfo0>(m, r);
    value const s14 = own<-15224, 416, lfo0>(m, r);
    value const s15 = own<-18936, 982, lfo2>(m, r);
    out->left = -mul_div<9, 8>(s9) - mul_div<9, 8>(s10) - mul_div<9, 8>(s11) - mul_div<9, 8>(s12) -
                mul_div<9, 8>(s13) - mul_div<9, 8>(s14) - mul_div<9, 8>(s15);
    out->right = -mul_div<9, 8>(s2) - mul_div<9, 8>(s3) - mul_div<9, 8>(s4) - mul_div<9, 8>(s5) -
                 mul_div<9, 8>(s6) - mul_div<9, 8>(s7) - mul_div<9, 8>(s8);

    // Input low-pass: halves of two 16-bit words always fit, so its store never limits.
    value const lp = div<2>(m.behind(0, 2)) + div<2>(m.behind(-26694, 2));
    m.store(-26694, lp);

    // Diffuser: each stage stores the negated sum and hands the next its delayed value less 3/4 of that
    // sum, the later stages re-reading their tap after the store.
    value const s19 = m.behind(-6, 38);
    value const d1 = mul_div<3, 4>(s19) + div<2>(lp);
    m.store(-6, -d1);
    value const s21 = m.behind(-48, 90);
    value const d2 = mul_div<3, 4>(s21) + s19 - mul_div<3, 4>(d1);
    m.store(-48, -d2);
    value const s24 = member<-142, 168, lfo0>(m, r);
    value const d3 = mul_div<3, 4>(s24) + s21 - mul_div<3, 4>(d2);
    m.store(-142, -d3);
    value const s27 = member<-314, 250, lfo2>(m, r);
    value const s28 = member<-142, 168, lfo0>(m, r);
    value const d4 = mul_div<3, 4>(s27) + s28 - mul_div<3, 4>(d3);
    m.store(-314, -d4);
    value const s30 = member<-568, 352, lfo0>(m, r);
    value const s31 = member<-314, 250, lfo2>(m, r);
    value const d5 = mul_div<3, 4>(s30) + s31 - mul_div<3, 4>(d4);
    m.store(-568, -d5);
    value const s33 = member<-568, 352, lfo0>(m, r);
    value const y = mul_div<3, 4>(d5) - s33; // the stage's output, negated

    // Loop A.
    value const s34 = own<-924, 1936, lfo2>(m, r);
    value const s35 = member<-7904, 1356, lfo2>(m, r);
    value const w1 = -div<2>(s35) - mul_div<5, 8>(s34);
    m.store(-7904, w1);
    value const s37 = member<-7904, 1356, lfo2>(m, r);
    m.store(-2864, s37 + div<2>(w1));
    value const s39 = own<-2864, 1624, lfo2>(m, r);
    value const s40 = member<-9264, 1024, lfo0>(m, r);
    value const w2 = -div<2>(s40) - div<2>(s39);
    m.store(-9264, w2);
    value const s42 = member<-9264, 1024, lfo0>(m, r);
    m.store(-4492, s42 + div<2>(w2));
    value const s44 = own<-4492, 1912, lfo2>(m, r);
    value const s45 = member<-10292, 1512, lfo2>(m, r);
    value const w3 = -div<2>(s45) - mul_div<5, 8>(s44);
    m.store(-10292, w3);
    value const s47 = member<-10292, 1512, lfo2>(m, r);
    m.store(-6408, s47 + div<2>(w3));
    value const s49 = own<-6408, 1492, lfo2>(m, r);
    value const s50 = member<-11808, 1662, lfo0>(m, r);
    value const w4 = -div<2>(s50) - mul_div<5, 8>(s49);
    m.store(-11808, w4);
    value const s52 = member<-11808, 1662, lfo0>(m, r);
    m.store(-924, div<2>(w4) + s52 + y);

    // Loop B.
    value const s54 = own<-13474, 1746, lfo2>(m, r);
    value const s55 = member<-20960, 1024, lfo0>(m, r);
    value const w5 = -div<2>(s55) - mul_div<5, 8>(s54);
    m.store(-20960, w5);
    value const s57 = member<-20960, 1024, lfo0>(m, r);
    m.store(-15224, s57 + div<2>(w5));
    value const s60 = own<-15224, 1762, lfo2>(m, r);
    value const s61 = member<-21988, 1562, lfo2>(m, r);
    value const w6 = -div<2>(s61) - div<2>(s60);
    m.store(-21988, w6);
    value const s63 = member<-21988, 1562, lfo2>(m, r);
    m.store(-16990, s63 + div<2>(w6));
    value const s65 = own<-16990, 1942, lfo2>(m, r);
    value const s66 = member<-23554, 1268, lfo0>(m, r);
    value const w7 = -div<2>(s66) - mul_div<5, 8>(s65);
    m.store(-23554, w7);
    value const s68 = member<-23554, 1268, lfo0>(m, r);
    m.store(-18936, s68 + div<2>(w7));
    value const s71 = own<-18936, 2020, lfo3_inv>(m, r);
    value const s72 = member<-24826, 1864, lfo2>(m, r);
    value const w8 = -div<2>(s72) - mul_div<5, 8>(s71);
    m.store(-24826, w8);
    value const s74 = member<-24826, 1864, lfo2>(m, r);
    m.store(-13474, y + div<2>(w8) + s74);
}

// The plug-in's form, instantiated with the loops of its range in mv2/int16_loops_0_to_16.cpp.
extern template void mv2_int16_program_9(std::int32_t, output_pair<std::int32_t>*,
                                         mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;

} // namespace qelm::sarvek
