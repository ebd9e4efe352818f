#pragma once

// MV1's halls, "31. 2.5 Sec MEDIUM WARM" to "46. 10 Sec LARGE BRIGHT" (programs 31, 36, 37, 39 to 42 and
// 44 to 46), and their relatives "12. .8 Sec LARGE WARM", "30. 2.0 Sec LARGE WARM" and "33. 2.5 Sec MEDIUM
// DARK".
//
// All but program 12 are the chain-and-loop network of chain_loop_programs.h: a chain of six allpass
// stages into a loop of three allpass sections closed through a one-pole low-pass. The ten halls share
// their lines and differ by a row of one table: the LFO set (X for the warm and dark ones, Y, with outputs
// 0 and 2 and 1 and 3 exchanged, for the bright ones), an input smoother or none, the length factors of
// four output reads, the three section gains, the low-pass word and its form. Programs 30 and 33 are the
// same loop at other bases. Both engines take the sums in the order they are written, so the network's
// plain grouping holds for all of them.
//
// Program 12 moves the low-pass: a recursive section right after the first allpass section feeds the
// second, the third returns into the loop unsmoothed, and its outputs are halved twice.

#include "emulations/mv1/chain_loop_blocks.h"
#include "emulations/mv1/chain_loop_programs.h"
#include "emulations/mv1/shared_taps.h"
#include "emulations/program_notation.h"
#include "emulations/runner_frame.h"

#include <array>
#include <cstdint>

