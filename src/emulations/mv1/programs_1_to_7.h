#pragma once

// MV1 programs 1 to 7, "1. .2 Sec SMALL BRIGHT" to "7. .4 Sec MEDIUM WARM": one network with seven sets
// of constants. The input (in programs 2, 5 and 7 first averaged with a one-word low-pass) passes three
// diffusers on lines -6, -126 and -308; their result, scaled by -81/16, feeds two loops that exchange no
// signal (A0 -> A1/A2 -> A3 -> damping D1 -> A0, and C0 -> C1/C2 -> C3 -> D2 -> C0). L sums four reads
// on loop A's lines and the diffusers, R four more, all taken right after the input is stored.
//
// Programs 2 and 7 are programs 1 and 6 with the low-pass and every LFO output k replaced by k xor 2.
// Programs 3 and 6 share every constant; program 3 forms its second sections differently.

#include "emulations/program_notation.h"
#include "emulations/runner_frame.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace qelm::sarvek::mv1 {

// One program's constants: the lines (write offsets) and the taps on them.
struct small_room_column {
    std::int32_t f; // the low-pass word, where the program has one
    program_tap t1, t2;
    std::int32_t a0, a1, a2, a3, d1;
    std::int32_t c0, c1, c2, c3, d2;
    program_tap ta0, ta1, ta2, ta3;
    program_tap tc0, tc1, tc2, tc3;
    // The output reads o2 to o8 (o1 is the fixed M[A0 - L(128)]); programs 1 and 2 take o5 as the fixed
    // M[-1310 - L(80)], given here as its base and length factor.
    program_tap o2, o3, o4, o5, o6, o7, o8;
    bool fixed_o5;
};

// What sets programs apart beyond their constants.
struct small_room_switches {
    bool input_lowpass;    // programs 2, 5, 7
    bool quarter_sections; // program 3: t = TA2/4 - TA3/2 in place of -(TA2/2 + TA3/2)
    bool quarter_outputs;  // program 7 on the integer engine: o/4 summed, not a half of halves
};

// Every read of programs 3 and 6 goes through a tap instance; the others read their single taps in place.
constexpr small_room_column all_instances(small_room_column c) noexcept
{
    for (program_tap* t : {&c.t1, &c.t2, &c.ta0, &c.ta1, &c.ta2, &c.ta3, &c.tc0, &c.tc1, &c.tc2, &c.tc3, &c.o2,
                           &c.o3, &c.o4, &c.o5, &c.o6, &c.o7, &c.o8})
        t->instance = true;
    return c;
}

inline constexpr small_room_column program_6_column = all_instances({
    .f = 0,
    .t1 = {178, -126, 1, true},
    .t2 = {366, -308, 3, true},
    .a0 = -1144, .a1 = -2070, .a2 = -2818, .a3 = -3948, .d1 = -8514,
    .c0 = -4820, .c1 = -5658, .c2 = -6336, .c3 = -7534, .d2 = -8520,
    .ta0 = {922, -1144, 1, true},
    .ta1 = {744, -2070, 1, true},
    .ta2 = {1126, -2818, 3, true},
    .ta3 = {868, -3948, 3, true},
    .tc0 = {834, -4820, 1, true},
    .tc1 = {674, -5658, 1, true},
    .tc2 = {1194, -6336, 3, true},
    .tc3 = {970, -7534, 3, true},
    .o2 = {792, -2818, 2, false},
    .o3 = {678, -4820, 0, false},
    .o4 = {358, -6336, 1, true},
    .o5 = {606, -1144, 0, false},
    .o6 = {334, -2818, 1, true},
    .o7 = {302, -4820, 3, true},
    .o8 = {1024, -6336, 2, false},
    .fixed_o5 = false,
});

