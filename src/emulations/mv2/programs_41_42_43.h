#pragma once

// MV2's "41. Reverse 450 Msec", "42. Reverse 250 Msec" and "43. Reverse 200 Msec" on 16-bit memory: one
// network, three sets of constants. The input, unscaled, heads the input line at M[0]; a bank of taps on
// that line (88, 79 or 61 rows) in five groups of gain 1/32, 1/16, 1/8, 1/4 and 1/2, alternating in sign
// and each reaching mostly beyond the one before, sums into M[22], so the echoes swell with their delay.
// Program 41 adds 3/32 of its left output to that sum.
//
// Two chains of three allpass sections of coefficient one half take M[22] back through R(22, 4): chain A
// (lines 4596, 4550, 4440) into the right output, chain B (4090, 4022, 3868) into the left. A section
// stores w = x - d/2 and passes y = d + w/2, d being its line's delayed read; chain A's last section and
// chain B's last two read modulated lines, each twice (before and after the store). Each output is
// s x (its last section's y + L): the late read L, just beyond the bank's longest tap, brings the input
// back at the end of the swell, with s = -1 in program 43.
//
// Modulated reads: 96, 87 or 69, the chains' and L's through the unit's tap instances (slots 0 to 7),
// then the bank in place in table order (program 41's first row, 2130/0/~1, through its instance too).
// Every division truncates toward zero on its own term; the stores limit, the values passed on do not,
// and the outputs leave unlimited.
//
// On float memory the same network, tables and read order, nothing limited: each group of the bank is
// summed and then scaled once by its gain, and the five scaled groups combine in each program's own
// written order (program 43 also forms its steps and outputs in a form of its own). That order is kept
// as written, so that a block's output never depends on how it was cut.

#include "emulations/mv2/float_bank_taps.h"
#include "emulations/mv2/reverse_bank.h"
#include "emulations/program_inline.h"

#include <array>
#include <cstdint>

