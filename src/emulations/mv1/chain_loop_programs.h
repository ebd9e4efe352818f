#pragma once

// MV1's chain-and-loop reverbs, programs 20, 21, 23 to 29, 32, 34, 35, 38, 43 and 47 to 50, from "20. 1.4
// Sec LARGE DARK" to "50. 20 Sec EX. LARGE DARK": one network over a record of constants per program.
//
// The input is stored at offset 0 and, in some programs, smoothed by a one-pole low-pass; a chain of six
// (programs 49 and 50: four) allpass stages diffuses it. The chain's output enters a loop: the head line
// feeds allpass sections A, B and C in series, each fed by a modulated read of the line before it; A and
// B write loop lines 2 and 3; a one-pole damping follows C, and the damped value plus the chain's output
// is written back to the head. Six reads of the loop's lines, all taken right after the input is stored,
// make the outputs: three quarters each (program 21: halves, halved again).
//
// The float engine runs the same reads and stores in the same order; the record says how it groups its
// sums (programs 23, 24, 27, 29, 32 and 38 group the smoother, outputs and damping; the others follow the
// integer form's order, with two orders of the loop head's sum).

#include "emulations/mv1/chain_loop_blocks.h"
#include "emulations/mv1/shared_taps.h"
#include "emulations/program_inline.h"
#include "emulations/program_notation.h"
#include "emulations/runner_frame.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace qelm::sarvek::mv1 {

// The lines of the loop an output reads.
enum class loop_line : std::uint8_t { head, line_2, line_3, section_b };

enum class read_kind : std::uint8_t {
    in_place, // a modulated read with the program's own constants
    instance, // the same read through one of the unit's tap instances
    fixed,    // the word L(N) behind the line's base
};

struct output_read {
    std::uint32_t n;
    loop_line line;
    lfo_choice lfo;
    read_kind kind = read_kind::in_place;
};

enum class output_form : std::uint8_t {
    quarters,      // R from reads 1 to 3, L from reads 4 to 6, each read quartered
    halves_halved, // L from reads 1 to 3, R from reads 4 to 6, each read halved and the sum halved
};

struct chain_loop_program {
    lfo_choice ka, kb;                        // chain stages odd and even; sections A and C on ka, B on kb
    std::int32_t bx, b2, b3, ba, bb, bc;      // loop head, lines 2 and 3, the sections' lines
    std::int32_t bp;                          // the input smoother's word; 0: none
    std::int32_t bd;                          // the damping word
    damping_form damping;
    std::array<chain_stage, 6> chain;
    std::uint8_t stages;
    std::uint32_t na, na2;                    // section A: the feed on the head, its own line
    section_gain ea;
    read_kind feed_a = read_kind::in_place;
    std::uint32_t nb, nb2;                    // section B: the feed on line 2, its own line
    lfo_choice kb2;
    section_gain eb;
    read_kind feed_b = read_kind::in_place;
    std::uint32_t nc, nc2;                    // section C: the feed on line 3, its own line
    section_gain ec;
    read_kind feed_c = read_kind::in_place;
    std::array<output_read, 6> outputs;       // in the order they are read
    output_form out = output_form::quarters;
    float_grouping grouping;
};

// The chains several programs share.
inline constexpr std::array<chain_stage, 6> chain_large{{{642, -6}, {862, -652}, {1736, -1518}, {2840, -3258}, {468, -6102}, {308, -6574}}};
inline constexpr std::array<chain_stage, 6> chain_long{{{642, -6}, {862, -652}, {1936, -1518}, {3240, -3458}, {468, -6702}, {308, -7174}}};

