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

extern template void mv2_int16_program_40(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;

} // namespace qelm::sarvek
