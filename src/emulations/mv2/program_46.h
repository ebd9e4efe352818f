#pragma once

// MV2's "46. Reverse 500 Msec" on 16-bit memory. The input, limited and negated, enters a pre-delay line
// at M[6332]; read back L(4000) samples later and negated again, it heads the input line at M[0], in
// place of the limited input stored there first. Half of that line L(20) back heads the tap line at
// M[-22], which a bank of 64 taps reads (length factors 802 to 22486) in four cascaded segments: segment
// 1 starts from -3/16 of the word just stored in the tap line, each later one from a share (3/32, 3/8,
// 3/4) of the segment before, unlimited; segments 1 to 3 add half of their own word one L(2) back, a
// one-pole smoothing, and store at M[6350], M[6344] and M[6338], segment 4 at M[22]. The terms grow with
// the delay, so the echoes swell toward the end.
//
// Two chains of three allpass sections of coefficient one half take M[22] back through R(22, 4): the
// right chain (line 8596 fixed, 8490 and 8024 modulated) and the left (7394 fixed, 7266 and 6932
// modulated). A modulated line is read before its store and again after it. Each output is -9/4 of its
// last line's second read and of the long tap T(-22, 22614, ~1), less 9/8 of its last section's value: the
// long tap brings the input back at the end of the swell.
//
// 75 modulated reads: the pre-delay read in place (slot 0), the chains' and the long tap's through the
// unit's tap instances (slots 1 to 10), then the bank in place in table order. Every division truncates
// toward zero on its own term or product; the stores limit, the values passed on do not, and the outputs
// leave unlimited.
//
// On float memory the same network, tables and read order, with the input negated at M[6332] only (the
// pre-delay's return heads M[0]), nothing limited, each group of a segment summed and then scaled once by
// its gain, and every sum in the grouping written below, so that a block's output never depends on how
// it was cut.

#include "emulations/mv2/float_bank_taps.h"
#include "emulations/mv2/reverse_bank.h"

#include <array>
#include <cstdint>