// The outputs of the programs that read the head at L(42) and five taps of the loop (L from c3, c4, c5;
// R from r, c1, c2): r = M[Bx - L(42)], c1 = T(F1, B2, kc), c2 = T(F2, B3, kd), c3 = T(F3, Bx, kd), c4 =
// T(F4, B2, ka inv), c5 = T(F5, B3, kb inv).
[[nodiscard]] constexpr std::array<output_read, 6> looped_outputs(std::uint32_t f1, std::uint32_t f2, std::uint32_t f3,
                                                                  std::uint32_t f4, std::uint32_t f5, lfo_choice kc,
                                                                  lfo_choice kd, lfo_choice ka, lfo_choice kb) noexcept
{
    return {{{42, loop_line::head, lfo0, read_kind::fixed},
             {f1, loop_line::line_2, kc},
             {f2, loop_line::line_3, kd},
             {f3, loop_line::head, kd},
             {f4, loop_line::line_2, ka},
             {f5, loop_line::line_3, kb}}};
}

// The records, in the tables' own terms.
namespace chain_loop {

using enum loop_line;
using enum section_gain;

inline constexpr output_read fixed_head{42, head, lfo0, read_kind::fixed};

// 20. 1.4 Sec LARGE DARK
inline constexpr chain_loop_program program_20{
    .ka = lfo3_inv, .kb = lfo1_inv, .bx = -6886, .b2 = -14726, .b3 = 9272, .ba = -10738, .bb = 14018, .bc = 5954,
    .bp = 726, .bd = 720, .damping = damping_form::form_3, .chain = chain_large, .stages = 6,
    .na = 3848, .na2 = 3984, .ea = three_quarters, .feed_a = read_kind::instance,
    .nb = 4020, .nb2 = 4742, .kb2 = lfo1_inv, .eb = half, .nc = 3314, .nc2 = 5224, .ec = half,
    .outputs = {{{422, head, lfo1_inv, read_kind::instance}, {2782, line_2, lfo0}, {2806, line_3, lfo2},
                 {2202, head, lfo2, read_kind::instance}, {1380, line_2, lfo3_inv}, {1342, line_3, lfo1_inv}}},
    .grouping = float_grouping::as_written};

// 21. 1.4 Sec MEDIUM WARM
inline constexpr chain_loop_program program_21{
    .ka = lfo3_inv, .kb = lfo1_inv, .bx = -6156, .b2 = -10996, .b3 = 15202, .ba = -8408, .bb = -13820, .bc = 11884,
    .bp = 7456, .bd = 7450, .damping = damping_form::form_1,
    .chain = {{{502, -6}, {862, -512}, {1536, -1378}, {2640, -2918}, {378, -5562}, {208, -5944}}}, .stages = 6,
    .na = 2248, .na2 = 2584, .ea = three_quarters,
    .nb = 2820, .nb2 = 3742, .kb2 = lfo1_inv, .eb = half, .nc = 3314, .nc2 = 4424, .ec = half,
    .outputs = {{fixed_head, {2782, line_2, lfo0}, {3006, line_3, lfo2},
                 {1752, head, lfo2}, {1780, line_2, lfo3_inv}, {1342, line_3, lfo1_inv}}},
    .out = output_form::halves_halved, .grouping = float_grouping::as_written};

// 23. 1.6 Sec LARGE BRIGHT
inline constexpr chain_loop_program program_23{
    .ka = lfo1_inv, .kb = lfo3_inv, .bx = -5950, .b2 = -11990, .b3 = 13608, .ba = -8802, .bb = -15614, .bc = 9090,
    .bp = 0, .bd = 4456, .damping = damping_form::form_1,
    .chain = {{{642, -6}, {862, -652}, {1536, -1518}, {2204, -3058}, {468, -5266}, {208, -5738}}}, .stages = 6,
    .na = 2848, .na2 = 3184, .ea = three_quarters,
    .nb = 3620, .nb2 = 3542, .kb2 = lfo3_inv, .eb = minus_quarter, .nc = 4514, .nc2 = 4624, .ec = three_quarters,
    .outputs = looped_outputs(2982, 3406, 1752, 780, 1342, lfo2, lfo0, lfo1_inv, lfo3_inv),
    .grouping = float_grouping::grouped};

// 24. 1.6 Sec MEDIUM BRIGHT
inline constexpr chain_loop_program program_24{
    .ka = lfo1_inv, .kb = lfo3_inv, .bx = -7086, .b2 = -13126, .b3 = 12472, .ba = -9938, .bb = 16018, .bc = 7954,
    .bp = 0, .bd = 3320, .damping = damping_form::form_1,
    .chain = {{{642, -6}, {862, -652}, {1936, -1518}, {2840, -3458}, {468, -6302}, {308, -6774}}}, .stages = 6,
    .na = 2848, .na2 = 3184, .ea = three_quarters,
    .nb = 3620, .nb2 = 3542, .kb2 = lfo3_inv, .eb = three_quarters, .nc = 4514, .nc2 = 4624, .ec = half,
    .outputs = looped_outputs(2982, 3406, 1752, 1780, 1342, lfo2, lfo0, lfo1_inv, lfo3_inv),
    .grouping = float_grouping::grouped};

// 25. 1.8 Sec LARGE DARK
inline constexpr chain_loop_program program_25{
    .ka = lfo3_inv, .kb = lfo1_inv, .bx = -6886, .b2 = -14326, .b3 = 9672, .ba = -10738, .bb = 14418, .bc = 5954,
    .bp = 726, .bd = 720, .damping = damping_form::form_3, .chain = chain_large, .stages = 6,
    .na = 3848, .na2 = 3584, .ea = three_quarters, .feed_a = read_kind::instance,
    .nb = 4020, .nb2 = 4742, .kb2 = lfo1_inv, .eb = half, .nc = 3714, .nc2 = 5224, .ec = half,
    .outputs = {{{422, head, lfo1_inv, read_kind::instance}, {3182, line_2, lfo0}, {2806, line_3, lfo2},
                 {2202, head, lfo2, read_kind::instance}, {1780, line_2, lfo3_inv}, {1342, line_3, lfo1_inv}}},
    .grouping = float_grouping::as_written};

// 26. 1.8 Sec LARGE BRIGHT
inline constexpr chain_loop_program program_26{
    .ka = lfo1_inv, .kb = lfo3_inv, .bx = -6886, .b2 = -14326, .b3 = 9672, .ba = -10738, .bb = 14418, .bc = 5954,
    .bp = 0, .bd = 720, .damping = damping_form::form_1, .chain = chain_large, .stages = 6,
    .na = 3848, .na2 = 3584, .ea = three_quarters,
    .nb = 4020, .nb2 = 4742, .kb2 = lfo3_inv, .eb = half, .nc = 3714, .nc2 = 5224, .ec = half,
    .outputs = {{{422, head, lfo3_inv}, {3182, line_2, lfo2}, {2806, line_3, lfo0},
                 {2202, head, lfo0}, {1780, line_2, lfo1_inv}, {1342, line_3, lfo3_inv}}},
    .grouping = float_grouping::as_written};

// 27. 1.8 Sec MEDIUM WARM
inline constexpr chain_loop_program program_27{
    .ka = lfo3_inv, .kb = lfo1_inv, .bx = -7286, .b2 = -13526, .b3 = 11072, .ba = -10538, .bb = 15018, .bc = 6554,
    .bp = 1926, .bd = 1920, .damping = damping_form::form_1,
    .chain = {{{642, -6}, {862, -652}, {1936, -1518}, {3040, -3458}, {468, -6502}, {308, -6974}}}, .stages = 6,
    .na = 3248, .na2 = 2984, .ea = three_quarters,
    .nb = 4220, .nb2 = 3942, .kb2 = lfo1_inv, .eb = half, .nc = 4514, .nc2 = 4624, .ec = half,
    .outputs = looped_outputs(2982, 3406, 1752, 1780, 1342, lfo0, lfo2, lfo3_inv, lfo1_inv),
    .grouping = float_grouping::grouped};

// 28. 2.0 Sec LARGE BRIGHT
inline constexpr chain_loop_program program_28{
    .ka = lfo1_inv, .kb = lfo3_inv, .bx = -6886, .b2 = -13326, .b3 = 10672, .ba = -9738, .bb = 15418, .bc = 5954,
    .bp = 0, .bd = 720, .damping = damping_form::form_1, .chain = chain_large, .stages = 6,
    .na = 2848, .na2 = 3584, .ea = three_quarters,
    .nb = 4020, .nb2 = 4742, .kb2 = lfo3_inv, .eb = half, .nc = 4714, .nc2 = 5224, .ec = half,
    .outputs = {{{422, head, lfo3_inv}, {3182, line_2, lfo2}, {806, line_3, lfo3_inv},
                 {1602, head, lfo0}, {1780, line_2, lfo1_inv}, {2468, line_3, lfo0}}},
    .grouping = float_grouping::as_written};

// 29. 2.0 Sec MEDIUM WARM
inline constexpr chain_loop_program program_29{
    .ka = lfo3_inv, .kb = lfo1_inv, .bx = -7486, .b2 = -13926, .b3 = 10272, .ba = -10738, .bb = 14818, .bc = 5954,
    .bp = 1326, .bd = 1320, .damping = damping_form::form_1, .chain = chain_long, .stages = 6,
    .na = 3248, .na2 = 3184, .ea = fifteen_sixteenths, .feed_a = read_kind::instance,
    .nb = 4020, .nb2 = 4542, .kb2 = lfo1_inv, .eb = three_quarters, .nc = 4314, .nc2 = 4624, .ec = half,
    .outputs = looped_outputs(3782, 2806, 1578, 1780, 1342, lfo0, lfo2, lfo3_inv, lfo1_inv),
    .grouping = float_grouping::grouped};

// 32. 2.5 Sec LARGE BRIGHT
inline constexpr chain_loop_program program_32{
    .ka = lfo1_inv, .kb = lfo3_inv, .bx = -6286, .b2 = -13526, .b3 = 10072, .ba = -9538, .bb = 15018, .bc = 5554,
    .bp = 0, .bd = 320, .damping = damping_form::form_1,
    .chain = {{{642, -6}, {862, -652}, {1736, -1518}, {2240, -3258}, {468, -5502}, {308, -5974}}}, .stages = 6,
    .na = 3248, .na2 = 3984, .ea = whole,
    .nb = 4220, .nb2 = 4942, .kb2 = lfo3_inv, .eb = three_quarters, .nc = 4514, .nc2 = 5224, .ec = half,
    .outputs = looped_outputs(3182, 4006, 1602, 1780, 1342, lfo2, lfo0, lfo1_inv, lfo3_inv),
    .grouping = float_grouping::grouped};

// 34. 2.8 Sec SMALL BRIGHT: section B reads its own line on LFO output 0, and one output read lies on it.
inline constexpr chain_loop_program program_34{
    .ka = lfo1_inv, .kb = lfo3_inv, .bx = -4014, .b2 = -8648, .b3 = -14878, .ba = -5260, .bb = -11272, .bc = 14972,
    .bp = 0, .bd = 11810, .damping = damping_form::form_1,
    .chain = {{{442, -6}, {602, -452}, {978, -1058}, {1442, -2040}, {342, -3486}, {178, -3832}}}, .stages = 6,
    .na = 1242, .na2 = 3384, .ea = three_quarters,
    .nb = 2620, .nb2 = 3602, .kb2 = lfo0, .eb = fifteen_sixteenths, .nc = 2914, .nc2 = 3152, .ec = minus_27_32,
    .outputs = {{fixed_head, {158, section_b, lfo3_inv}, {2712, line_3, lfo0},
                 {1002, head, lfo0}, {1780, line_2, lfo2}, {1342, line_3, lfo3_inv}}},
    .grouping = float_grouping::as_written};

// 35. 2.8 Sec MEDIUM BRIGHT
inline constexpr chain_loop_program program_35{
    .ka = lfo1_inv, .kb = lfo3_inv, .bx = -7486, .b2 = -13526, .b3 = 11672, .ba = -10338, .bb = 15818, .bc = 7754,
    .bp = 0, .bd = 3120, .damping = damping_form::form_1, .chain = chain_long, .stages = 6,
    .na = 2848, .na2 = 3184, .ea = three_quarters,
    .nb = 3420, .nb2 = 4142, .kb2 = lfo3_inv, .eb = three_quarters, .nc = 3914, .nc2 = 4624, .ec = minus_27_32,
    .outputs = looped_outputs(3382, 3806, 1602, 1780, 1342, lfo2, lfo0, lfo1_inv, lfo3_inv),
    .grouping = float_grouping::as_written_d_last};

// 38. 3.0 Sec MEDIUM DARK
inline constexpr chain_loop_program program_38{
    .ka = lfo3_inv, .kb = lfo1_inv, .bx = -5886, .b2 = -13126, .b3 = 11472, .ba = -9138, .bb = 16218, .bc = 6754,
    .bp = 1526, .bd = 1520, .damping = damping_form::form_3,
    .chain = {{{642, -6}, {862, -652}, {1536, -1518}, {2040, -3058}, {468, -5102}, {308, -5574}}}, .stages = 6,
    .na = 3248, .na2 = 3984, .ea = three_quarters,
    .nb = 3420, .nb2 = 4742, .kb2 = lfo1_inv, .eb = three_quarters, .nc = 4714, .nc2 = 5224, .ec = minus_27_32,
    .outputs = looped_outputs(3182, 4006, 1602, 1780, 1342, lfo0, lfo2, lfo3_inv, lfo1_inv),
    .grouping = float_grouping::grouped};

// 43. 5 Sec LARGE WARM
inline constexpr chain_loop_program program_43{
    .ka = lfo3_inv, .kb = lfo1_inv, .bx = -7486, .b2 = -14126, .b3 = 9672, .ba = -10138, .bb = 14418, .bc = 5154,
    .bp = 126, .bd = 120, .damping = damping_form::form_1, .chain = chain_long, .stages = 6,
    .na = 2648, .na2 = 3984, .ea = whole,
    .nb = 4220, .nb2 = 4742, .kb2 = lfo1_inv, .eb = fifteen_sixteenths, .nc = 4514, .nc2 = 5024, .ec = three_quarters,
    .outputs = looped_outputs(3782, 4006, 2020, 1780, 1342, lfo0, lfo2, lfo3_inv, lfo1_inv),
    .grouping = float_grouping::as_written_d_last};

// 47. 10 Sec LARGE WARM
inline constexpr chain_loop_program program_47{
    .ka = lfo3_inv, .kb = lfo1_inv, .bx = -7486, .b2 = -14726, .b3 = 8872, .ba = -10738, .bb = 13618, .bc = 4614,
    .bp = 186, .bd = 180, .damping = damping_form::form_1, .chain = chain_long, .stages = 6,
    .na = 3248, .na2 = 3984, .ea = whole, .feed_a = read_kind::instance,
    .nb = 4420, .nb2 = 4742, .kb2 = lfo1_inv, .eb = fifteen_sixteenths, .nc = 4254, .nc2 = 4424, .ec = minus_27_32,
    .outputs = looped_outputs(3182, 4006, 1624, 1780, 1742, lfo0, lfo2, lfo3_inv, lfo1_inv),
    .grouping = float_grouping::as_written_d_last};

// 48. 16 Sec LARGE DARK
inline constexpr chain_loop_program program_48{
    .ka = lfo3_inv, .kb = lfo1_inv, .bx = -7438, .b2 = -14078, .b3 = 10720, .ba = -10090, .bb = 15466, .bc = 7002,
    .bp = 1574, .bd = 1568, .damping = damping_form::form_2,
    .chain = {{{642, -6}, {862, -652}, {1936, -1518}, {3240, -3458}, {486, -6702}, {242, -7192}}}, .stages = 6,
    .na = 2648, .na2 = 3984, .ea = whole,
    .nb = 3220, .nb2 = 4742, .kb2 = lfo1_inv, .eb = fifteen_sixteenths, .nc = 3714, .nc2 = 5424, .ec = fifteen_sixteenths,
    .outputs = looped_outputs(3182, 2806, 2020, 1780, 1342, lfo0, lfo2, lfo3_inv, lfo1_inv),
    .grouping = float_grouping::as_written_d_last};

// 49. 18 Sec EX. LARGE BRIGHT
inline constexpr chain_loop_program program_49{
    .ka = lfo1_inv, .kb = lfo3_inv, .bx = -6702, .b2 = -13942, .b3 = 9856, .ba = -9954, .bb = 14602, .bc = 5538,
    .bp = 0, .bd = 110, .damping = damping_form::form_1, .chain = chain_long, .stages = 4,
    .na = 3248, .na2 = 3984, .ea = whole,
    .nb = 4220, .nb2 = 4742, .kb2 = lfo3_inv, .eb = fifteen_sixteenths, .nc = 4314, .nc2 = 5424, .ec = fifteen_sixteenths,
    .outputs = looped_outputs(3782, 4006, 2020, 1780, 1342, lfo2, lfo0, lfo1_inv, lfo3_inv),
    .grouping = float_grouping::as_written_d_last};

// 50. 20 Sec EX. LARGE DARK
inline constexpr chain_loop_program program_50{
    .ka = lfo3_inv, .kb = lfo1_inv, .bx = -6702, .b2 = -13942, .b3 = 9856, .ba = -9954, .bb = 14602, .bc = 5538,
    .bp = 110, .bd = 104, .damping = damping_form::form_2, .chain = chain_long, .stages = 4,
    .na = 3248, .na2 = 3984, .ea = whole,
    .nb = 4220, .nb2 = 4742, .kb2 = lfo1_inv, .eb = fifteen_sixteenths, .nc = 4314, .nc2 = 5424, .ec = fifteen_sixteenths,
    .outputs = looped_outputs(3782, 4006, 2020, 1780, 1342, lfo0, lfo2, lfo3_inv, lfo1_inv),
    .grouping = float_grouping::as_written_d_last};

} // namespace chain_loop

