#pragma once

// MV2's fast gates "35. Fast Gate 150 Msec" to "39. Fast Gate 175 Msec" on 16-bit memory: dense banks of
// modulated taps whose sum drives two chains of three allpass stages with coefficient one half, one chain
// per side. Nothing feeds back around the taps, so a click sounds through each tap once and the response
// ends after the last one; only the one-pole smoothers and the allpass stages ring on.
//
// - 35, 37 and 39 share one network: a smoothed input feeds the tap line at M[32746] (-22), which feeds
//   the long line at M[30766] (-2002) through a filtered, delayed path. Thirty-one early terms at -1/2 and
//   thirty-two late taps (-1/16, +1/8, -1/4, +1/2 in groups of eight, through a smoother) meet on the sum
//   line at M[22] (-32746), which the chains read two samples later at 100 %. Each side is 9/4 of its
//   chain. Program 37 puts a negated pre-delay in front, replaces the two shortest tap-line taps by the
//   tap-line word itself and lies its chains and filter cells 8000 words higher; program 39 enters the
//   input through a one-pole low-pass y = 3y'/4 + in/2.
// - 36 and 38 share the other: a low-passed input at half level feeds the tap line, twenty-five gate taps
//   at -1/2 make the gate sum at M[22], and each side is 3/2 of its chain. Program 36 pre-delays and
//   inverts the input first.
//
// Offsets are written modulo 32768 (M[o] is word (write_pos + o) mod 32768), so M[22] is 22 words ahead of
// the write position, the word a line 32746 words long reads back. D(1, 1) and D(23, 1) read the words just
// stored at 0 and 22: len(1) is 1 at every size. Every gain truncates its own term toward zero, sums stay
// 32-bit, only the stores limit to 16 bits, and the outputs leave unclamped. The chains' modulated stages
// are read through the unit's tap instances, every other modulated read in place; in the allpass kinds each
// read takes the next slot, so a stage read twice holds two states.

