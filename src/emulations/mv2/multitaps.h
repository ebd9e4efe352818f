#pragma once

// MV2's multitaps "92. Multitap" and "93. Multitap Reverse Pan" on 16-bit memory. Both store the input at
// M[0] and read it back through banks of taps.
//
// - 92: 49 taps straight to the outputs, t1 to t25 into the right one and t26 to t49 into the left one,
//   at delays from L(1562) to L(27996). By delay the taps form seven groups per side whose gains halve
//   and alternate in sign (-1/2, +1/4, ... -1/128), so the echoes fade and flip polarity group by group.
//   Nothing but the input is stored.
// - 93: two banks whose gains grow with the delay (a reversed swell) fill the one-word registers M[20]
//   (33 taps, the left side's, peaking first) and M[24] (55 taps, the right side's, later). Each register's
//   word of L(2) samples ago passes two allpass stages (left: 3862 fixed and 3768 modulated; right: 4596
//   and 4458, both modulated); the right output also takes away the direct tap T(0, 28000, ~3), the input
//   itself at the longest delay. Bank 1 is read after the diffusers and stored before the outputs leave,
//   bank 2 last, so within a call both diffusers hear the registers' previous words.
//
// Program 93's diffuser lines, 2130/0/1 and the ten taps that both of its banks read are the unit's
// shared tap instances; every other read is made in place. Each read takes its own allpass slot, a tap
// read twice included.
//
// On float memory the same networks, tables and read order, nothing limited: the taps of a group are
// summed first and the sum scaled once by its gain, the groups added in table order, and the diffusers'
// terms in the order written below, so that a block's output never depends on how it was cut.

#include "emulations/mv2/bank_taps.h"
#include "emulations/mv2/float_bank_taps.h"
#include "emulations/mv2/out_of_line_programs.h"
#include "emulations/program_inline.h"

#include <array>
#include <cstdint>

