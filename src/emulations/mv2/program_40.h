#pragma once

// MV2's "40. Reverse 400 Msec" on 16-bit memory. The input, halved, heads the input line at M[-4]; four
// banks of taps on that line (16, 23, 14 and 17 rows, length factors 462 to 22504) each store their sum
// in a word of their own (M[3070], M[3064], M[3058], M[22]), and each sum passes on, unlimited and scaled
// by 3/32, 3/8 and -3/4, into the next bank's: the longest taps reach M[22] with their own gains, the
// shorter ones through up to three more scalings, so the echoes swell with their delay. Banks 1 to 3
// also add half of their own word one L(2) back, a one-pole smoothing.
//
// Two chains of three allpass sections of coefficient one half take M[22] back through R(22, 4): chain A
// (lines 4596, 4490, 4224) into the right output, chain B (3794, 3666, 3452) into the left. Each output
// is 9/8 of its last section's value less 9/4 of that line's second read and of the long tap at 22632,
// just beyond the longest bank tap, which brings the input itself back at the end of the swell.
//
// 80 modulated reads: the chains' and the long tap's through the unit's tap instances (slots 0 to 9),
// then the banks in place in table order (slots 10 to 79). Every division truncates toward zero on its
// own term; the stores limit, the values passed on do not, and the outputs leave unlimited.
//
// On float memory the same network, tables and read order: each group of a bank is summed and then
// scaled once by its gain, nothing is limited, and each sum keeps the grouping written below, so that a
// block's output never depends on how it was cut.

#include "emulations/mv2/float_bank_taps.h"
#include "emulations/mv2/reverse_bank.h"

#include <array>
#include <cstdint>

