#pragma once

// MV2's "44. Reverse 150 Msec" on 16-bit memory. The input, limited, heads the input line at M[0]; a bank
// of 45 taps on that line (length factors 326 to 12892) in five groups of gain -1/32, +1/16, -1/8, +1/4
// and -1/2, each reaching further back than the one before, sums into M[22], so the echoes swell with
// their delay.
//
// Two chains of three allpass sections of coefficient one half take M[22] back through R(22, 4): the
// right chain (lines 4596 and 4550 fixed, 4440 modulated) and the left (4090 fixed, 4022 and 3868
// modulated). A modulated line is read before its store and again after it. Each output is the negated
// sum of its last line's second read and the long tap T(0, 14062, 2), less half its last section's value:
// L(14062) samples after a sound it comes back itself, negated, at full level.
//
// 53 modulated reads: the chains' and the long tap's through the unit's tap instances (slots 0 to 7), then
// the bank in place in table order. Every division truncates toward zero on its own term; the stores
// limit, the values passed on do not, and the outputs leave unlimited.
//
// On float memory the same network, table and read order, nothing limited: each group of the bank is
// summed and then scaled once by its gain, and every sum keeps the grouping written below, so that a
// block's output never depends on how it was cut.

#include "emulations/mv2/float_bank_taps.h"
#include "emulations/mv2/reverse_bank.h"

#include <array>
#include <cstdint>

namespace qelm::sarvek {

namespace mv2::program_44 {

inline constexpr std::array<bank_row, 45> bank{{
    {326, lfo1_inv, -32}, {466, lfo2, -32}, {824, lfo3_inv, -32}, {1068, lfo0, -32},
    {1522, lfo1_inv, -32}, {1750, lfo2, -32}, {2868, lfo2, -32}, {2238, lfo0, -32},
    {3724, lfo1_inv, -32}, {2130, lfo3_inv, +16}, {3110, lfo3_inv, +16}, {3484, lfo0, +16},
    {2466, lfo1_inv, +16}, {4092, lfo2, +16}, {4298, lfo3_inv, +16}, {5746, lfo0, +16},
    {4886, lfo1_inv, +16}, {6242, lfo2, +16}, {5442, lfo3_inv, +16}, {4512, lfo0, -8},
    {6072, lfo1_inv, -8}, {5158, lfo2, -8}, {6534, lfo3_inv, -8}, {6902, lfo0, -8},
    {7138, lfo1_inv, -8}, {8984, lfo3_inv, -8}, {7778, lfo3_inv, -8}, {8068, lfo0, -8},
    {8304, lfo1_inv, -8}, {9698, lfo2, -8}, {7450, lfo2, +4}, {9112, lfo0, +4},
    {9454, lfo1_inv, +4}, {8514, lfo2, +4}, {10068, lfo3_inv, +4}, {11674, lfo1_inv, +4},
    {10470, lfo1_inv, +4}, {10842, lfo2, +4}, {12318, lfo3_inv, +4}, {11518, lfo0, -2},
    {10258, lfo0, -2}, {12070, lfo2, -2}, {11068, lfo3_inv, -2}, {12446, lfo0, -2},
    {12892, lfo1_inv, -2},
}};

} // namespace mv2::program_44

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_44(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    using namespace mv2;
    constexpr program_tap r3 = instance(tap_of(346, 4440, lfo1_inv));
    constexpr program_tap l2 = instance(tap_of(150, 4022, lfo1_inv));
    constexpr program_tap l3 = instance(tap_of(266, 3868, lfo2));
    constexpr program_tap late = instance(tap_of(14062, 0, lfo2));

    program_step<mv2_int16_context<Trace, Run>> const s{context};
    s.input(in);

    // The right chain.
    std::int32_t const c1 = div<2>(s.fixed(22, 4)) + div<2>(s.fixed(4596, 42));
    s.write(4596, -c1);
    std::int32_t const c2 = div<2>(c1) - s.fixed(4596, 42) - div<2>(s.fixed(4550, 106));
    s.write(4550, c2);
    std::int32_t const m1 = s.template modulated<r3>();
    std::int32_t const c3 = -s.fixed(4550, 106) - div<2>(m1) - div<2>(c2);
    s.write(4440, c3);
    std::int32_t const m2 = s.template modulated<r3>();
    std::int32_t const m3 = s.template modulated<late>();

    // The left chain.
    std::int32_t const c4 = div<2>(s.fixed(22, 4)) + div<2>(s.fixed(4090, 64));
    s.write(4090, -c4);
    std::int32_t const m4 = s.template modulated<l2>();
    std::int32_t const c5 = div<2>(c4) - s.fixed(4090, 64) - div<2>(m4);
    s.write(4022, c5);
    std::int32_t const m5 = s.template modulated<l2>();
    std::int32_t const m6 = s.template modulated<l3>();
    std::int32_t const c6 = -m5 - div<2>(m6) - div<2>(c5);
    s.write(3868, c6);
    std::int32_t const m7 = s.template modulated<l3>();
    std::int32_t const m8 = s.template modulated<late>();

    s.write(22, bank_sum<program_44::bank, 0>(s));

    out->left = -m7 - m8 - div<2>(c6);
    out->right = -m2 - m3 - div<2>(c3);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_44(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float x) noexcept
{
    using namespace mv2;
    constexpr program_tap r3 = instance(tap_of(346, 4440, lfo1_inv));
    constexpr program_tap l2 = instance(tap_of(150, 4022, lfo1_inv));
    constexpr program_tap l3 = instance(tap_of(266, 3868, lfo2));
    constexpr program_tap late = instance(tap_of(14062, 0, lfo2));

    program_step<mv2_float_args<Trace, Run>> const s{*args};
    s.input(x);
    float const u = s.fixed(22, 4); // both chains take the same value: no store of this sample reaches it

    // The right chain.
    float const d1 = s.fixed(4596, 42);
    float const p1 = d1 + u;
    s.write(4596, -0.5f * p1);
    float const d2 = s.fixed(4550, 106);
    float const p2 = 0.5f * d2 + (d1 - 0.25f * p1);
    s.write(4550, -p2);
    float const t1 = s.template modulated<r3>();
    float const p3 = 0.5f * t1 + (-0.5f * p2 + d2);
    s.write(4440, -p3);
    float const t2 = s.template modulated<r3>();
    float const u1 = s.template modulated<late>();

    // The left chain.
    float const d3 = s.fixed(4090, 64);
    float const q1 = d3 + u;
    s.write(4090, -0.5f * q1);
    float const t3 = s.template modulated<l2>();
    float const q2 = 0.5f * t3 + (d3 - 0.25f * q1);
    s.write(4022, -q2);
    float const t4 = s.template modulated<l2>();
    float const t5 = s.template modulated<l3>();
    float const q3 = (0.5f * t5 + t4) + -0.5f * q2;
    s.write(3868, -q3);
    float const t6 = s.template modulated<l3>();
    float const u2 = s.template modulated<late>();

    auto const g = group_sums<program_44::bank, 0>(s);
    constexpr auto const& gain = group_gains<program_44::bank>;
    static_assert(g.size() == 5 && gain[4] == -0.5f);
    // The last gain, -1/2, taken as a subtraction of half the last group.
    s.write(22, (g[3] * gain[3] + g[2] * gain[2]) + (g[1] * gain[1] + g[0] * gain[0]) - g[4] * 0.5f);

    out->left = (0.5f * q3 - t6) - u2;
    out->right = (0.5f * p3 - t2) - u1;
}

extern template void mv2_int16_program_44(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_float_program_44(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;

} // namespace qelm::sarvek