#include "emulations/mv2/out_of_line_programs.h"
#include "emulations/program_inline.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qelm::sarvek {
namespace mv2::fast_gates {

using value = std::int32_t;

inline constexpr std::int32_t tap_line = 32746;  // -22
inline constexpr std::int32_t long_line = 30766; // -2002
inline constexpr std::int32_t sum_line = 22;     // -32746

// Length factors, L(N) = N / 2 samples at 100 %.
// The tap line's early taps of programs 35 and 39 (37 reads the last three).
inline constexpr std::array<std::uint16_t, 5> tap_line_lengths{440, 802, 1046, 1500, 1728};
// The long line's modulated early taps, after its plain one of N 128.
inline constexpr std::array<std::uint16_t, 25> early_lengths{
    236,  464,  866,  1108, 1482, 1722, 2090, 2296, 2510, 2884, 3156, 3440, 3744,
    4070, 4240, 4532, 4900, 5136, 5448, 5776, 6066, 6302, 6512, 6982, 7110,
};
// The late taps, longest first, eight to a row: weights -1/16, +1/8, -1/4 and +1/2 by row.
inline constexpr std::array<std::uint16_t, 32> late_lengths{
    16188, 15696, 15584, 15028, 14922, 14756, 14276, 14182,
    13728, 13452, 13312, 12836, 12726, 12306, 12034, 11932,
    11454, 11312, 10988, 10636, 10520, 10036, 9914,  9466,
    9252,  9100,  8676,  8418,  8090,  7840,  7598,  7236,
};
// The gate of programs 36 and 38 on the tap line.
inline constexpr std::array<std::uint16_t, 25> gate_lengths{
    304,  444,  802,  1046, 1500, 1728, 2108, 2216, 2444, 2846, 3088, 3462, 3702,
    4070, 4276, 4490, 4864, 5136, 5420, 5724, 6050, 6220, 6512, 6880, 7116,
};

// The LFO outputs of a bank cycle by one output per tap, up or down from the output of the bank's first
// entry; an odd output is read inverted.
[[nodiscard]] constexpr lfo_choice cycled(int first, int step, std::size_t i) noexcept
{
    int const k = ((first + step * static_cast<int>(i)) % 4 + 4) % 4;
    return {static_cast<std::uint8_t>(k), k % 2 == 1};
}

// Entries [From, From + Count) of bank `Lengths` on the line written at `Base`, read in order in place,
// each weighted Sign / Divisor by itself.
template <auto const& Lengths, std::size_t From, std::size_t Count, std::int32_t Base, int First, int Step,
          int Sign, int Divisor, class Steps, std::size_t... I>
[[QELM_PROGRAM_INLINE]] inline value weighted_taps(Steps const& s, std::index_sequence<I...>) noexcept
{
    value sum = 0;
    ((sum += gain<Sign, Divisor>(
          s.template modulated<tap_of(Lengths[From + I], Base, cycled(First, Step, From + I))>())),
     ...);
    return sum;
}
template <auto const& Lengths, std::size_t From, std::size_t Count, std::int32_t Base, int First, int Step,
          int Sign, int Divisor, class Steps>
[[QELM_PROGRAM_INLINE]] inline value weighted_taps(Steps const& s) noexcept
{
    return weighted_taps<Lengths, From, Count, Base, First, Step, Sign, Divisor>(s, std::make_index_sequence<Count>{});
}

// --- Programs 35, 37 and 39 ------------------------------------------------------------------------------

// Where a program of the long network puts its chains and filter cells, and the LFO outputs of its banks.
struct long_layout {
    std::int32_t shift;                // 0, or 8000 words higher (program 37)
    lfo_choice chain1_second, chain1_third, chain2_second, chain2_third;
    int tap_line_first, early_first, late_first; // the output of each bank's first entry
    lfo_choice feed;                   // the tap-line read that feeds the long line
};

// The last stage of a chain: its sum w and its second read z'; the side is 9/4 of w/2 - z'.
struct chain_end {
    value w;
    value z;
};

// One chain of three stages with coefficient 1/2 on input x: the first plain and stored negated, the
// second stored as it is, the third stored negated. Each stage reads its delayed word z before its store
// and z' after it; the sums go on unlimited.
template <std::int32_t First, std::uint32_t FirstN, program_tap Second, program_tap Third, class Steps>
[[QELM_PROGRAM_INLINE]] inline chain_end long_chain(Steps const& s, value x) noexcept
{
    value const z1 = s.fixed(First, FirstN);
    value const w1 = x + gain<1, 2>(z1);
    s.write(First, -w1);
    value const z1_again = s.fixed(First, FirstN);
    value const z2 = s.template modulated<Second>();
    value const w2 = gain<1, 2>(w1) - z1_again - gain<1, 2>(z2);
    s.write(Second.b, w2);
    value const z2_again = s.template modulated<Second>();
    value const z3 = s.template modulated<Third>();
    value const w3 = z2_again + gain<1, 2>(z3) + gain<1, 2>(w2);
    s.write(Third.b, -w3);
    return {w3, s.template modulated<Third>()};
}

// 9/4 of a chain's output, as two terms rounded apart.
[[nodiscard]] constexpr value long_side(chain_end c) noexcept
{
    return mul_div<9, 8>(c.w) - mul_div<9, 4>(c.z);
}

// Both chains on the sum line of earlier samples: chain 1 (4596, 4530, 4220) for the right side, chain 2
// (3670, 3582, 3216) for the left.
template <long_layout L, class Steps>
[[QELM_PROGRAM_INLINE]] inline std::pair<chain_end, chain_end> long_chains(Steps const& s) noexcept
{
    constexpr std::int32_t o = L.shift;
    chain_end const right = long_chain<4596 + o, 62, instance(tap_of(306, 4530 + o, L.chain1_second)),
                                       instance(tap_of(546, 4220 + o, L.chain1_third))>(s, s.fixed(sum_line, 4));
    chain_end const left = long_chain<3670 + o, 84, instance(tap_of(362, 3582 + o, L.chain2_second)),
                                      instance(tap_of(466, 3216 + o, L.chain2_third))>(s, s.fixed(sum_line, 4));
    return {left, right};
}

// Minus half of the tap line's entries [From, 5) and of the long line's plain tap and 25 modulated ones.
template <long_layout L, std::size_t From, class Steps>
[[QELM_PROGRAM_INLINE]] inline value early_taps(Steps const& s) noexcept
{
    value sum = weighted_taps<tap_line_lengths, From, 5 - From, tap_line, L.tap_line_first, 1, -1, 2>(s);
    sum += gain<-1, 2>(s.fixed(long_line, 128));
    sum += weighted_taps<early_lengths, 0, 25, long_line, L.early_first, 1, -1, 2>(s);
    return sum;
}

// After the early sum is stored: the late taps into their smoother, the sum line's final word (a quarter
// of the smoother's word less the stored early word, so the limited one), and the long line's feed
// through y = -x/2 - y'/2, stored negated.
template <long_layout L, class Steps>
[[QELM_PROGRAM_INLINE]] inline void late_taps_and_feed(Steps const& s) noexcept
{
    constexpr std::int32_t smoother = 2746 + L.shift; // -30022
    constexpr std::int32_t filter = 2740 + L.shift;   // -30028
    value late = weighted_taps<late_lengths, 0, 8, long_line, L.late_first, -1, -1, 16>(s);
    late += weighted_taps<late_lengths, 8, 8, long_line, L.late_first, -1, 1, 8>(s);
    late += weighted_taps<late_lengths, 16, 8, long_line, L.late_first, -1, -1, 4>(s);
    late += weighted_taps<late_lengths, 24, 8, long_line, L.late_first, -1, 1, 2>(s);
    s.write(smoother, late + gain<1, 2>(s.fixed(smoother, 2)));

    value const smoothed = s.fixed(smoother, 2);
    value const early = s.fixed(sum_line + 1, 1);
    s.write(sum_line, gain<1, 4>(smoothed) - early);

    value const feed = s.template modulated<tap_of(1978, tap_line, L.feed)>();
    s.write(filter, gain<-1, 2>(s.fixed(filter, 2)) + gain<-1, 2>(feed));
    s.write(long_line, -s.fixed(filter, 2));
}

inline constexpr long_layout layout_35{0, lfo3_inv, lfo1_inv, lfo1_inv, lfo3_inv, 2, 0, 0, lfo3_inv};
inline constexpr long_layout layout_37{8000, lfo1_inv, lfo3_inv, lfo3_inv, lfo1_inv, 2, 2, 2, lfo3_inv};
inline constexpr long_layout layout_39{0, lfo0, lfo2, lfo2, lfo0, 3, 1, 1, lfo0};

// --- Programs 36 and 38 ----------------------------------------------------------------------------------

// Both chains on the gate sum of earlier samples: chain 1 (4596, 4550, 4440) for the right side, chain 2
// (4090, 4022, 3868) for the left. A stage stores v = u - z/2 and passes z' + v/2, the next stage taking
// minus that; the first stage of each takes minus half the gate sum. A plain stage's z is its own z'.
// Each side is 3/2 of its chain's last output, as two terms rounded apart.
template <lfo_choice A3, lfo_choice B2, lfo_choice B3, class Steps>
[[QELM_PROGRAM_INLINE]] inline output_pair<value> short_chains(Steps const& s) noexcept
{
    constexpr program_tap a3 = instance(tap_of(346, 4440, A3));
    constexpr program_tap b2 = instance(tap_of(150, 4022, B2));
    constexpr program_tap b3 = instance(tap_of(266, 3868, B3));

    value const x = s.fixed(sum_line, 4);
    value const a1_z = s.fixed(4596, 42);
    value const a1 = gain<-1, 2>(x) + gain<-1, 2>(a1_z);
    s.write(4596, a1);
    value const a2_z = s.fixed(4550, 106);
    value const a2 = gain<-1, 2>(a1) + gain<-1, 2>(a2_z) - a1_z;
    s.write(4550, a2);
    value const a3_z = s.template modulated<a3>();
    value const a3_v = -a2_z + gain<-1, 2>(a3_z) + gain<-1, 2>(a2);
    s.write(4440, a3_v);
    value const a3_z_again = s.template modulated<a3>();

    value const b1_z = s.fixed(4090, 64);
    value const b1 = gain<-1, 2>(x) + gain<-1, 2>(b1_z);
    s.write(4090, b1);
    value const b2_z = s.template modulated<b2>();
    value const b2_v = gain<-1, 2>(b1) - b1_z + gain<-1, 2>(b2_z);
    s.write(4022, b2_v);
    value const b2_z_again = s.template modulated<b2>();
    value const b3_z = s.template modulated<b3>();
    value const b3_v = -b2_z_again + gain<-1, 2>(b3_z) + gain<-1, 2>(b2_v);
    s.write(3868, b3_v);
    value const b3_z_again = s.template modulated<b3>();

    return {mul_div<3, 2>(b3_z_again) + mul_div<3, 4>(b3_v), mul_div<3, 2>(a3_z_again) + mul_div<3, 4>(a3_v)};
}

// The tap line's twenty-five gate taps at -1/2, stored as the gate sum.
template <int First, class Steps>
[[QELM_PROGRAM_INLINE]] inline void gate(Steps const& s) noexcept
{
    s.write(sum_line, weighted_taps<gate_lengths, 0, 25, tap_line, First, 1, -1, 2>(s));
}

} // namespace mv2::fast_gates