namespace qelm::sarvek {
namespace mv2 {

// 92's taps in reading order: the right side's, then the left side's.
inline constexpr std::array<bank_tap, 25> multitap_right{{
    {27996, {1, true}, -128}, {27936, {2, false}, -128}, {27910, {0, false}, -128}, {27914, {1, true}, -128},
    {27630, {3, true}, -128}, {27638, {0, false}, +64},  {27498, {0, false}, +64},  {27512, {1, true}, +64},
    {27352, {2, false}, +64}, {27104, {0, false}, -32},  {26638, {1, true}, -32},   {26370, {3, true}, -32},
    {25854, {1, true}, -32},  {25312, {3, true}, -32},   {24676, {1, true}, +16},   {23838, {3, true}, +16},
    {22722, {1, true}, +16},  {21366, {3, true}, +16},   {19670, {1, true}, -8},    {17550, {1, true}, -8},
    {18900, {0, false}, +4},  {10388, {3, true}, +4},    {9002, {2, false}, -2},    {5448, {3, true}, -2},
    {1562, {1, true}, -2},
}};
inline constexpr std::array<bank_tap, 24> multitap_left{{
    {27972, {0, false}, -128}, {27838, {3, true}, -128}, {27836, {2, false}, -128}, {27944, {3, true}, -128},
    {27614, {2, false}, -128}, {27708, {1, true}, -128}, {27454, {3, true}, +64},   {27238, {1, true}, +64},
    {27038, {3, true}, +64},   {26914, {2, false}, -32}, {26578, {0, false}, -32},  {26142, {2, false}, -32},
    {25454, {0, false}, +16},  {24898, {2, false}, +16}, {24032, {0, false}, +16},  {23142, {2, false}, +16},
    {21962, {0, false}, -8},   {20320, {2, false}, -8},  {18290, {3, true}, -8},    {17826, {2, false}, -8},
    {13746, {0, false}, +4},   {8096, {1, true}, +4},    {6082, {0, false}, -2},    {2242, {2, false}, -2},
}};

// 93's bank 1, into the register M[20]; `true` marks a read through a tap instance.
inline constexpr std::array<bank_tap, 33> reverse_pan_bank_1{{
    {2130, {1, true}, -32, true}, {2466, {2, false}, -32},        {3110, {3, true}, -32},
    {3724, {0, false}, -32},      {7138, {2, false}, -32},        {4886, {1, true}, -32},
    {5442, {3, true}, -32},       {5746, {0, false}, +16},        {5158, {2, false}, +16},
    {6902, {1, true}, +16},       {26224, {3, true}, +16},        {7450, {3, true}, +16},
    {7778, {0, false}, +16},      {8304, {1, true}, -8},          {8984, {2, false}, -8},
    {12070, {1, true}, -8},       {24690, {0, false}, -8},        {22222, {2, false}, -8},
    {10470, {0, false}, -8},      {11068, {2, false}, -8},        {11518, {3, true}, +4, true},
    {10068, {3, true}, +4, true}, {20422, {3, true}, +4},         {18246, {2, false}, +4},
    {25562, {0, false}, +4},      {10842, {1, true}, +4, true},   {13068, {0, false}, +4, true},
    {13718, {2, false}, -2, true}, {14252, {0, false}, -2, true}, {17130, {2, false}, -2, true},
    {15472, {0, false}, -2, true}, {18430, {0, false}, -2, true}, {16292, {3, true}, -2, true},
}};

// 93's bank 2, into the register M[24].
inline constexpr std::array<bank_tap, 55> reverse_pan_bank_2{{
    {11518, {3, true}, -8, true},  {11674, {0, false}, -8},       {10068, {3, true}, -8, true},
    {12318, {2, false}, -8},       {10842, {1, true}, -8, true},  {12892, {3, true}, -8},
    {13068, {0, false}, -8, true}, {13564, {1, true}, -8},        {13718, {2, false}, -8, true},
    {14078, {3, true}, -8},        {14252, {0, false}, -8, true}, {14442, {1, true}, -8},
    {17130, {2, false}, -8, true}, {15068, {3, true}, -8},        {15472, {0, false}, -8, true},
    {15782, {1, true}, -8},        {18430, {0, false}, -8, true}, {16292, {3, true}, -8, true},
    {16556, {0, false}, -8},       {16894, {1, true}, +4},        {14878, {2, false}, +4},
    {17400, {3, true}, +4},        {17770, {0, false}, +4},       {18024, {1, true}, +4},
    {18342, {3, true}, +4},        {16068, {2, false}, +4},       {18898, {1, true}, +4},
    {19026, {2, false}, +4},       {19530, {3, true}, +4},        {19734, {0, false}, +4},
    {20092, {1, true}, +4},        {20220, {2, false}, +4},       {20570, {0, false}, +4},
    {24148, {1, true}, +4},        {21156, {2, false}, +4},       {21468, {3, true}, +4},
    {23430, {3, true}, +4},        {22046, {1, true}, +4},        {22370, {3, true}, +4},
    {22508, {0, false}, -2},       {22958, {1, true}, -2},        {23092, {2, false}, -2},
    {21630, {0, false}, -2},       {23694, {0, false}, -2},       {20856, {1, true}, -2},
    {24224, {2, false}, -2},       {24558, {3, true}, -2},        {24830, {1, true}, -2},
    {25032, {2, false}, -2},       {25492, {3, true}, -2},        {25630, {1, true}, -2},
    {26092, {2, false}, -2},       {26434, {0, false}, -2},       {26756, {1, true}, -2},
    {27068, {2, false}, -2},
}};

inline constexpr std::int32_t multitap_line = 0;

// One device sample of program 92.
template <class Context>
[[QELM_PROGRAM_INLINE]] inline void multitap(std::int32_t x, output_pair<std::int32_t>& out,
                                             Context const& context) noexcept
{
    program_step<Context> const s{context};
    s.input(x);
    out.right = bank_sum<multitap_right, multitap_line>(s);
    out.left = bank_sum<multitap_left, multitap_line>(s);
}

// One device sample of program 93.
template <class Context>
[[QELM_PROGRAM_INLINE]] inline void multitap_reverse_pan(std::int32_t x, output_pair<std::int32_t>& out,
                                                         Context const& context) noexcept
{
    constexpr program_tap right_1 = instance(tap_of(134, 4596, {0, false}));
    constexpr program_tap right_2 = instance(tap_of(242, 4458, {2, false}));
    constexpr program_tap left_2 = instance(tap_of(196, 3768, {1, true}));
    constexpr program_tap direct = tap_of(28000, multitap_line, {3, true});

    program_step<Context> const s{context};
    s.input(x);

    // Right diffuser, from bank 2's register.
    std::int32_t const u_right = s.fixed(24, 2);
    std::int32_t const a1 = s.template modulated<right_1>();
    std::int32_t const c1 = div<2>(a1) + div<2>(u_right);
    s.write(4596, -c1);
    std::int32_t const a2 = s.template modulated<right_1>();
    std::int32_t const b1 = s.template modulated<right_2>();
    std::int32_t const c2 = div<2>(b1) + a2 + div<2>(-c1);
    s.write(4458, -c2);
    std::int32_t const b2 = s.template modulated<right_2>();
    std::int32_t const z = s.template modulated<direct>();

    // Left diffuser, from bank 1's register.
    std::int32_t const u_left = s.fixed(20, 2);
    std::int32_t const g = s.fixed(3862, 90);
    std::int32_t const c3 = div<2>(g) + div<2>(u_left);
    s.write(3862, -c3);
    std::int32_t const e1 = s.template modulated<left_2>();
    std::int32_t const c4 = div<2>(c3) - g - div<2>(e1);
    s.write(3768, c4);
    std::int32_t const e2 = s.template modulated<left_2>();

    s.write(20, bank_sum<reverse_pan_bank_1, multitap_line>(s));
    out.left = -div<2>(c4) - e2;
    out.right = div<2>(c2) - b2 - z;
    s.write(24, bank_sum<reverse_pan_bank_2, multitap_line>(s));
}

// One device sample of program 92 on float memory.
template <class Context>
[[QELM_PROGRAM_INLINE]] inline void float_multitap(float x, output_pair<float>& out, Context const& context) noexcept
{
    program_step<Context> const s{context};
    s.input(x);
    out.right = scaled_in_order<multitap_right, multitap_line>(s);
    out.left = scaled_in_order<multitap_left, multitap_line>(s);
}

// One device sample of program 93 on float memory.
template <class Context>
[[QELM_PROGRAM_INLINE]] inline void float_multitap_reverse_pan(float x, output_pair<float>& out,
                                                               Context const& context) noexcept
{
    constexpr program_tap right_1 = instance(tap_of(134, 4596, {0, false}));
    constexpr program_tap right_2 = instance(tap_of(242, 4458, {2, false}));
    constexpr program_tap left_2 = instance(tap_of(196, 3768, {1, true}));
    constexpr program_tap direct = tap_of(28000, multitap_line, {3, true});

    program_step<Context> const s{context};
    s.input(x);

    // Right diffuser, from bank 2's register.
    float const p = s.fixed(24, 2);
    float const u1 = s.template modulated<right_1>() + p;
    s.write(4596, -0.5f * u1);
    float const d1 = s.template modulated<right_1>();
    float const w2 = 0.5f * s.template modulated<right_2>() + d1 - 0.25f * u1;
    s.write(4458, -w2);
    float const d2 = s.template modulated<right_2>();
    float const e = s.template modulated<direct>();

    // Left diffuser, from bank 1's register; its fixed line read again after the store would be r.
    float const r = s.fixed(3862, 90);
    float const u3 = r + s.fixed(20, 2);
    s.write(3862, -0.5f * u3);
    float const w4 = 0.5f * s.template modulated<left_2>() + r - 0.25f * u3;
    s.write(3768, -w4);
    float const d4 = s.template modulated<left_2>();

    s.write(20, scaled_in_order<reverse_pan_bank_1, multitap_line>(s));
    out.left = 0.5f * w4 - d4;
    out.right = 0.5f * w2 - d2 - e;
    s.write(24, scaled_in_order<reverse_pan_bank_2, multitap_line>(s));
}

} // namespace mv2

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_92(std::int32_t x, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    mv2::multitap(x, *out, context);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_int16_program_93(std::int32_t x, output_pair<std::int32_t>* out,
                                            mv2_int16_context<Trace, Run> const& context) noexcept
{
    mv2::multitap_reverse_pan(x, *out, context);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_92(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float x) noexcept
{
    mv2::float_multitap(x, *out, *args);
}

template <class Trace, class Run>
[[gnu::noinline]] void mv2_float_program_93(output_pair<float>* out, mv2_float_args<Trace, Run> const* args,
                                            float x) noexcept
{
    mv2::float_multitap_reverse_pan(x, *out, *args);
}

// The plug-in's forms, instantiated with the loops of their range (mv2/int16_loops_50_to_99.cpp,
// mv2/float_loops_50_to_99.cpp).
extern template void mv2_int16_program_92(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_int16_program_93(std::int32_t, output_pair<std::int32_t>*,
                                          mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
extern template void mv2_float_program_92(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;
extern template void mv2_float_program_93(output_pair<float>*,
                                          mv2_float_args<no_tap_trace, run_context<float>> const*, float) noexcept;

} // namespace qelm::sarvek