namespace qelm::sarvek {

namespace mv2::program_46 {

inline constexpr std::int32_t tap_line = -22;

inline constexpr std::array<bank_row, 14> segment_1{{
    {802, lfo1_inv, -16}, {1500, lfo2, -16}, {2108, lfo3_inv, -16}, {2444, lfo0, +8},
    {2846, lfo1_inv, +8}, {3462, lfo3_inv, +8}, {3702, lfo0, +8}, {4276, lfo2, +8},
    {4490, lfo3_inv, -4}, {4864, lfo0, -4}, {3088, lfo2, -4}, {5420, lfo1_inv, -4},
    {5724, lfo2, -4}, {4070, lfo1_inv, -4},
}};

inline constexpr std::array<bank_row, 20> segment_2{{
    {6220, lfo3_inv, +32}, {6512, lfo0, +32}, {7116, lfo1_inv, +32}, {10046, lfo1_inv, +32},
    {7756, lfo3_inv, +32}, {8046, lfo0, +32}, {9432, lfo3_inv, -16}, {8492, lfo1_inv, -16},
    {8962, lfo2, -16}, {9676, lfo0, -16}, {7428, lfo2, -16}, {10236, lfo2, +8},
    {10448, lfo3_inv, +8}, {10820, lfo0, +8}, {11046, lfo1_inv, +8}, {11496, lfo2, +8},
    {13696, lfo0, +8}, {12048, lfo0, -4}, {12424, lfo1_inv, -4}, {14230, lfo2, -4},
}};

inline constexpr std::array<bank_row, 13> segment_3{{
    {13046, lfo3_inv, +8}, {11652, lfo3_inv, +8}, {14056, lfo1_inv, +8}, {12870, lfo2, +8},
    {14420, lfo3_inv, +8}, {14856, lfo0, +8}, {15450, lfo1_inv, -4}, {15760, lfo2, -4},
    {16046, lfo3_inv, -4}, {18408, lfo3_inv, -4}, {16872, lfo1_inv, -4}, {17108, lfo2, -4},
    {19004, lfo1_inv, -4},
}};

inline constexpr std::array<bank_row, 17> segment_4{{
    {17748, lfo0, +4}, {18002, lfo1_inv, +4}, {18320, lfo2, +4}, {16270, lfo0, +4},
    {18876, lfo0, +4}, {17378, lfo3_inv, +4}, {19508, lfo2, +4}, {19712, lfo3_inv, +4},
    {20070, lfo0, +4}, {20198, lfo1_inv, +4}, {20548, lfo2, -2}, {20834, lfo3_inv, -2},
    {21134, lfo0, -2}, {21446, lfo1_inv, -2}, {21608, lfo2, -2}, {22024, lfo3_inv, -2},
    {22486, lfo0, -2},
}};

} // namespace mv2::program_46

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_46(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    using namespace mv2;
    using namespace mv2::program_46;
    constexpr program_tap predelay = tap_of(4000, 6332, lfo1_inv);
    constexpr program_tap r2 = instance(tap_of(462, 8490, lfo1_inv));
    constexpr program_tap r3 = instance(tap_of(626, 8024, lfo3_inv));
    constexpr program_tap l2 = instance(tap_of(330, 7266, lfo3_inv));
    constexpr program_tap l3 = instance(tap_of(578, 6932, lfo1_inv));
    constexpr program_tap late = instance(tap_of(22614, tap_base(tap_line), lfo1_inv));

    program_step<mv2_int16_context<Trace, Run>> const s{context};
    std::int32_t const x = sat(in);
    s.input(x);
    s.write(6332, -x);
    s.write(0, -s.template modulated<predelay>());

    // The right chain.
    std::int32_t const c1 = div<2>(s.fixed(22, 4)) + div<2>(s.fixed(8596, 102));
    s.write(8596, -c1);
    std::int32_t const m1 = s.template modulated<r2>();
    std::int32_t const c2 = div<2>(c1) - s.fixed(8596, 102) - div<2>(m1);
    s.write(8490, c2);
    std::int32_t const m2 = s.template modulated<r2>();
    std::int32_t const m3 = s.template modulated<r3>();
    std::int32_t const c3 = -m2 - div<2>(m3) - div<2>(c2);
    s.write(8024, c3);
    std::int32_t const m4 = s.template modulated<r3>();
    std::int32_t const m5 = s.template modulated<late>();

    // The left chain.
    std::int32_t const c4 = div<2>(s.fixed(22, 4)) + div<2>(s.fixed(7394, 124));
    s.write(7394, -c4);
    std::int32_t const m6 = s.template modulated<l2>();
    std::int32_t const c5 = div<2>(c4) - s.fixed(7394, 124) - div<2>(m6);
    s.write(7266, c5);
    std::int32_t const m7 = s.template modulated<l2>();
    std::int32_t const m8 = s.template modulated<l3>();
    std::int32_t const c6 = -m7 - div<2>(m8) - div<2>(c5);
    s.write(6932, c6);
    std::int32_t const m9 = s.template modulated<l3>();
    std::int32_t const m10 = s.template modulated<late>();

    // The tap line and the four segments, each taking the one before unlimited.
    std::int32_t const h = div<2>(s.fixed(0, 20));
    s.write(tap_line, h);
    std::int32_t const g1 = mul_div<-3, 16>(h) + bank_sum<segment_1, tap_line>(s) + div<2>(s.fixed(6350, 2));
    s.write(6350, g1);
    std::int32_t const g2 = mul_div<3, 32>(g1) + bank_sum<segment_2, tap_line>(s) + div<2>(s.fixed(6344, 2));
    s.write(6344, g2);
    std::int32_t const g3 = mul_div<3, 8>(g2) + bank_sum<segment_3, tap_line>(s) + div<2>(s.fixed(6338, 2));
    s.write(6338, g3);
    std::int32_t const g4 = mul_div<3, 4>(g3) + bank_sum<segment_4, tap_line>(s);
    s.write(22, g4);

    out->left = mul_div<-9, 4>(m9) - mul_div<9, 4>(m10) - mul_div<9, 8>(c6);
    out->right = mul_div<-9, 4>(m4) - mul_div<9, 4>(m5) - mul_div<9, 8>(c3);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_46(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float x) noexcept
{
    using namespace mv2;
    using namespace mv2::program_46;
    constexpr program_tap predelay = tap_of(4000, 6332, lfo1_inv);
    constexpr program_tap r2 = instance(tap_of(462, 8490, lfo1_inv));
    constexpr program_tap r3 = instance(tap_of(626, 8024, lfo3_inv));
    constexpr program_tap l2 = instance(tap_of(330, 7266, lfo3_inv));
    constexpr program_tap l3 = instance(tap_of(578, 6932, lfo1_inv));
    constexpr program_tap late = instance(tap_of(22614, tap_base(tap_line), lfo1_inv));

    program_step<mv2_float_args<Trace, Run>> const s{*args};
    s.write(6332, -x);
    s.write(0, -s.template modulated<predelay>());
    float const f = s.fixed(22, 4); // both chains take the same value: no store of this sample reaches it

    // The right chain.
    float const d1 = s.fixed(8596, 102);
    float const s1 = d1 + f;
    s.write(8596, s1 * -0.5f);
    float const u1 = d1 - s1 * 0.25f;
    float const p1 = s.template modulated<r2>() * 0.5f + u1;
    s.write(8490, -p1);
    float const m2 = s.template modulated<r2>(); // before the 8024 read: the reads take their slots in order
    float const q1 = (s.template modulated<r3>() * 0.5f + m2) - p1 * 0.5f;
    s.write(8024, -q1);
    float const m4 = s.template modulated<r3>();
    float const right = q1 * 1.125f - (m4 + s.template modulated<late>()) * 2.25f;

    // The left chain.
    float const d2 = s.fixed(7394, 124);
    float const s2 = d2 + f;
    s.write(7394, s2 * -0.5f);
    float const u2 = d2 - s2 * 0.25f;
    float const p2 = s.template modulated<l2>() * 0.5f + u2;
    s.write(7266, -p2);
    float const m7 = s.template modulated<l2>();
    float const q2 = (s.template modulated<l3>() * 0.5f + m7) - p2 * 0.5f;
    s.write(6932, -q2);
    float const m9 = s.template modulated<l3>();
    float const left = q2 * 1.125f - (m9 + s.template modulated<late>()) * 2.25f;

    // The tap line and the four segments, each taking the one before.
    float const h = s.fixed(0, 20);
    s.write(tap_line, h * 0.5f);
    float const y1 = scaled_in_order<segment_1, tap_line>(s) + s.fixed(6350, 2) * 0.5f + h * -0.09375f;
    s.write(6350, y1);
    float const y2 = scaled_in_order<segment_2, tap_line>(s) + s.fixed(6344, 2) * 0.5f + y1 * 0.09375f;
    s.write(6344, y2);
    float const y3 = scaled_in_order<segment_3, tap_line>(s) + s.fixed(6338, 2) * 0.5f + y2 * 0.375f;
    s.write(6338, y3);
    s.write(22, scaled_in_order<segment_4, tap_line>(s) + y3 * 0.75f);

    out->left = left;
    out->right = right;
}

extern template void mv2_int16_program_46(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_float_program_46(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;

} // namespace qelm::sarvek