// "35. Fast Gate 150 Msec": 71 modulated reads (slots 0 to 7 the chains, 8 to 37 the early taps, 38 to 69
// the late taps, 70 the long line's feed).
template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_35(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    using namespace mv2::fast_gates;
    constexpr long_layout l = layout_35;
    program_step<mv2_int16_context<Trace, Run>> const s{context};
    s.input(in);
    auto const [left, right] = long_chains<l>(s);
    // The input cell becomes y = x/2 + y'/2 over the limited input word.
    s.write(0, gain<1, 2>(s.fixed(1, 1)) + gain<1, 2>(s.fixed(0, 2)));
    s.write(tap_line, mul_div<3, 8>(s.fixed(0, 20)));
    s.write(sum_line, early_taps<l, 0>(s));
    late_taps_and_feed<l>(s);
    *out = {long_side(left), long_side(right)};
}

// "36. Fast Gate 75 Msec": 32 modulated reads (slot 0 the pre-delay, 1 to 6 the chains, 7 to 31 the gate).
template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_36(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    using namespace mv2::fast_gates;
    constexpr std::int32_t input_line = 3592; // -29176
    constexpr std::int32_t inverted = 32766;  // -2
    constexpr std::int32_t low_pass = 32758;  // -10
    program_step<mv2_int16_context<Trace, Run>> const s{context};
    s.write(input_line, in);
    s.write(inverted, -s.template modulated<tap_of(3000, input_line, lfo3_inv)>());
    *out = short_chains<lfo0, lfo0, lfo2>(s);
    s.write(low_pass, gain<1, 2>(s.fixed(inverted, 8)) + gain<1, 2>(s.fixed(low_pass, 2)));
    s.write(tap_line, gain<1, 2>(s.fixed(low_pass, 10)));
    gate<2>(s);
}