[[nodiscard]] constexpr bool is_chain_loop_program(int program) noexcept
{
    switch (program) {
    case 20: case 21: case 23: case 24: case 25: case 26: case 27: case 28: case 29:
    case 32: case 34: case 35: case 38: case 43: case 47: case 48: case 49: case 50: return true;
    default: return false;
    }
}

template <int Program>
[[nodiscard]] consteval chain_loop_program chain_loop_record() noexcept
{
    static_assert(is_chain_loop_program(Program));
    switch (Program) {
    case 20: return chain_loop::program_20;
    case 21: return chain_loop::program_21;
    case 23: return chain_loop::program_23;
    case 24: return chain_loop::program_24;
    case 25: return chain_loop::program_25;
    case 26: return chain_loop::program_26;
    case 27: return chain_loop::program_27;
    case 28: return chain_loop::program_28;
    case 29: return chain_loop::program_29;
    case 32: return chain_loop::program_32;
    case 34: return chain_loop::program_34;
    case 35: return chain_loop::program_35;
    case 38: return chain_loop::program_38;
    case 43: return chain_loop::program_43;
    case 47: return chain_loop::program_47;
    case 48: return chain_loop::program_48;
    case 49: return chain_loop::program_49;
    default: return chain_loop::program_50;
    }
}