inline constexpr std::array<small_room_column, 7> small_room_columns{{
    // 1. .2 Sec SMALL BRIGHT
    {
        .f = 0,
        .t1 = instance({178, -126, 1, true}),
        .t2 = instance({226, -308, 3, true}),
        .a0 = -784, .a1 = -1310, .a2 = -1658, .a3 = -2188, .d1 = -4554,
        .c0 = -2660, .c1 = -3098, .c2 = -3376, .c3 = -3974, .d2 = -4560,
        .ta0 = {522, -784, 1, true},
        .ta1 = instance({344, -1310, 2, false}),
        .ta2 = {526, -1658, 3, true},
        .ta3 = instance({468, -2188, 0, false}),
        .tc0 = {434, -2660, 1, true},
        .tc1 = instance({274, -3098, 2, false}),
        .tc2 = {594, -3376, 3, true},
        .tc3 = instance({570, -3974, 0, false}),
        .o2 = {262, -2188, 3, true},
        .o3 = {240, -3098, 1, true},
        .o4 = {358, -3376, 2, false},
        .o5 = {80, -1310, 0, false},
        .o6 = {334, -1658, 2, false},
        .o7 = {302, -2660, 0, false},
        .o8 = {426, -3974, 3, true},
        .fixed_o5 = true,
    },
    // 2. .2 Sec SMALL WARM
    {
        .f = -4548,
        .t1 = instance({178, -126, 3, true}),
        .t2 = instance({226, -308, 1, true}),
        .a0 = -784, .a1 = -1310, .a2 = -1658, .a3 = -2188, .d1 = -4554,
        .c0 = -2660, .c1 = -3098, .c2 = -3376, .c3 = -3974, .d2 = -4560,
        .ta0 = {522, -784, 3, true},
        .ta1 = instance({344, -1310, 0, false}),
        .ta2 = {526, -1658, 1, true},
        .ta3 = instance({468, -2188, 2, false}),
        .tc0 = {434, -2660, 3, true},
        .tc1 = instance({274, -3098, 0, false}),
        .tc2 = {594, -3376, 1, true},
        .tc3 = instance({570, -3974, 2, false}),
        .o2 = {262, -2188, 1, true},
        .o3 = {240, -3098, 3, true},
        .o4 = {358, -3376, 0, false},
        .o5 = {80, -1310, 0, false},
        .o6 = {334, -1658, 0, false},
        .o7 = {302, -2660, 2, false},
        .o8 = {426, -3974, 1, true},
        .fixed_o5 = true,
    },
    // 3. .2 Sec MEDIUM BRIGHT
    program_6_column,
    // 4. .3 Sec SMALL BRIGHT
    {
        .f = 0,
        .t1 = instance({178, -126, 1, true}),
        .t2 = instance({206, -308, 3, true}),
        .a0 = -784, .a1 = -1710, .a2 = -2258, .a3 = -3188, .d1 = -6754,
        .c0 = -3660, .c1 = -4498, .c2 = -5176, .c3 = -5974, .d2 = -6760,
        .ta0 = {922, -784, 1, true},
        .ta1 = instance({544, -1710, 1, true}),
        .ta2 = {926, -2258, 3, true},
        .ta3 = instance({468, -3188, 3, true}),
        .tc0 = {834, -3660, 1, true},
        .tc1 = instance({674, -4498, 1, true}),
        .tc2 = {794, -5176, 3, true},
        .tc3 = instance({770, -5974, 0, false}),
        .o2 = {792, -2258, 2, false},
        .o3 = {678, -3660, 0, false},
        .o4 = {358, -5176, 2, false},
        .o5 = {606, -784, 0, false},
        .o6 = {334, -2258, 1, true},
        .o7 = {302, -3660, 3, true},
        .o8 = {226, -5974, 3, true},
        .fixed_o5 = false,
    },
    // 5. .3 Sec SMALL WARM
    {
        .f = -7376,
        .t1 = instance({178, -126, 3, true}),
        .t2 = instance({206, -308, 1, true}),
        .a0 = -812, .a1 = -1738, .a2 = -2486, .a3 = -3216, .d1 = -7382,
        .c0 = -4088, .c1 = -4926, .c2 = -5604, .c3 = -6402, .d2 = -7388,
        .ta0 = {922, -812, 3, true},
        .ta1 = instance({744, -1738, 3, true}),
        .ta2 = {726, -2486, 1, true},
        .ta3 = instance({868, -3216, 1, true}),
        .tc0 = {834, -4088, 3, true},
        .tc1 = instance({674, -4926, 3, true}),
        .tc2 = {794, -5604, 1, true},
        .tc3 = instance({970, -6402, 1, true}),
        .o2 = {392, -2486, 0, false},
        .o3 = {678, -4088, 2, false},
        .o4 = {358, -5604, 3, true},
        .o5 = {606, -812, 2, false},
        .o6 = {334, -2486, 3, true},
        .o7 = {302, -4088, 1, true},
        .o8 = {424, -5604, 0, false},
        .fixed_o5 = false,
    },
    // 6. .4 Sec MEDIUM BRIGHT
    program_6_column,
    // 7. .4 Sec MEDIUM WARM
    {
        .f = -8508,
        .t1 = instance({178, -126, 3, true}),
        .t2 = instance({366, -308, 1, true}),
        .a0 = -1144, .a1 = -2070, .a2 = -2818, .a3 = -3948, .d1 = -8514,
        .c0 = -4820, .c1 = -5658, .c2 = -6336, .c3 = -7534, .d2 = -8520,
        .ta0 = {922, -1144, 3, true},
        .ta1 = instance({744, -2070, 3, true}),
        .ta2 = {1126, -2818, 1, true},
        .ta3 = instance({868, -3948, 1, true}),
        .tc0 = {834, -4820, 3, true},
        .tc1 = instance({674, -5658, 3, true}),
        .tc2 = {1194, -6336, 1, true},
        .tc3 = instance({970, -7534, 1, true}),
        .o2 = {792, -2818, 0, false},
        .o3 = {678, -4820, 2, false},
        .o4 = {358, -6336, 3, true},
        .o5 = {606, -1144, 2, false},
        .o6 = {334, -2818, 3, true},
        .o7 = {302, -4820, 1, true},
        .o8 = {1024, -6336, 0, false},
        .fixed_o5 = false,
    },
}};