namespace qelm::sarvek::mv1 {

namespace hall {

// The two LFO assignments of the halls: the output reads o1, o2, o3 (k1 to k3; k3 is always k2), o4 and
// o5 (k4, k5, inverted), and the chain's odd and even stages with sections A and C (j1) and B (j2).
struct lfo_set {
    lfo_choice k1, k2, k4, k5, j1, j2;
};
inline constexpr lfo_set set_x{lfo0, lfo2, lfo3_inv, lfo1_inv, lfo3_inv, lfo1_inv};
inline constexpr lfo_set set_y{lfo2, lfo0, lfo1_inv, lfo3_inv, lfo1_inv, lfo3_inv};

// One row of the halls' table.
struct row {
    lfo_set lfo;
    bool smoother;                  // the input smoother at M[126]
    std::uint32_t ne, nb, nc, nd;   // the length factors of o2 to o5
    section_gain g1, g2, g3;        // the gains of the feeds of sections A, B and C
    std::int32_t f;                 // the loop low-pass word
    damping_form form;
    bool outputs_in_place = false;  // o2 to o5 read with the program's own constants, not the shared reads
};

inline constexpr std::int32_t smoother_word = 126;

// The halls' loop: head -7486, section lines -10738, 13818 and 4754, loop lines -14726 and 9072.
[[nodiscard]] constexpr chain_loop_program hall_program(row r) noexcept
{
    read_kind const shared_or_own = r.outputs_in_place ? read_kind::in_place : read_kind::instance;
    std::array<output_read, 6> outputs = looped_outputs(3782, r.ne, r.nb, r.nc, r.nd, r.lfo.k1, r.lfo.k2, r.lfo.k4, r.lfo.k5);
    outputs[1].kind = read_kind::instance;
    for (std::size_t i = 2; i < outputs.size(); ++i)
        outputs[i].kind = shared_or_own;
    return {.ka = r.lfo.j1, .kb = r.lfo.j2, .bx = -7486, .b2 = -14726, .b3 = 9072, .ba = -10738, .bb = 13818, .bc = 4754,
            .bp = r.smoother ? smoother_word : 0, .bd = r.f, .damping = r.form, .chain = chain_long, .stages = 6,
            .na = 3248, .na2 = 3984, .ea = r.g1, .feed_a = read_kind::instance,
            .nb = 4220, .nb2 = 4742, .kb2 = r.lfo.j2, .eb = r.g2, .feed_b = read_kind::instance,
            .nc = 4314, .nc2 = 4624, .ec = r.g3, .feed_c = read_kind::instance,
            .outputs = outputs, .grouping = float_grouping::as_written};
}

using enum section_gain;
using damping_form::form_1, damping_form::form_3;

// 31. 2.5 Sec MEDIUM WARM
inline constexpr chain_loop_program program_31 = hall_program({set_x, true, 4006, 2020, 1780, 1342, fifteen_sixteenths, three_quarters, half, 120, form_1});
// 36. 3.0 Sec LARGE BRIGHT
inline constexpr chain_loop_program program_36 = hall_program({set_y, false, 4006, 2020, 1780, 1342, whole, fifteen_sixteenths, half, 120, form_1});
// 37. 3.0 Sec LARGE WARM
inline constexpr chain_loop_program program_37 = hall_program({set_x, true, 4006, 2020, 1780, 1342, whole, fifteen_sixteenths, half, 120, form_1});
// 39. 3.5 Sec LARGE BRIGHT
inline constexpr chain_loop_program program_39 = hall_program({set_y, false, 4006, 1602, 1780, 1342, minus_27_32, minus_27_32, three_quarters, 120, form_1});
// 40. 3.5 Sec MEDIUM WARM
inline constexpr chain_loop_program program_40 = hall_program({set_x, true, 3406, 1802, 1980, 1142, three_quarters, three_quarters, minus_27_32, 120, form_1, true});
// 41. 4.0 Sec LARGE DARK: the low-pass keeps a half
inline constexpr chain_loop_program program_41 = hall_program({set_x, true, 4006, 2020, 1780, 1342, minus_27_32, fifteen_sixteenths, three_quarters, 120, form_3});
// 42. 4.0 Sec MEDIUM BRIGHT
inline constexpr chain_loop_program program_42 = hall_program({set_y, false, 4006, 1602, 1780, 1342, three_quarters, fifteen_sixteenths, minus_27_32, 120, form_1});
// 44. 8 Sec LARGE BRIGHT
inline constexpr chain_loop_program program_44 = hall_program({set_y, false, 3406, 1802, 1980, 1142, fifteen_sixteenths, fifteen_sixteenths, minus_27_32, 120, form_1, true});
// 45. 8 Sec LARGE WARM
inline constexpr chain_loop_program program_45 = hall_program({set_x, true, 4006, 2020, 1780, 1342, fifteen_sixteenths, fifteen_sixteenths, minus_27_32, 120, form_1});
// 46. 10 Sec LARGE BRIGHT: its low-pass word is where the warm halls keep their input smoother
inline constexpr chain_loop_program program_46 = hall_program({set_y, false, 4006, 2020, 1780, 1342, whole, fifteen_sixteenths, minus_27_32, smoother_word, form_1});

// Programs 12, 30 and 33 share their chain, their lines and all but one of their output reads.
inline constexpr std::array<chain_stage, 6> chain_12{{{642, -6}, {862, -652}, {1736, -1518}, {2240, -3258}, {468, -5502}, {308, -5974}}};
inline constexpr std::int32_t head_12 = -6286, line_2_12 = -13126, line_3_12 = 10872;
inline constexpr std::int32_t section_a_12 = -9138, section_b_12 = 15618, section_c_12 = 6754;
inline constexpr std::int32_t smoother_12 = 1526, low_pass_12 = 1520;

[[nodiscard]] constexpr chain_loop_program program_30_33(section_gain g1, section_gain g3, damping_form form) noexcept
{
    std::array<output_read, 6> outputs = looped_outputs(3182, 4006, 1602, 1780, 1342, lfo0, lfo2, lfo3_inv, lfo1_inv);
    for (std::size_t i = 1; i < outputs.size(); ++i)
        outputs[i].kind = read_kind::instance;
    return {.ka = lfo3_inv, .kb = lfo1_inv, .bx = head_12, .b2 = line_2_12, .b3 = line_3_12, .ba = section_a_12,
            .bb = section_b_12, .bc = section_c_12, .bp = smoother_12, .bd = low_pass_12, .damping = form,
            .chain = chain_12, .stages = 6, .na = 2848, .na2 = 3984, .ea = g1, .feed_a = read_kind::instance,
            .nb = 4020, .nb2 = 4742, .kb2 = lfo1_inv, .eb = three_quarters, .feed_b = read_kind::instance,
            .nc = 4114, .nc2 = 5224, .ec = g3, .feed_c = read_kind::instance,
            .outputs = outputs, .grouping = float_grouping::as_written};
}

// 30. 2.0 Sec LARGE WARM
inline constexpr chain_loop_program program_30 = program_30_33(three_quarters, five_eighths, form_1);
// 33. 2.5 Sec MEDIUM DARK
inline constexpr chain_loop_program program_33 = program_30_33(five_eighths, three_quarters, form_3);

} // namespace hall

[[nodiscard]] constexpr bool is_hall_program(int program) noexcept
{
    switch (program) {
    case 12: case 30: case 31: case 33: case 36: case 37: case 39: case 40: case 41: case 42: case 44: case 45: case 46:
        return true;
    default: return false;
    }
}

template <int Program>
[[nodiscard]] consteval chain_loop_program hall_record() noexcept
{
    static_assert(is_hall_program(Program) && Program != 12);
    switch (Program) {
    case 30: return hall::program_30;
    case 31: return hall::program_31;
    case 33: return hall::program_33;
    case 36: return hall::program_36;
    case 37: return hall::program_37;
    case 39: return hall::program_39;
    case 40: return hall::program_40;
    case 41: return hall::program_41;
    case 42: return hall::program_42;
    case 44: return hall::program_44;
    case 45: return hall::program_45;
    default: return hall::program_46;
    }
}

// "12. .8 Sec LARGE WARM". Its sections take a quarter of their feed with the sign turned (u = f/4 - t/2);
// the sum after section A, y = uA/2 + sA + M[1520 - L(2)]/2, is both the recursive word and loop line 2;
// section C returns into the head as uC/2 + y6 + sC + w6/2, in that order; each output is three halves,
// halved once more.
template <class Reader, class Context, class Sample>
output_pair<Sample> program_12(Reader& reader, Context& context, std::uint32_t write_pos, Sample in) noexcept
{
    using namespace hall;
    using value = Sample;
    program_memory const m{context, write_pos};
    m.store(0, in);

    value const p = m.behind(head_12, 42);
    value const o1 = read<instance(tap_of(3182, line_2_12, lfo0))>(m, reader);
    value const o2 = read<tap_of(2406, line_3_12, lfo2)>(m, reader);
    value const o3 = read<instance(tap_of(1602, head_12, lfo2))>(m, reader);
    value const o4 = read<instance(tap_of(1780, line_2_12, lfo3_inv))>(m, reader);
    value const o5 = read<instance(tap_of(1342, line_3_12, lfo1_inv))>(m, reader);

    value const x = smoothed_input<smoother_12, float_grouping::as_written>(m);
    auto const chain = allpass_chain<chain_stages{chain_12, 6, lfo3_inv, lfo1_inv}>(m, reader, x);

    auto const a = allpass_section<instance(tap_of(2848, head_12, lfo3_inv)), instance(tap_of(3984, section_a_12, lfo3_inv)),
                                   section_gain::minus_quarter>(m, reader);
    value const y = div<2>(a.w) + a.s + div<2>(m.behind(low_pass_12, 2));
    m.store(low_pass_12, y);
    m.store(line_2_12, y);

    auto const b = allpass_section<instance(tap_of(4020, line_2_12, lfo1_inv)), instance(tap_of(4742, section_b_12, lfo1_inv)),
                                   section_gain::minus_quarter>(m, reader);
    pass_on(m, line_3_12, b);
    auto const c = allpass_section<instance(tap_of(4114, line_3_12, lfo3_inv)), instance(tap_of(5224, section_c_12, lfo3_inv)),
                                   section_gain::minus_quarter>(m, reader);
    m.store(head_12, div<2>(c.w) + chain.y + c.s + div<2>(chain.last));

    return {div<2>(div<2>(o3) + div<2>(o4) + div<2>(o5)), div<2>(div<2>(p) + div<2>(o1) + div<2>(o2))};
}

template <int Program, class Reader, class Context, class Sample>
output_pair<Sample> hall_programs(Reader& reader, Context& context, std::uint32_t write_pos, Sample in) noexcept
{
    if constexpr (Program == 12)
        return program_12(reader, context, write_pos, in);
    else
        return chain_loop_network<hall_record<Program>()>(reader, context, write_pos, in);
}

} // namespace qelm::sarvek::mv1