namespace qelm::sarvek {

namespace mv2::program_40 {

inline constexpr std::int32_t input_line = -4;

inline constexpr std::array<bank_row, 16> bank_1{{
    {462, lfo1_inv, -16}, {820, lfo2, -16}, {1518, lfo3_inv, -16}, {2126, lfo0, -16},
    {2462, lfo1_inv, +8}, {2864, lfo2, +8}, {3480, lfo0, +8}, {3720, lfo1_inv, +8},
    {6068, lfo0, +8}, {4294, lfo3_inv, +8}, {4508, lfo0, -4}, {4882, lfo1_inv, -4},
    {3106, lfo3_inv, -4}, {5438, lfo2, -4}, {5742, lfo3_inv, -4}, {4088, lfo2, -4},
}};

inline constexpr std::array<bank_row, 23> bank_2{{
    {6238, lfo1_inv, +32}, {6530, lfo2, +32}, {6898, lfo3_inv, +32}, {7134, lfo0, +32},
    {10064, lfo1_inv, +32}, {7774, lfo2, +32}, {8064, lfo3_inv, +32}, {9450, lfo3_inv, -16},
    {8510, lfo0, -16}, {8980, lfo1_inv, -16}, {9108, lfo2, -16}, {9694, lfo0, -16},
    {7446, lfo1_inv, -16}, {10254, lfo2, +8}, {10466, lfo3_inv, +8}, {10838, lfo0, +8},
    {11064, lfo1_inv, +8}, {11514, lfo2, +8}, {13714, lfo2, +8}, {12066, lfo0, -4},
    {12314, lfo1_inv, -4}, {12442, lfo2, -4}, {14248, lfo0, -4},
}};

inline constexpr std::array<bank_row, 14> bank_3{{
    {13064, lfo0, +8}, {13560, lfo1_inv, +8}, {11670, lfo3_inv, +8}, {14074, lfo3_inv, +8},
    {12888, lfo3_inv, +8}, {14438, lfo1_inv, +8}, {14874, lfo2, +8}, {15468, lfo3_inv, -4},
    {15778, lfo0, -4}, {16064, lfo1_inv, -4}, {18426, lfo1_inv, -4}, {16890, lfo3_inv, -4},
    {17126, lfo0, -4}, {19022, lfo3_inv, -4},
}};

inline constexpr std::array<bank_row, 17> bank_4{{
    {17766, lfo2, -4}, {18020, lfo3_inv, -4}, {18338, lfo0, -4}, {16288, lfo2, -4},
    {18894, lfo2, -4}, {17396, lfo1_inv, -4}, {19526, lfo0, -4}, {19730, lfo1_inv, -4},
    {20088, lfo2, -4}, {20216, lfo3_inv, -4}, {20566, lfo0, +2}, {20852, lfo1_inv, +2},
    {21152, lfo2, +2}, {21464, lfo3_inv, +2}, {21626, lfo0, +2}, {22042, lfo1_inv, +2},
    {22504, lfo2, +2},
}};

} // namespace mv2::program_40

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_40(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    using namespace mv2;
    using namespace mv2::program_40;
    constexpr program_tap a2 = instance(tap_of(262, 4490, lfo1_inv));
    constexpr program_tap a3 = instance(tap_of(426, 4224, lfo3_inv));
    constexpr program_tap b2 = instance(tap_of(210, 3666, lfo3_inv));
    constexpr program_tap b3 = instance(tap_of(378, 3452, lfo1_inv));
    constexpr program_tap late = instance(tap_of(22632, tap_base(input_line), lfo3_inv));

    program_step<mv2_int16_context<Trace, Run>> const s{context};

    // Chain A.
    std::int32_t const t1 = div<2>(s.fixed(22, 4)) + div<2>(s.fixed(4596, 102));
    s.write(4596, -t1);
    std::int32_t const t2 = div<2>(t1) - s.fixed(4596, 102) - div<2>(s.template modulated<a2>());
    s.write(4490, t2);
    std::int32_t const m2 = s.template modulated<a2>();
    std::int32_t const t3 = m2 + div<2>(s.template modulated<a3>()) + div<2>(t2);
    s.write(4224, -t3);
    std::int32_t const t4 = s.template modulated<a3>();
    std::int32_t const t5 = s.template modulated<late>();

    // Chain B.
    std::int32_t const t6 = div<2>(s.fixed(22, 4)) + div<2>(s.fixed(3794, 124));
    s.write(3794, -t6);
    std::int32_t const t7 = div<2>(t6) - s.fixed(3794, 124) - div<2>(s.template modulated<b2>());
    s.write(3666, t7);
    std::int32_t const m7 = s.template modulated<b2>();
    std::int32_t const t8 = m7 + div<2>(s.template modulated<b3>()) + div<2>(t7);
    s.write(3452, -t8);
    std::int32_t const t9 = s.template modulated<b3>();
    std::int32_t const t10 = s.template modulated<late>();

    s.write(input_line, div<2>(in));

    // The banks in cascade, each taking the one before unlimited.
    std::int32_t const t11 = bank_sum<bank_1, input_line>(s) + div<2>(s.fixed(3070, 2));
    s.write(3070, t11);
    std::int32_t const t12 = bank_sum<bank_2, input_line>(s) + div<2>(s.fixed(3064, 2)) + mul_div<3, 32>(t11);
    s.write(3064, t12);
    std::int32_t const t13 = bank_sum<bank_3, input_line>(s) + div<2>(s.fixed(3058, 2)) + mul_div<3, 8>(t12);
    s.write(3058, t13);
    std::int32_t const t14 = bank_sum<bank_4, input_line>(s) - mul_div<3, 4>(t13);
    s.write(22, t14);

    out->left = mul_div<9, 8>(t8) - mul_div<9, 4>(t9) - mul_div<9, 4>(t10);
    out->right = mul_div<9, 8>(t3) - mul_div<9, 4>(t4) - mul_div<9, 4>(t5);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_40(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float x) noexcept
{
    using namespace mv2;
    using namespace mv2::program_40;
    constexpr program_tap a2 = instance(tap_of(262, 4490, lfo1_inv));
    constexpr program_tap a3 = instance(tap_of(426, 4224, lfo3_inv));
    constexpr program_tap b2 = instance(tap_of(210, 3666, lfo3_inv));
    constexpr program_tap b3 = instance(tap_of(378, 3452, lfo1_inv));
    constexpr program_tap late = instance(tap_of(22632, tap_base(input_line), lfo3_inv));

    program_step<mv2_float_args<Trace, Run>> const s{*args};
    float const u = s.fixed(22, 4); // no store of this sample reaches it: both chains take the same value

    // The right chain: a first section, then two on modulated lines, each line read before and after its
    // store.
    float const r1 = s.fixed(4596, 102);
    float const e1 = r1 + u;
    s.write(4596, e1 * -0.5f);
    float const y1 = r1 - e1 * 0.25f;
    float const m1 = s.template modulated<a2>();
    float const e2 = m1 * 0.5f + y1;
    s.write(4490, -e2);
    float const m2 = s.template modulated<a2>();
    float const m3 = s.template modulated<a3>();
    float const e3 = (m3 * 0.5f + m2) + e2 * -0.5f;
    s.write(4224, -e3);
    float const m4 = s.template modulated<a3>();
    float const m5 = s.template modulated<late>();
    float const right = e3 * 1.125f - (m5 + m4) * 2.25f;

    // The left chain.
    float const r2 = s.fixed(3794, 124);
    float const f1 = r2 + u;
    s.write(3794, f1 * -0.5f);
    float const z1 = r2 - f1 * 0.25f;
    float const m6 = s.template modulated<b2>();
    float const f2 = m6 * 0.5f + z1;
    s.write(3666, -f2);
    float const m7 = s.template modulated<b2>();
    float const m8 = s.template modulated<b3>();
    float const f3 = (m8 * 0.5f + m7) + f2 * -0.5f;
    s.write(3452, -f3);
    float const m9 = s.template modulated<b3>();
    float const m10 = s.template modulated<late>();
    float const left = f3 * 1.125f - (m10 + m9) * 2.25f;

    s.write(input_line, x * 0.5f);

    // The banks in cascade; each stage reads its taps, then its own word one L(2) back.
    float const s1 = scaled_in_order<bank_1, input_line>(s) + s.fixed(3070, 2) * 0.5f;
    s.write(3070, s1);
    float const s2 = scaled_in_order<bank_2, input_line>(s) + s.fixed(3064, 2) * 0.5f + s1 * 0.09375f;
    s.write(3064, s2);
    float const s3 = scaled_in_order<bank_3, input_line>(s) + s.fixed(3058, 2) * 0.5f + s2 * 0.375f;
    s.write(3058, s3);
    float const s4 = scaled_in_order<bank_4, input_line>(s) + s3 * -0.75f;
    s.write(22, s4);

    out->left = left;
    out->right = right;
}

extern template void mv2_int16_program_40(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_float_program_40(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;

} // namespace qelm::sarvek