inline constexpr std::array<small_room_switches, 7> small_room_forms{{
    {false, false, false},
    {true, false, false},
    {false, true, false},
    {false, false, false},
    {true, false, false},
    {false, false, false},
    {true, false, true},
}};

// The integer network: every division truncates where it is written, stores limit, t1 to t4 and w stay
// unlimited where they are used again.
template <small_room_column C, small_room_switches S, class Reader, class Context>
output_pair<std::int32_t> small_room_int16(Reader& reader, Context& context, std::uint32_t write_pos,
                                           std::int32_t in) noexcept
{
    program_memory const m{context, write_pos};
    m.store(0, in);

    std::int32_t const o1 = m.behind(C.a0, 128);
    std::int32_t const o2 = read<C.o2>(m, reader);
    std::int32_t const o3 = read<C.o3>(m, reader);
    std::int32_t const o4 = read<C.o4>(m, reader);
    std::int32_t o5;
    if constexpr (C.fixed_o5)
        o5 = m.behind(C.o5.b, C.o5.n);
    else
        o5 = read<C.o5>(m, reader);
    std::int32_t const o6 = read<C.o6>(m, reader);
    std::int32_t const o7 = read<C.o7>(m, reader);
    std::int32_t const o8 = read<C.o8>(m, reader);

    // The diffusers take the input L(2) words late; with the low-pass, the low-pass word as it was
    // before this sample's store.
    std::int32_t x;
    if constexpr (S.input_lowpass) {
        m.store(C.f, div<2>(m.behind(0, 2)) + div<2>(m.behind(C.f, 2)));
        x = m.behind(C.f, 2);
    } else {
        x = m.behind(0, 2);
    }
    m.store(-6, -(div<2>(x) + mul_div<5, 8>(m.behind(-6, 116))));
    std::int32_t const t1_first = read<C.t1>(m, reader);
    m.store(-126, -(mul_div<5, 8>(t1_first) + mul_div<5, 8>(m[-6]) + m.behind(-6, 116)));
    std::int32_t const t2_first = read<C.t2>(m, reader);
    std::int32_t const t1_second = read<C.t1>(m, reader);
    m.store(-308, -(mul_div<5, 8>(t2_first) + t1_second + mul_div<5, 8>(m[-126])));
    std::int32_t const t2_second = read<C.t2>(m, reader);
    // M[-308]/8 twice, not M[-308]/4.
    std::int32_t const a = t2_second + div<2>(m[-308]) + 2 * div<8>(m[-308]);
    std::int32_t const w = mul_div<-27, 8>(a) + mul_div<-27, 16>(a);

    std::int32_t const ta0 = read<C.ta0>(m, reader);
    std::int32_t const ta1 = read<C.ta1>(m, reader);
    std::int32_t const t1 = -(div<2>(ta0) + div<2>(ta1));
    m.store(C.a1, t1);
    std::int32_t const ta1_second = read<C.ta1>(m, reader);
    m.store(C.a2, ta1_second + div<2>(t1));
    std::int32_t const ta2 = read<C.ta2>(m, reader);
    std::int32_t const ta3 = read<C.ta3>(m, reader);
    std::int32_t const t2 = S.quarter_sections ? div<4>(ta2) - div<2>(ta3) : -(div<2>(ta2) + div<2>(ta3));
    m.store(C.a3, t2);
    std::int32_t const ta3_second = read<C.ta3>(m, reader);
    m.store(C.d1, div<2>(ta3_second + div<2>(t2)) + div<2>(m.behind(C.d1, 2)));
    m.store(C.a0, m.behind(C.d1, 2) + w);

    std::int32_t const tc0 = read<C.tc0>(m, reader);
    std::int32_t const tc1 = read<C.tc1>(m, reader);
    std::int32_t const t3 = -(div<2>(tc0) + div<2>(tc1));
    m.store(C.c1, t3);
    std::int32_t const tc1_second = read<C.tc1>(m, reader);
    m.store(C.c2, tc1_second + div<2>(t3));
    std::int32_t const tc2 = read<C.tc2>(m, reader);
    std::int32_t const tc3 = read<C.tc3>(m, reader);
    std::int32_t const t4 = S.quarter_sections ? div<4>(tc2) - div<2>(tc3) : -(div<2>(tc2) + div<2>(tc3));
    m.store(C.c3, t4);
    std::int32_t const tc3_second = read<C.tc3>(m, reader);
    m.store(C.d2, div<2>(tc3_second + div<2>(t4)) + div<2>(m.behind(C.d2, 2)));
    m.store(C.c0, w + m.behind(C.d2, 2));

    if constexpr (S.quarter_outputs)
        return {div<4>(o1) + div<4>(o2) + div<4>(o3) + div<4>(o4), div<4>(o5) + div<4>(o6) + div<4>(o7) + div<4>(o8)};
    else
        return {div<2>(div<2>(o1) + div<2>(o2) + div<2>(o3) + div<2>(o4)),
                div<2>(div<2>(o5) + div<2>(o6) + div<2>(o7) + div<2>(o8))};
}

