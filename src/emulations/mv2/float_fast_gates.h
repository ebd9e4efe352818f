#pragma once

// MV2's fast gates "35. Fast Gate 150 Msec", "36. Fast Gate 75 Msec", "37. Fast Gate 200 Msec" and "39.
// Fast Gate 175 Msec" on float memory: the networks of their 16-bit forms (fast_gates.h), with the same
// banks and LFO cycles, in single precision. The banks are read into arrays in table order, every read
// taking its allpass slot as it comes, and only then summed, each in the unit's grouping: the gate banks
// strictly from left to right (program 36 in seven groups, 37 as two interleaved halves), the tail banks
// in four groups of eight with 1/2, -1/4, 1/8 and -1/16 from the nearest group to the farthest.
//
// The diffuser input word at 22 is stored twice per sample: the gate sum first, then a quarter of the
// tail word less that sum, read back from memory. Nothing is limited.

#include "emulations/mv2/fast_gates.h"
#include "emulations/program_inline.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qelm::sarvek::mv2::fast_gates {

// Entries [From, From + Count) of bank `Lengths` on the line written at `Base`, read in order in place.
template <auto const& Lengths, std::size_t From, std::size_t Count, std::int32_t Base, int First, int Step,
          class Steps, std::size_t... I>
[[nodiscard, QELM_PROGRAM_INLINE]] inline std::array<float, Count> float_bank(Steps const& s,
                                                                              std::index_sequence<I...>) noexcept
{
    return {s.template modulated<tap_of(Lengths[From + I], Base, cycled(First, Step, From + I))>()...};
}
template <auto const& Lengths, std::size_t From, std::size_t Count, std::int32_t Base, int First, int Step,
          class Steps>
[[nodiscard, QELM_PROGRAM_INLINE]] inline std::array<float, Count> float_bank(Steps const& s) noexcept
{
    return float_bank<Lengths, From, Count, Base, First, Step>(s, std::make_index_sequence<Count>{});
}

// Adds `terms` to `sum` one at a time, in order.
template <class Terms>
[[nodiscard, QELM_PROGRAM_INLINE]] inline float float_running_sum(float sum, Terms const& terms) noexcept
{
    for (float const t : terms)
        sum += t;
    return sum;
}

// A chain of three sections of coefficient 1/2 on the diffuser input x: the first on a plain read, the
// other two on modulated ones, each node t stored -t; returns the last node and its second read.
struct float_chain_end {
    float t;
    float again;
};

template <std::int32_t First, std::uint32_t FirstN, program_tap Second, program_tap Third, class Steps>
[[nodiscard, QELM_PROGRAM_INLINE]] inline float_chain_end float_long_chain(Steps const& s, float x) noexcept
{
    float const t1 = s.fixed(First, FirstN) * 0.5f + x;
    s.write(First, -t1);
    float const p2 = s.fixed(First, FirstN);
    float const t2 = s.template modulated<Second>() * 0.5f + (p2 - t1 * 0.5f);
    s.write(Second.b, -t2);
    float const p3 = s.template modulated<Second>();
    float const t3 = s.template modulated<Third>() * 0.5f + (p3 - t2 * 0.5f);
    s.write(Third.b, -t3);
    return {t3, s.template modulated<Third>()};
}

// Both chains of programs 35, 37 and 39 on the diffuser input of two samples ago: chain A (right), then
// chain B (left).
template <long_layout L, class Steps>
[[nodiscard, QELM_PROGRAM_INLINE]] inline std::pair<float_chain_end, float_chain_end> float_long_chains(Steps const& s) noexcept
{
    constexpr std::int32_t o = L.shift;
    float_chain_end const a = float_long_chain<4596 + o, 62, instance(tap_of(306, 4530 + o, L.chain1_second)),
                                               instance(tap_of(546, 4220 + o, L.chain1_third))>(s, s.fixed(sum_line, 4));
    float_chain_end const b = float_long_chain<3670 + o, 84, instance(tap_of(362, 3582 + o, L.chain2_second)),
                                               instance(tap_of(466, 3216 + o, L.chain2_third))>(s, s.fixed(sum_line, 4));
    return {a, b};
}

// The tail bank's four groups, G1 the farthest; `q` joins the nearest group.
struct float_tail_groups {
    float g1, g2, g3, g4;
};

// The tail word's new value from the groups.
[[nodiscard]] constexpr float float_tail(float_tail_groups g) noexcept
{
    return ((g.g2 * 0.125f + g.g3 * -0.25f) + g.g4 * 0.5f) + g.g1 * -0.0625f;
}

// After the gate sum is stored: a quarter of the tail word of two samples ago less that sum, then the
// gate line's feed, a recursive section on the feed line's long tap, stored negated into the gate line.
template <long_layout L, class Steps>
[[QELM_PROGRAM_INLINE]] inline void float_diffuser_input_and_feed(Steps const& s) noexcept
{
    constexpr std::int32_t tail_word = 2746 + L.shift;
    constexpr std::int32_t gate_feed = 2740 + L.shift;
    float const p = s.fixed(tail_word, 2);
    s.write(sum_line, p * 0.25f - s.word(sum_line));
    float const m = s.template modulated<tap_of(1978, tap_line, L.feed)>();
    s.write(gate_feed, (m + s.fixed(gate_feed, 2)) * -0.5f);
    s.write(long_line, -s.fixed(gate_feed, 2));
}