namespace qelm::sarvek {

namespace mv2::programs_41_42_43 {

inline constexpr std::array<bank_row, 88> bank_41{{
    {2130, lfo1_inv, +32, true}, {2238, lfo2, +32}, {2466, lfo3_inv, +32}, {2868, lfo0, +32},
    {3110, lfo1_inv, +32}, {3484, lfo2, +32}, {3724, lfo3_inv, +32}, {4092, lfo0, +32},
    {7138, lfo3_inv, +32}, {4512, lfo2, +32}, {4886, lfo3_inv, +32}, {6242, lfo0, +32},
    {5442, lfo1_inv, +32}, {5746, lfo2, -16}, {6072, lfo3_inv, -16}, {5158, lfo0, -16},
    {6534, lfo1_inv, -16}, {6902, lfo2, -16}, {4298, lfo1_inv, -16}, {7450, lfo0, -16},
    {7778, lfo1_inv, -16}, {8068, lfo2, -16}, {8304, lfo3_inv, -16}, {8514, lfo0, -16},
    {8984, lfo1_inv, -16}, {9112, lfo2, -16}, {9454, lfo3_inv, -16}, {9698, lfo0, -16},
    {12070, lfo0, -16}, {10258, lfo2, -16}, {10470, lfo3_inv, -16}, {12446, lfo2, -16},
    {11068, lfo1_inv, -16}, {11518, lfo2, +8}, {11674, lfo3_inv, +8}, {10068, lfo1_inv, +8},
    {12318, lfo1_inv, +8}, {10842, lfo0, +8}, {12892, lfo3_inv, +8}, {13068, lfo0, +8},
    {13564, lfo1_inv, +8}, {13718, lfo2, +8}, {14078, lfo3_inv, +8}, {14252, lfo0, +8},
    {14442, lfo1_inv, +8}, {17130, lfo2, +8}, {15068, lfo3_inv, +8}, {15472, lfo0, +8},
    {15782, lfo1_inv, +8}, {18430, lfo3_inv, +8}, {16292, lfo3_inv, +8}, {16556, lfo0, +8},
    {16894, lfo1_inv, -4}, {14878, lfo2, -4}, {17400, lfo3_inv, -4}, {17770, lfo0, -4},
    {18024, lfo1_inv, -4}, {18342, lfo2, -4}, {16068, lfo2, -4}, {18898, lfo0, -4},
    {19026, lfo1_inv, -4}, {19530, lfo2, -4}, {19734, lfo3_inv, -4}, {20092, lfo0, -4},
    {20220, lfo1_inv, -4}, {20570, lfo2, -4}, {24148, lfo2, -4}, {21156, lfo0, -4},
    {21468, lfo1_inv, -4}, {23430, lfo0, -4}, {22046, lfo3_inv, -4}, {22370, lfo0, -4},
    {22508, lfo1_inv, +2}, {22958, lfo2, +2}, {23092, lfo3_inv, +2}, {21630, lfo2, +2},
    {23694, lfo1_inv, +2}, {20856, lfo3_inv, +2}, {24224, lfo3_inv, +2}, {24558, lfo0, +2},
    {24830, lfo1_inv, +2}, {25032, lfo2, +2}, {25492, lfo3_inv, +2}, {25630, lfo0, +2},
    {26092, lfo1_inv, +2}, {26434, lfo2, +2}, {26756, lfo3_inv, +2}, {27068, lfo0, +2},
}};

inline constexpr std::array<bank_row, 79> bank_42{{
    {326, lfo1_inv, +32}, {466, lfo2, +32}, {824, lfo3_inv, +32}, {1068, lfo0, +32},
    {1522, lfo1_inv, +32}, {1750, lfo2, +32}, {2130, lfo3_inv, +32}, {2238, lfo0, +32},
    {2466, lfo1_inv, +32}, {2868, lfo2, +32}, {5158, lfo2, +32}, {3484, lfo0, +32},
    {3724, lfo1_inv, +32}, {6072, lfo1_inv, +32}, {4298, lfo3_inv, +32}, {4512, lfo0, -16},
    {4886, lfo1_inv, -16}, {3110, lfo3_inv, -16}, {5442, lfo3_inv, -16}, {5746, lfo0, -16},
    {4092, lfo2, -16}, {6242, lfo2, -16}, {6534, lfo3_inv, -16}, {6902, lfo0, -16},
    {7138, lfo1_inv, -16}, {10068, lfo3_inv, -16}, {7778, lfo3_inv, -16}, {8068, lfo0, -16},
    {9454, lfo1_inv, -16}, {8514, lfo2, -16}, {8984, lfo3_inv, +8}, {9112, lfo0, +8},
    {8304, lfo1_inv, +8}, {9698, lfo2, +8}, {7450, lfo2, +8}, {10258, lfo0, +8},
    {10470, lfo1_inv, +8}, {10842, lfo2, +8}, {11068, lfo3_inv, +8}, {11518, lfo0, +8},
    {13718, lfo0, +8}, {12070, lfo2, +8}, {12318, lfo3_inv, +8}, {12446, lfo0, +8},
    {14252, lfo2, +8}, {13068, lfo2, +8}, {13564, lfo3_inv, -4}, {11674, lfo1_inv, -4},
    {14078, lfo1_inv, -4}, {12892, lfo1_inv, -4}, {14442, lfo3_inv, -4}, {14878, lfo0, -4},
    {15068, lfo1_inv, -4}, {15472, lfo2, -4}, {15782, lfo3_inv, -4}, {16068, lfo0, -4},
    {18430, lfo1_inv, -4}, {16556, lfo2, -4}, {16894, lfo3_inv, -4}, {17130, lfo0, -4},
    {19026, lfo3_inv, -4}, {17770, lfo2, -4}, {18024, lfo3_inv, +2}, {18342, lfo0, +2},
    {16292, lfo1_inv, +2}, {18898, lfo2, +2}, {17400, lfo1_inv, +2}, {19530, lfo0, +2},
    {19734, lfo1_inv, +2}, {20092, lfo2, +2}, {20220, lfo3_inv, +2}, {20570, lfo0, +2},
    {20856, lfo1_inv, +2}, {21156, lfo2, +2}, {21468, lfo3_inv, +2}, {21630, lfo0, +2},
    {22046, lfo1_inv, +2}, {22370, lfo2, +2}, {22508, lfo3_inv, +2},
}};

inline constexpr std::array<bank_row, 61> bank_43{{
    {326, lfo1_inv, -32}, {466, lfo2, -32}, {824, lfo3_inv, -32}, {1068, lfo0, -32},
    {1522, lfo1_inv, -32}, {1750, lfo2, -32}, {5442, lfo3_inv, -32}, {2238, lfo0, -32},
    {2466, lfo1_inv, -32}, {2868, lfo2, -32}, {4886, lfo1_inv, -32}, {3484, lfo0, -32},
    {3724, lfo1_inv, -32}, {4092, lfo2, +16}, {4298, lfo3_inv, +16}, {4512, lfo0, +16},
    {3110, lfo3_inv, +16}, {5158, lfo2, +16}, {2130, lfo3_inv, +16}, {5746, lfo0, +16},
    {6072, lfo1_inv, +16}, {8304, lfo1_inv, +16}, {6534, lfo3_inv, +16}, {6902, lfo0, +16},
    {8984, lfo3_inv, +16}, {7450, lfo2, +16}, {7778, lfo3_inv, -8}, {8068, lfo0, -8},
    {6242, lfo2, -8}, {8514, lfo2, -8}, {7138, lfo1_inv, -8}, {9112, lfo0, -8},
    {9454, lfo1_inv, -8}, {9698, lfo2, -8}, {11674, lfo1_inv, -8}, {10258, lfo0, -8},
    {10470, lfo1_inv, -8}, {10842, lfo2, -8}, {12318, lfo3_inv, -8}, {11518, lfo0, +4},
    {10068, lfo3_inv, +4}, {12070, lfo2, +4}, {11068, lfo3_inv, +4}, {12446, lfo0, +4},
    {12892, lfo1_inv, +4}, {13068, lfo2, +4}, {16068, lfo0, +4}, {13718, lfo0, +4},
    {14078, lfo1_inv, +4}, {15472, lfo2, +4}, {14442, lfo3_inv, +4}, {14878, lfo0, +4},
    {15068, lfo1_inv, -2}, {14252, lfo2, -2}, {15782, lfo3_inv, -2}, {13564, lfo3_inv, -2},
    {16292, lfo1_inv, -2}, {16556, lfo2, -2}, {16894, lfo3_inv, -2}, {17130, lfo0, -2},
    {17400, lfo1_inv, -2},
}};

// What the three programs differ in.
struct constants {
    lfo_choice a;            // the modulated lines 4440 and 4022
    lfo_choice b;            // the modulated line 3868
    std::uint32_t late_n;    // L = T(0, late_n, late)
    lfo_choice late;
    std::int32_t sign;       // of both outputs
    bool left_feedback;      // 3/32 of the left output into the bank's sum
};

template <int Program>
inline constexpr constants constants_of = Program == 41   ? constants{lfo3_inv, lfo1_inv, 28000, lfo1_inv, 1, true}
                                          : Program == 42 ? constants{lfo3_inv, lfo0, 23436, lfo0, 1, false}
                                                          : constants{lfo1_inv, lfo2, 18750, lfo2, -1, false};

template <int Program>
[[nodiscard]] constexpr auto const& bank_of() noexcept
{
    if constexpr (Program == 41)
        return bank_41;
    else if constexpr (Program == 42)
        return bank_42;
    else
        return bank_43;
}

template <int Program, class Context>
[[QELM_PROGRAM_INLINE]] inline void network(std::int32_t in, output_pair<std::int32_t>& out,
                                            Context const& context) noexcept
{
    static_assert(Program >= 41 && Program <= 43);
    constexpr constants k = constants_of<Program>;
    constexpr program_tap a3 = instance(tap_of(346, 4440, k.a));
    constexpr program_tap b2 = instance(tap_of(150, 4022, k.a));
    constexpr program_tap b3 = instance(tap_of(266, 3868, k.b));
    constexpr program_tap late = instance(tap_of(k.late_n, 0, k.late));

    program_step<Context> const s{context};
    s.input(in);

    // Chain A.
    std::int32_t const t1 = div<2>(s.fixed(22, 4)) + div<2>(s.fixed(4596, 42));
    s.write(4596, -t1);
    std::int32_t const t2 = div<2>(t1) - s.fixed(4596, 42) - div<2>(s.fixed(4550, 106));
    s.write(4550, t2);
    std::int32_t const t3 = -(s.fixed(4550, 106) + div<2>(s.template modulated<a3>()) + div<2>(t2));
    s.write(4440, t3);
    std::int32_t const t4 = s.template modulated<a3>();
    std::int32_t const t5 = s.template modulated<late>();

    // Chain B.
    std::int32_t const t6 = div<2>(s.fixed(22, 4)) + div<2>(s.fixed(4090, 64));
    s.write(4090, -t6);
    std::int32_t const t7 = div<2>(t6) - s.fixed(4090, 64) - div<2>(s.template modulated<b2>());
    s.write(4022, t7);
    std::int32_t const m7 = s.template modulated<b2>();
    std::int32_t const t8 = -m7 - div<2>(s.template modulated<b3>()) - div<2>(t7);
    s.write(3868, t8);
    std::int32_t const m8 = s.template modulated<b3>();
    std::int32_t const left = k.sign * (m8 + s.template modulated<late>() + div<2>(t8));
    std::int32_t const right = k.sign * (t4 + t5 + div<2>(t3));

    std::int32_t t9 = bank_sum<bank_of<Program>(), 0>(s);
    if constexpr (k.left_feedback)
        t9 += mul_div<3, 32>(left); // the product first, then one truncation
    s.write(22, t9);

    out.left = left;
    out.right = right;
}

// Programs 41 and 42 on float memory.
template <int Program, class Context>
[[QELM_PROGRAM_INLINE]] inline void float_network(float x, output_pair<float>& out, Context const& context) noexcept
{
    static_assert(Program == 41 || Program == 42);
    constexpr constants k = constants_of<Program>;
    constexpr program_tap a3 = instance(tap_of(346, 4440, k.a));
    constexpr program_tap b2 = instance(tap_of(150, 4022, k.a));
    constexpr program_tap b3 = instance(tap_of(266, 3868, k.b));
    constexpr program_tap late = instance(tap_of(k.late_n, 0, k.late));

    program_step<Context> const s{context};
    s.input(x);
    float const u = s.fixed(22, 4); // both chains take the same value: no store of this sample reaches it

    // Chain A.
    float const r1 = s.fixed(4596, 42);
    float const e1 = r1 + u;
    s.write(4596, e1 * -0.5f);
    float const y1 = r1 - e1 * 0.25f;
    float const r2 = s.fixed(4550, 106);
    float const e2 = r2 * 0.5f + y1;
    s.write(4550, -e2);
    float const m1 = s.template modulated<a3>();
    float const e3 = m1 * 0.5f + (e2 * -0.5f + r2);
    s.write(4440, -e3);
    float const m2 = s.template modulated<a3>();
    float const m3 = s.template modulated<late>();
    float const right = (m3 + m2) + e3 * -0.5f;

    // Chain B.
    float const r3 = s.fixed(4090, 64);
    float const f1 = r3 + u;
    s.write(4090, f1 * -0.5f);
    float const z1 = r3 - f1 * 0.25f;
    float const m4 = s.template modulated<b2>();
    float const f2 = m4 * 0.5f + z1;
    s.write(4022, -f2);
    float const m5 = s.template modulated<b2>();
    float const m6 = s.template modulated<b3>();
    float const f3 = (m6 * 0.5f + m5) + f2 * -0.5f;
    s.write(3868, -f3);
    float const m7 = s.template modulated<b3>();
    float const m8 = s.template modulated<late>();
    float const left = (m8 + m7) + f3 * -0.5f;

    auto const g = group_sums<bank_of<Program>(), 0>(s);
    constexpr auto const& gain = group_gains<bank_of<Program>()>;
    static_assert(g.size() == 5);
    if constexpr (Program == 41)
        s.write(22, ((((g[0] * gain[0] + g[1] * gain[1]) + g[2] * gain[2]) + g[3] * gain[3]) + g[4] * gain[4]) +
                        left * 0.09375f);
    else
        s.write(22, ((g[1] * gain[1] + g[0] * gain[0]) + (g[2] * gain[2] + g[3] * gain[3])) + g[4] * gain[4]);

    out.left = left;
    out.right = right;
}

// Program 43 on float memory: the network of 41 and 42 with its outputs negated, in steps of its own form.
template <class Context>
[[QELM_PROGRAM_INLINE]] inline void float_network_43(float x, output_pair<float>& out, Context const& context) noexcept
{
    constexpr constants k = constants_of<43>;
    constexpr program_tap a3 = instance(tap_of(346, 4440, k.a));
    constexpr program_tap b2 = instance(tap_of(150, 4022, k.a));
    constexpr program_tap b3 = instance(tap_of(266, 3868, k.b));
    constexpr program_tap late = instance(tap_of(k.late_n, 0, k.late));

    program_step<Context> const s{context};
    s.input(x);
    float const u = s.fixed(22, 4);

    // Chain A.
    float const r1 = s.fixed(4596, 42);
    float const a0 = r1 + u;
    s.write(4596, a0 * -0.5f);
    float const r2 = s.fixed(4550, 106);
    float const a1 = r2 * 0.5f + (r1 - a0 * 0.25f);
    s.write(4550, -a1);
    float const a2 = (a1 * -0.5f + r2) + s.template modulated<a3>() * 0.5f;
    s.write(4440, -a2);
    float const t1 = s.template modulated<a3>();
    float const t2 = s.template modulated<late>();

    // Chain B.
    float const r3 = s.fixed(4090, 64);
    float const b0 = r3 + u;
    s.write(4090, b0 * -0.5f);
    float const b1 = s.template modulated<b2>() * 0.5f + (r3 - b0 * 0.25f);
    s.write(4022, -b1);
    float const m5 = s.template modulated<b2>(); // before the 3868 read: the reads take their slots in order
    float const b2v = (s.template modulated<b3>() * 0.5f + m5) + b1 * -0.5f;
    s.write(3868, -b2v);
    float const m7 = s.template modulated<b3>();
    float const m8 = s.template modulated<late>();
    float const left = (b2v * 0.5f - m7) - m8;

    auto const g = group_sums<bank_43, 0>(s);
    constexpr auto const& gain = group_gains<bank_43>;
    static_assert(g.size() == 5);
    s.write(22, g[4] * gain[4] + ((g[1] * gain[1] + g[0] * gain[0]) + (g[2] * gain[2] + g[3] * gain[3])));

    out.left = left;
    out.right = -((t1 + t2) + a2 * -0.5f);
}

} // namespace mv2::programs_41_42_43

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_41(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    mv2::programs_41_42_43::network<41>(in, *out, context);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_42(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    mv2::programs_41_42_43::network<42>(in, *out, context);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_43(std::int32_t in, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    mv2::programs_41_42_43::network<43>(in, *out, context);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_41(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float x) noexcept
{
    mv2::programs_41_42_43::float_network<41>(x, *out, *args);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_42(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float x) noexcept
{
    mv2::programs_41_42_43::float_network<42>(x, *out, *args);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_43(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float x) noexcept
{
    mv2::programs_41_42_43::float_network_43(x, *out, *args);
}

extern template void mv2_int16_program_41(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_int16_program_42(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_int16_program_43(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_float_program_41(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;
extern template void mv2_float_program_42(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;
extern template void mv2_float_program_43(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;

} // namespace qelm::sarvek
