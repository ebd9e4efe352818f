#pragma once

// MV2's "10. Medium Bright .6 Sec" on 16-bit memory: the network of "9. Medium Dark .5 Sec" without its
// input low-pass. A diffuser of five allpass stages (coefficient 3/4) takes half the input of the sample
// before and feeds its output into two loops that do not feed each other, each four blocks of a line
// taken in at 5/8 and an allpass with coefficient 1/2; the fourth block's output returns to the loop's
// first line with the injection. Each side sums 9/8 of seven modulated taps on the loops' lines, read
// before any line is written.
//
// 44 modulated reads per device sample: the output taps and the loop lines' reads in place, the
// diffuser's and the loop allpasses' through the unit's tap instances (each of those read twice, before
// and after its own store, on two allpass slots). Values go on unlimited; only the stores limit to 16 bits.

#include "emulations/mv2/out_of_line_programs.h"
#include "emulations/mv2/reverb_steps.h"

#include <cstdint>

namespace qelm::sarvek {

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_10(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    using namespace mv2;
    using value = std::int32_t;
    program_memory const m{context.run, context.unit.write_pos};
    auto& r = context.reader;
    m.store(0, in);

    value const s2 = own<-924, 240, lfo2>(m, r);
    value const s3 = own<-2864, 668, lfo3_inv>(m, r);
    value const s4 = own<-4492, 504, lfo2>(m, r);
    value const s5 = own<-6408, 956, lfo3_inv>(m, r);
    value const s6 = own<-13474, 738, lfo3_inv>(m, r);
    value const s7 = own<-15224, 998, lfo3_inv>(m, r);
    value const s8 = own<-16990, 646, lfo3_inv>(m, r);
    value const s9 = own<-924, 258, lfo3_inv>(m, r);
    value const s10 = own<-2864, 260, lfo2>(m, r);
    value const s11 = own<-4492, 918, lfo3_inv>(m, r);
    value const s12 = own<-6408, 554, lfo2>(m, r);
    value const s13 = own<-13474, 726, lfo2>(m, r);
    value const s14 = own<-15224, 416, lfo2>(m, r);
    value const s15 = own<-18936, 982, lfo0>(m, r);
    out->left = mul_div<9, 8>(s9) + mul_div<9, 8>(s10) + mul_div<9, 8>(s11) + mul_div<9, 8>(s12) +
                mul_div<9, 8>(s13) + mul_div<9, 8>(s14) + mul_div<9, 8>(s15);
    out->right = mul_div<9, 8>(s2) + mul_div<9, 8>(s3) + mul_div<9, 8>(s4) + mul_div<9, 8>(s5) +
                 mul_div<9, 8>(s6) + mul_div<9, 8>(s7) + mul_div<9, 8>(s8);

    // Diffuser: each stage stores the negated sum and hands the next its delayed value less 3/4 of that
    // sum, the later stages re-reading their tap after the store.
    value const s16 = m.behind(-6, 38);
    value const d1 = mul_div<3, 4>(s16) + div<2>(m.behind(0, 2));
    m.store(-6, -d1);
    value const s19 = m.behind(-48, 90);
    value const d2 = mul_div<3, 4>(s19) + s16 - mul_div<3, 4>(d1);
    m.store(-48, -d2);
    value const s22 = member<-142, 168, lfo2>(m, r);
    value const d3 = mul_div<3, 4>(s22) + s19 - mul_div<3, 4>(d2);
    m.store(-142, -d3);
    value const s25 = member<-314, 250, lfo0>(m, r);
    value const s26 = member<-142, 168, lfo2>(m, r);
    value const d4 = mul_div<3, 4>(s25) + s26 - mul_div<3, 4>(d3);
    m.store(-314, -d4);
    value const s28 = member<-568, 352, lfo2>(m, r);
    value const s29 = member<-314, 250, lfo0>(m, r);
    value const d5 = mul_div<3, 4>(s28) + s29 - mul_div<3, 4>(d4);
    m.store(-568, -d5);
    value const s31 = member<-568, 352, lfo2>(m, r);
    value const y = s31 - mul_div<3, 4>(d5);

    // Loop A.
    value const s32 = own<-924, 1936, lfo0>(m, r);
    value const s33 = member<-7904, 1356, lfo0>(m, r);
    value const w1 = -div<2>(s33) - mul_div<5, 8>(s32);
    m.store(-7904, w1);
    value const s35 = member<-7904, 1356, lfo0>(m, r);
    m.store(-2864, s35 + div<2>(w1));
    value const s37 = own<-2864, 1624, lfo0>(m, r);
    value const s38 = member<-9264, 1024, lfo2>(m, r);
    value const w2 = -div<2>(s38) - mul_div<5, 8>(s37);
    m.store(-9264, w2);
    value const s40 = member<-9264, 1024, lfo2>(m, r);
    m.store(-4492, s40 + div<2>(w2));
    value const s42 = own<-4492, 1912, lfo0>(m, r);
    value const s43 = member<-10292, 1512, lfo0>(m, r);
    value const w3 = -div<2>(s43) - mul_div<5, 8>(s42);
    m.store(-10292, w3);
    value const s45 = member<-10292, 1512, lfo0>(m, r);
    m.store(-6408, s45 + div<2>(w3));
    value const s47 = own<-6408, 1492, lfo0>(m, r);
    value const s48 = member<-11808, 1662, lfo2>(m, r);
    value const w4 = -div<2>(s48) - mul_div<5, 8>(s47);
    m.store(-11808, w4);
    value const s50 = member<-11808, 1662, lfo2>(m, r);
    m.store(-924, div<2>(w4) + s50 + y);

    // Loop B.
    value const s52 = own<-13474, 1746, lfo0>(m, r);
    value const s53 = member<-20960, 1024, lfo2>(m, r);
    value const w5 = -div<2>(s53) - mul_div<5, 8>(s52);
    m.store(-20960, w5);
    value const s55 = member<-20960, 1024, lfo2>(m, r);
    m.store(-15224, s55 + div<2>(w5));
    value const s58 = own<-15224, 1762, lfo0>(m, r);
    value const s59 = member<-21988, 1562, lfo0>(m, r);
    value const w6 = -div<2>(s59) - mul_div<5, 8>(s58);
    m.store(-21988, w6);
    value const s61 = member<-21988, 1562, lfo0>(m, r);
    m.store(-16990, s61 + div<2>(w6));
    value const s63 = own<-16990, 1942, lfo0>(m, r);
    value const s64 = member<-23554, 1268, lfo2>(m, r);
    value const w7 = -div<2>(s64) - mul_div<5, 8>(s63);
    m.store(-23554, w7);
    value const s67 = member<-23554, 1268, lfo2>(m, r);
    m.store(-18936, s67 + div<2>(w7));
    value const s69 = own<-18936, 2020, lfo1_inv>(m, r);
    value const s70 = member<-24826, 1864, lfo3_inv>(m, r);
    value const w8 = -div<2>(s70) - mul_div<5, 8>(s69);
    m.store(-24826, w8);
    value const s72 = member<-24826, 1864, lfo3_inv>(m, r);
    m.store(-13474, y + div<2>(w8) + s72);
}

// The plug-in's form, instantiated with the loops of its range in mv2/int16_loops_0_to_16.cpp.
extern template void mv2_int16_program_10(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;

} // namespace qelm::sarvek