// The float network: the same reads and stores in the same order, in single precision with its own
// grouping of the sums; nothing truncates and nothing is limited.
template <small_room_column C, small_room_switches S, class Reader, class Context>
output_pair<float> small_room_float(Reader& reader, Context& context, std::uint32_t write_pos, float in) noexcept
{
    program_memory const m{context, write_pos};
    m.store(0, in);

    float const o1 = m.behind(C.a0, 128);
    float const o2 = read<C.o2>(m, reader);
    float const o3 = read<C.o3>(m, reader);
    float const o4 = read<C.o4>(m, reader);
    float o5;
    if constexpr (C.fixed_o5)
        o5 = m.behind(C.o5.b, C.o5.n);
    else
        o5 = read<C.o5>(m, reader);
    float const o6 = read<C.o6>(m, reader);
    float const o7 = read<C.o7>(m, reader);
    float const o8 = read<C.o8>(m, reader);

    float x;
    if constexpr (S.input_lowpass) {
        m.store(C.f, 0.5f * (m.behind(0, 2) + m.behind(C.f, 2)));
        x = m.behind(C.f, 2);
    } else {
        x = m.behind(0, 2);
    }
    m.store(-6, -(0.5f * x + 0.625f * m.behind(-6, 116)));
    float const t1_first = read<C.t1>(m, reader);
    m.store(-126, -(0.625f * (t1_first + m[-6]) + m.behind(-6, 116)));
    float const t2_first = read<C.t2>(m, reader);
    float const t1_second = read<C.t1>(m, reader);
    m.store(-308, -(t1_second + 0.625f * (t2_first + m[-126])));
    float const t2_second = read<C.t2>(m, reader);
    float const w = -5.0625f * (t2_second + 0.75f * m[-308]);

    float const ta0 = read<C.ta0>(m, reader);
    float const ta1 = read<C.ta1>(m, reader);
    float const ta_sum = ta1 + ta0;
    m.store(C.a1, -0.5f * ta_sum);
    float const ta1_second = read<C.ta1>(m, reader);
    m.store(C.a2, ta1_second - 0.25f * ta_sum);
    float const ta2 = read<C.ta2>(m, reader);
    float const ta3 = read<C.ta3>(m, reader);
    if constexpr (S.quarter_sections) {
        float const t2 = 0.5f * ta3 - 0.25f * ta2;
        m.store(C.a3, -t2);
        float const ta3_second = read<C.ta3>(m, reader);
        m.store(C.d1, 0.5f * ((ta3_second - 0.5f * t2) + m.behind(C.d1, 2)));
    } else {
        float const t2 = ta3 + ta2;
        m.store(C.a3, -0.5f * t2);
        float const ta3_second = read<C.ta3>(m, reader);
        m.store(C.d1, 0.5f * ((ta3_second - 0.25f * t2) + m.behind(C.d1, 2)));
    }
    m.store(C.a0, m.behind(C.d1, 2) + w);

    float const tc0 = read<C.tc0>(m, reader);
    float const tc1 = read<C.tc1>(m, reader);
    float const tc_sum = tc1 + tc0;
    m.store(C.c1, -0.5f * tc_sum);
    float const tc1_second = read<C.tc1>(m, reader);
    m.store(C.c2, tc1_second - 0.25f * tc_sum);
    float const tc2 = read<C.tc2>(m, reader);
    float const tc3 = read<C.tc3>(m, reader);
    if constexpr (S.quarter_sections) {
        float const t4 = 0.5f * tc3 - 0.25f * tc2;
        m.store(C.c3, -t4);
        float const tc3_second = read<C.tc3>(m, reader);
        m.store(C.d2, 0.5f * ((tc3_second - 0.5f * t4) + m.behind(C.d2, 2)));
    } else {
        float const t4 = tc3 + tc2;
        m.store(C.c3, -0.5f * t4);
        float const tc3_second = read<C.tc3>(m, reader);
        m.store(C.d2, 0.5f * ((tc3_second - 0.25f * t4) + m.behind(C.d2, 2)));
    }
    m.store(C.c0, w + m.behind(C.d2, 2));

    // Program 7 included: a quarter of the sum.
    return {0.25f * ((o4 + (o3 + o2)) + o1), 0.25f * ((o8 + (o7 + o6)) + o5)};
}

// Program `Program` (1 to 7) on one device sample.
template <int Program, class Reader, class Context, class Sample>
output_pair<Sample> programs_1_to_7(Reader& reader, Context& context, std::uint32_t write_pos, Sample in) noexcept
{
    static_assert(Program >= 1 && Program <= 7);
    constexpr small_room_column c = small_room_columns[Program - 1];
    constexpr small_room_switches s = small_room_forms[Program - 1];
    if constexpr (std::is_floating_point_v<Sample>)
        return small_room_float<c, s>(reader, context, write_pos, in);
    else
        return small_room_int16<c, s>(reader, context, write_pos, in);
}

} // namespace qelm::sarvek::mv1