// Programs 35 and 39: one network, two input sections.
template <long_layout L, bool StoresInput, class Steps>
[[QELM_PROGRAM_INLINE]] inline void float_fast_gate_35_39(Steps const& s, float in, output_pair<float>& out) noexcept
{
    constexpr std::int32_t tail_word = 2746;
    if constexpr (StoresInput)
        s.input(in);
    auto const [a, b] = float_long_chains<L>(s);

    if constexpr (StoresInput) {
        // The input word becomes the mean of itself and the word before it.
        float const p = s.fixed(0, 2);
        s.write(0, (p + s.word(0)) * 0.5f);
        s.write(tap_line, s.fixed(0, 20) * 0.375f);
    } else {
        constexpr std::int32_t filter = -4;
        s.write(filter, in * 0.5f + s.fixed(filter, 2) * 0.75f);
        s.write(tap_line, s.fixed(filter, 16) * 0.375f);
    }

    std::array<float, 5> const early = float_bank<tap_line_lengths, 0, 5, tap_line, L.tap_line_first, 1>(s);
    float const plain = s.fixed(long_line, 128);
    std::array<float, 25> const gate = float_bank<early_lengths, 0, 25, long_line, L.early_first, 1>(s);
    float const t9 = float_running_sum((((early[0] + early[1]) + early[2]) + early[3]) + early[4] + plain, gate);
    s.write(sum_line, t9 * -0.5f);
    out.left = b.t * 1.125f - b.again * 2.25f;

    std::array<float, 32> const r = float_bank<late_lengths, 0, 32, long_line, L.late_first, -1>(s);
    float const q = s.fixed(tail_word, 2);
    float const g1 = ((((((r[0] + r[1]) + r[2]) + r[3]) + r[4]) + r[5]) + r[6]) + r[7];
    float const g2 = (((r[8] + r[9]) + (r[10] + r[11])) + ((r[12] + r[13]) + r[14])) + r[15];
    float const g3 = (((r[16] + r[17]) + (r[18] + r[19])) + ((r[20] + r[21]) + r[22])) + r[23];
    float const g4 = ((((r[24] + r[25]) + (r[26] + r[27])) + ((r[28] + r[29]) + r[30])) + r[31]) + q;
    s.write(tail_word, float_tail({g1, g2, g3, g4}));
    out.right = a.t * 1.125f - a.again * 2.25f;

    float_diffuser_input_and_feed<L>(s);
}

} // namespace qelm::sarvek::mv2::fast_gates