// Output read I of program P.
template <chain_loop_program P, std::size_t I, class Memory, class Reader>
[[nodiscard, QELM_PROGRAM_INLINE]] inline typename Memory::value loop_output(Memory const& m, Reader& reader) noexcept
{
    constexpr output_read o = P.outputs[I];
    constexpr std::int32_t base = o.line == loop_line::head     ? P.bx
                                  : o.line == loop_line::line_2 ? P.b2
                                  : o.line == loop_line::line_3 ? P.b3
                                                                : P.bb;
    if constexpr (o.kind == read_kind::fixed)
        return m.behind(base, o.n);
    else
        return read<tap_of(o.n, base, o.lfo, o.kind == read_kind::instance)>(m, reader);
}

// The sum of three output reads.
template <chain_loop_program P, class Value>
[[nodiscard]] constexpr Value output_sum(Value a, Value b, Value c) noexcept
{
    if constexpr (std::is_floating_point_v<Value>) {
        if constexpr (P.out == output_form::halves_halved)
            return (a * 0.5f + b * 0.5f + c * 0.5f) * 0.5f;
        else if constexpr (P.grouping == float_grouping::grouped)
            return (a + b + c) * 0.25f;
        else
            return a * 0.25f + b * 0.25f + c * 0.25f;
    } else {
        if constexpr (P.out == output_form::halves_halved)
            return div<2>(div<2>(a) + div<2>(b) + div<2>(c));
        else
            return div<4>(a) + div<4>(b) + div<4>(c);
    }
}