// "37. Fast Gate 200 Msec": 70 modulated reads (slots 0 to 7 the chains, 8 the pre-delay, 9 to 36 the
// early taps, 37 to 68 the late taps, 69 the long line's feed).
template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_37(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    using namespace mv2::fast_gates;
    constexpr long_layout l = layout_37;
    constexpr std::int32_t pre_delay = 10728; // -22040
    constexpr std::int32_t delayed = 32764;   // -4
    constexpr std::int32_t smoother = 32760;  // -8
    program_step<mv2_int16_context<Trace, Run>> const s{context};
    auto const [left, right] = long_chains<l>(s);
    // Negated before it is limited: 32768 and up store -32768, -32768 and below 32767.
    s.write(pre_delay, -in);
    s.write(delayed, -s.template modulated<tap_of(3000, pre_delay, lfo3_inv)>());
    s.write(smoother, gain<1, 2>(s.fixed(delayed, 4)) + gain<1, 2>(s.fixed(smoother, 2)));
    value const direct = mul_div<3, 8>(s.fixed(smoother, 12));
    s.write(tap_line, direct);
    s.write(sum_line, gain<-1, 2>(direct) + early_taps<l, 2>(s));
    late_taps_and_feed<l>(s);
    *out = {long_side(left), long_side(right)};
}

// "38. Fast Gate 100 Msec": 31 modulated reads (slots 0 to 5 the chains, 6 to 30 the gate).
template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_38(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    using namespace mv2::fast_gates;
    constexpr std::int32_t low_pass = 32764; // -4
    program_step<mv2_int16_context<Trace, Run>> const s{context};
    *out = short_chains<lfo2, lfo2, lfo3_inv>(s);
    // The input enters halved but not limited; only the low-pass word is.
    s.write(low_pass, mul_div<3, 4>(s.fixed(low_pass, 2)) + gain<1, 2>(in));
    s.write(tap_line, gain<1, 2>(s.fixed(low_pass, 16)));
    gate<0>(s);
}

// "39. Fast Gate 175 Msec": 71 modulated reads, placed as in program 35.
template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_39(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    using namespace mv2::fast_gates;
    constexpr long_layout l = layout_39;
    constexpr std::int32_t smoother = 32764; // -4
    program_step<mv2_int16_context<Trace, Run>> const s{context};
    auto const [left, right] = long_chains<l>(s);
    s.write(smoother, mul_div<3, 4>(s.fixed(smoother, 2)) + gain<1, 2>(in));
    s.write(tap_line, mul_div<3, 8>(s.fixed(smoother, 16)));
    s.write(sum_line, early_taps<l, 0>(s));
    late_taps_and_feed<l>(s);
    *out = {long_side(left), long_side(right)};
}

// The plug-in's forms, instantiated with the loops of their range in mv2/int16_loops_34_to_49.cpp.
extern template void mv2_int16_program_35(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_int16_program_36(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_int16_program_37(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_int16_program_38(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_int16_program_39(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;

} // namespace qelm::sarvek