namespace qelm::sarvek {

// 71 modulated reads (slots 0 to 7 the chains, 8 to 37 the gate bank, 38 to 69 the tail bank, 70 the
// gate line's feed).
template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_35(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float in) noexcept
{
    using namespace mv2::fast_gates;
    program_step<mv2_float_args<Trace, Run>> const s{*args};
    float_fast_gate_35_39<layout_35, true>(s, in, *out);
}

// 71 modulated reads, placed as in program 35; the raw input is stored nowhere.
template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_39(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float in) noexcept
{
    using namespace mv2::fast_gates;
    program_step<mv2_float_args<Trace, Run>> const s{*args};
    float_fast_gate_35_39<layout_39, false>(s, in, *out);
}

// 32 modulated reads (slot 0 the input tap, 1 to 6 the chains, 7 to 31 the gate bank).
template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_36(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float in) noexcept
{
    using namespace mv2::fast_gates;
    constexpr std::int32_t input_line = 3592;
    constexpr std::int32_t negated = -2;
    constexpr std::int32_t smoother = -10;
    constexpr program_tap a3 = instance(tap_of(346, 4440, lfo0));
    constexpr program_tap b2 = instance(tap_of(150, 4022, lfo0));
    constexpr program_tap b3 = instance(tap_of(266, 3868, lfo2));
    program_step<mv2_float_args<Trace, Run>> const s{*args};
    s.write(input_line, in);
    s.write(negated, -s.template modulated<tap_of(3000, input_line, lfo3_inv)>());

    // Chain A: its first section stores -t/2 of the plain sum t and hands on d' - t/4.
    float const t1 = s.fixed(4596, 42) + s.fixed(sum_line, 4);
    s.write(4596, t1 * -0.5f);
    float const a1_again = s.fixed(4596, 42);
    float const t2 = s.fixed(4550, 106) * 0.5f + (a1_again - t1 * 0.25f);
    s.write(4550, -t2);
    float const a2_again = s.fixed(4550, 106);
    float const t3 = s.template modulated<a3>() * 0.5f + (t2 * -0.5f + a2_again);
    s.write(a3.b, -t3);
    float const t4 = s.template modulated<a3>();

    // Chain B.
    float const t5 = s.fixed(4090, 64) + s.fixed(sum_line, 4);
    s.write(4090, t5 * -0.5f);
    float const b1_again = s.fixed(4090, 64);
    float const t6 = s.template modulated<b2>() * 0.5f + (b1_again - t5 * 0.25f);
    s.write(b2.b, -t6);
    float const b2_again = s.template modulated<b2>();
    float const t7 = (s.template modulated<b3>() * 0.5f + b2_again) + t6 * -0.5f;
    s.write(b3.b, -t7);
    float const t8 = s.template modulated<b3>();

    s.write(smoother, (s.fixed(smoother, 2) + s.fixed(negated, 8)) * 0.5f);
    s.write(tap_line, 0.5f * s.fixed(smoother, 10));

    std::array<float, 25> const g = float_bank<gate_lengths, 0, 25, tap_line, 2, 1>(s);
    float const s1 = g[0] + g[1];
    float const s2 = g[2] + g[3];
    float const s3 = (g[4] + g[5]) + g[6];
    float const s4 = ((g[7] + g[8]) + g[9]) + g[10];
    float const s5 = (((g[11] + g[12]) + g[13]) + g[14]) + g[15];
    float const s6 = ((((g[16] + g[17]) + g[18]) + g[19]) + g[20]) + g[21];
    float const s7 = (g[22] + g[23]) + g[24];
    float const t9 = s7 + (s6 + (s5 + (s4 + (s3 + (s2 + s1)))));
    s.write(sum_line, t9 * -0.5f);

    out->left = t7 * -0.75f + t8 * 1.5f;
    out->right = t3 * -0.75f + t4 * 1.5f;
}

// 70 modulated reads (slots 0 to 7 the chains, 8 the input tap, 9 to 36 the dense bank, 37 to 68 the tail
// bank, 69 the gate line's feed).
template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_37(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float in) noexcept
{
    using namespace mv2::fast_gates;
    constexpr long_layout l = layout_37;
    constexpr std::int32_t input_line = 10728;
    constexpr std::int32_t input_copy = -4;
    constexpr std::int32_t smoother = -8;
    constexpr std::int32_t tail_word = 10746;
    program_step<mv2_float_args<Trace, Run>> const s{*args};
    auto const [a, b] = float_long_chains<l>(s);

    s.write(input_line, -in);
    s.write(input_copy, -s.template modulated<tap_of(3000, input_line, lfo3_inv)>());
    s.write(smoother, (s.fixed(smoother, 2) + s.fixed(input_copy, 4)) * 0.5f);
    float const t9 = s.fixed(smoother, 12);
    s.write(tap_line, t9 * 0.375f);

    // The dense bank as two interleaved halves: Q the feed line's reads, rows 5 to 8 and the even rows
    // from 10, P the plain read and the odd rows from 9.
    std::array<float, 3> const feed = float_bank<tap_line_lengths, 2, 3, tap_line, l.tap_line_first, 1>(s);
    float const plain = s.fixed(long_line, 128);
    std::array<float, 25> const d = float_bank<early_lengths, 0, 25, long_line, l.early_first, 1>(s);
    // d[i] is row i + 5.
    float q = (((((feed[0] + feed[1]) + feed[2]) + d[0]) + d[1]) + d[2]) + d[3];
    for (std::size_t i = 5; i < d.size(); i += 2)
        q += d[i];
    float p = plain;
    for (std::size_t i = 4; i < d.size(); i += 2)
        p += d[i];
    s.write(sum_line, (q + p) * -0.5f - t9 * 0.1875f);

    out->left = b.again * -2.25f + b.t * 1.125f;
    out->right = a.again * -2.25f + a.t * 1.125f;

    std::array<float, 32> const r = float_bank<late_lengths, 0, 32, long_line, l.late_first, -1>(s);
    float const pt = s.fixed(tail_word, 2);
    float const g1 = ((((((r[0] + r[1]) + r[2]) + r[3]) + r[4]) + r[5]) + r[6]) + r[7];
    float const g2 = (((r[12] + r[13]) + r[14]) + ((r[10] + r[11]) + (r[8] + r[9]))) + r[15];
    float const g3 = (((r[20] + r[21]) + r[22]) + ((r[18] + r[19]) + (r[16] + r[17]))) + r[23];
    float const g4 = ((((r[28] + r[29]) + r[30]) + ((r[26] + r[27]) + (r[24] + r[25]))) + r[31]) + pt;
    s.write(tail_word, float_tail({g1, g2, g3, g4}));

    float_diffuser_input_and_feed<l>(s);
}

// The plug-in's forms, instantiated with the loops of their range in mv2/float_loops_34_to_49.cpp.
extern template void mv2_float_program_35(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;
extern template void mv2_float_program_36(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;
extern template void mv2_float_program_37(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;
extern template void mv2_float_program_39(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;

} // namespace qelm::sarvek