template <chain_loop_program P, class Reader, class Context, class Sample>
output_pair<Sample> chain_loop_network(Reader& reader, Context& context, std::uint32_t write_pos, Sample in) noexcept
{
    using value = Sample;
    program_memory const m{context, write_pos};
    m.store(0, in);

    value const o1 = loop_output<P, 0>(m, reader);
    value const o2 = loop_output<P, 1>(m, reader);
    value const o3 = loop_output<P, 2>(m, reader);
    value const o4 = loop_output<P, 3>(m, reader);
    value const o5 = loop_output<P, 4>(m, reader);
    value const o6 = loop_output<P, 5>(m, reader);

    value const x = smoothed_input<P.bp, P.grouping>(m);
    auto const chain = allpass_chain<chain_stages{P.chain, P.stages, P.ka, P.kb}>(m, reader, x);

    auto const a = allpass_section<tap_of(P.na, P.bx, P.ka, P.feed_a == read_kind::instance),
                                   instance(tap_of(P.na2, P.ba, P.ka)), P.ea>(m, reader);
    pass_on(m, P.b2, a);
    auto const b = allpass_section<tap_of(P.nb, P.b2, P.kb, P.feed_b == read_kind::instance),
                                   instance(tap_of(P.nb2, P.bb, P.kb2)), P.eb>(m, reader);
    pass_on(m, P.b3, b);
    auto const c = allpass_section<tap_of(P.nc, P.b3, P.ka, P.feed_c == read_kind::instance),
                                   instance(tap_of(P.nc2, P.bc, P.ka)), P.ec>(m, reader);

    value const d = damped<P.bd, P.damping, P.grouping>(m, c);
    m.store(P.bx, loop_head<P.grouping>(d, chain));

    value const first = output_sum<P>(o1, o2, o3), second = output_sum<P>(o4, o5, o6);
    if constexpr (P.out == output_form::halves_halved)
        return {first, second};
    else
        return {second, first};
}

template <int Program, class Reader, class Context, class Sample>
output_pair<Sample> chain_loop_programs(Reader& reader, Context& context, std::uint32_t write_pos, Sample in) noexcept
{
    return chain_loop_network<chain_loop_record<Program>()>(reader, context, write_pos, in);
}

} // namespace qelm::sarvek::mv1
