#pragma once

// "32. Slow Gate 250 Msec" on 16-bit memory: a gate of fourteen equal taps (the input word, three taps of
// the input line and ten of a pre-delay line that carries the input about 1000 samples late), nine allpass
// sections in series, and a ring of four lines with allpass sections between them; both outputs read the
// ring. Its offsets lie below the write position and are written here reduced modulo 32768, as the
// listings write theirs (30768 is 2000 words below it).
//
// The sections' reads and the ring's allpass reads go through the unit's tap instances; the output taps,
// the pre-delay sources, the gate taps and the ring taps are read in place. Both kinds take the next
// allpass slot in the allpass kinds: 49 per device sample.

#include "emulations/mv2/out_of_line_programs.h"

namespace qelm::sarvek {

template <class Trace, class Run>
void mv2_int16_program_32(std::int32_t in, output_pair<std::int32_t>* out,
                          mv2_int16_context<Trace, Run> const& context) noexcept
{
    program_step const s{context};
    // The lines by their write offsets.
    constexpr std::int32_t pre_delay = 30768;
    constexpr std::int32_t diffuser_1 = 20764, diffuser_2 = 20270, diffuser_3 = 19888, diffuser_4 = 19506,
                           diffuser_5 = 19056, diffuser_6 = 18456, diffuser_7 = 18384, diffuser_8 = 18242,
                           diffuser_9 = 18030;
    constexpr std::int32_t ring_1 = 17730, ring_allpass_1 = 15106, ring_2 = 14456, ring_allpass_2 = 12432,
                           ring_3 = 11850, feed_forward = 9806, ring_4 = 9290, ring_allpass_3 = 7144;

    s.input(in);
    // The output taps, read before any ring line is written.
    std::int32_t const s2 = s.template modulated<program_tap{246, ring_1, 0, false}>();
    std::int32_t const s3 = s.template modulated<program_tap{722, ring_2, 2, false}>();
    std::int32_t const s4 = s.template modulated<program_tap{1010, ring_3, 1, true}>();
    std::int32_t const s5 = s.template modulated<program_tap{1722, ring_4, 3, true}>();
    std::int32_t const s6 = s.template modulated<program_tap{1252, ring_1, 1, true}>();
    std::int32_t const s7 = s.template modulated<program_tap{1794, ring_2, 3, true}>();
    std::int32_t const s8 = s.fixed(ring_3, 112);
    std::int32_t const s9 = s.template modulated<program_tap{1512, ring_4, 2, false}>();

    // Pre-delay and gate.
    std::int32_t const s10 = s.template modulated<program_tap{2000, 0, 1, true}>();
    std::int32_t const s11 = s.template modulated<program_tap{1998, 0, 0, false}>();
    s.write(pre_delay, div<2>(s10) + div<2>(s11));
    std::int32_t const s13 = s.template modulated<program_tap{8846, pre_delay, 3, true}>();
    std::int32_t const s14 = s.template modulated<program_tap{7974, pre_delay, 2, false}>();
    std::int32_t const s15 = s.template modulated<program_tap{6462, pre_delay, 1, true}>();
    std::int32_t const s16 = s.template modulated<program_tap{5778, pre_delay, 0, false}>();
    std::int32_t const s17 = s.template modulated<program_tap{4442, pre_delay, 3, true}>();
    std::int32_t const s18 = s.template modulated<program_tap{3492, pre_delay, 2, false}>();
    std::int32_t const s19 = s.template modulated<program_tap{2682, pre_delay, 1, true}>();
    std::int32_t const s20 = s.template modulated<program_tap{1846, pre_delay, 0, false}>();
    std::int32_t const s21 = s.template modulated<program_tap{1046, pre_delay, 3, true}>();
    std::int32_t const s22 = s.template modulated<program_tap{218, pre_delay, 2, false}>();
    std::int32_t const s23 = s.template modulated<program_tap{1752, 0, 3, true}>();
    std::int32_t const s24 = s.template modulated<program_tap{870, 0, 2, false}>();
    std::int32_t const s25 = s.template modulated<program_tap{470, 0, 1, true}>();
    std::int32_t const s26 = s.template modulated<instance({490, diffuser_1, 0, false})>();
    // The gate takes the input as stored, saturated.
    std::int32_t const s27 = -div<2>(s13) - div<2>(s14) - div<2>(sat(in)) - div<2>(s15) - div<2>(s16) -
                             div<2>(s17) - div<2>(s18) - div<2>(s19) - div<2>(s20) - div<2>(s21) - div<2>(s22) -
                             div<2>(s23) - div<2>(s24) - div<2>(s25);

    // Nine allpass sections; in the 5/8 ones half of the stored (saturated) word and an eighth of the
    // unsaturated value make the 5/8.
    std::int32_t const s28 = -mul_div<5, 8>(s26) - div<2>(s27) - div<8>(s27);
    s.write(diffuser_1, s28);
    std::int32_t const s29 = s.template modulated<instance({378, diffuser_2, 2, false})>();
    std::int32_t const s30 = s.template modulated<instance({490, diffuser_1, 0, false})>();
    std::int32_t const s31 = -div<2>(sat(s28)) - mul_div<5, 8>(s29) - s30 - div<8>(s28);
    s.write(diffuser_2, s31);
    std::int32_t const s32 = s.template modulated<instance({378, diffuser_3, 0, false})>();
    std::int32_t const s33 = s.template modulated<instance({378, diffuser_2, 2, false})>();
    std::int32_t const s34 = -div<2>(sat(s31)) - mul_div<5, 8>(s32) - s33 - div<8>(s31);
    s.write(diffuser_3, s34);
    std::int32_t const s35 = s.template modulated<instance({446, diffuser_4, 2, false})>();
    std::int32_t const s36 = s.template modulated<instance({378, diffuser_3, 0, false})>();
    std::int32_t const s37 = -div<2>(sat(s34)) - mul_div<5, 8>(s35) - s36 - div<8>(s34);
    s.write(diffuser_4, s37);
    std::int32_t const s38 = s.template modulated<instance({596, diffuser_5, 0, false})>();
    std::int32_t const s39 = s.template modulated<instance({446, diffuser_4, 2, false})>();
    std::int32_t const s40 = -div<2>(sat(s37)) - mul_div<5, 8>(s38) - s39 - div<8>(s37);
    s.write(diffuser_5, s40);
    std::int32_t const s41 = s.template modulated<instance({596, diffuser_5, 0, false})>();
    // The sixth section's fixed read serves as both its delayed values.
    std::int32_t const s42 = s.fixed(diffuser_6, 68);
    std::int32_t const s43 = -div<2>(sat(s40)) - div<2>(s42) - div<8>(s40) - s41;
    s.write(diffuser_6, s43);
    std::int32_t const s44 = s.template modulated<instance({138, diffuser_7, 0, false})>();
    std::int32_t const s45 = -s42 - div<2>(s44) - div<2>(s43);
    s.write(diffuser_7, s45);
    std::int32_t const s46 = s.template modulated<instance({138, diffuser_7, 0, false})>();
    std::int32_t const s47 = s.template modulated<instance({208, diffuser_8, 2, false})>();
    std::int32_t const s48 = -s46 - div<2>(s47) - div<2>(s45);
    s.write(diffuser_8, s48);
    std::int32_t const s49 = s.template modulated<instance({208, diffuser_8, 2, false})>();
    std::int32_t const s50 = s.template modulated<instance({296, diffuser_9, 0, false})>();
    std::int32_t const s51 = -s49 - div<2>(s50) - div<2>(s48);
    s.write(diffuser_9, s51);
    std::int32_t const s52 = s.template modulated<instance({296, diffuser_9, 0, false})>();

    // The ring 1 -> 2 -> 3 -> 4 -> 1; the diffused gate enters at lines 3 and 1.
    std::int32_t const s53 = s.template modulated<program_tap{2620, ring_1, 2, false}>();
    std::int32_t const s54 = s.template modulated<instance({646, ring_allpass_1, 2, false})>();
    std::int32_t const s55 = -div<2>(s54) - div<2>(s53);
    s.write(ring_allpass_1, s55);
    std::int32_t const s56 = s.template modulated<instance({646, ring_allpass_1, 2, false})>();
    s.write(ring_2, s56 + div<2>(s55));
    out->left = div<2>(s6) + div<2>(s7) + div<2>(s8) + div<2>(s9);
    std::int32_t const s59 = s.template modulated<program_tap{2020, ring_2, 0, false}>();
    std::int32_t const s60 = s.template modulated<instance({578, ring_allpass_2, 0, false})>();
    std::int32_t const s61 = -div<2>(s60) - div<2>(s59);
    s.write(ring_allpass_2, s61);
    std::int32_t const s62 = s.template modulated<instance({578, ring_allpass_2, 0, false})>();
    std::int32_t const s63 = s52 + div<2>(s51);
    s.write(ring_3, s63 - div<2>(s61) - s62);
    std::int32_t const s65 = s.template modulated<program_tap{2040, ring_3, 2, false}>();
    s.write(feed_forward, -div<2>(s65));
    std::int32_t const s67 = s.template modulated<program_tap{512, feed_forward, 2, false}>();
    s.write(ring_4, s67 - div<4>(s65));
    std::int32_t const s69 = s.template modulated<program_tap{2142, ring_4, 0, false}>();
    std::int32_t const s70 = s.template modulated<instance({250, ring_allpass_3, 3, true})>();
    std::int32_t const s71 = -div<2>(s70) - div<2>(s69);
    s.write(ring_allpass_3, s71);
    out->right = div<2>(s2) + div<2>(s3) + div<2>(s4) + div<2>(s5);
    std::int32_t const s73 = s.template modulated<instance({250, ring_allpass_3, 3, true})>();
    s.write(ring_1, s63 - div<2>(s71) - s73);
}

extern template void mv2_int16_program_32(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_program_context<std::int16_t> const&) noexcept;

} // namespace qelm::sarvek
