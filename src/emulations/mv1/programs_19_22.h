#pragma once

// MV1 programs 19, "19. 1.4 Sec LARGE WARM", and 22, "22. 1.6 Sec SMALL DARK": the input, L(2) samples
// late, passes a one-pole smoother and a chain of six allpass stages into a line of allpass sections.
//
// - Program 19: three sections behind the head at -5182 (the third on the line at 9258) and a one-pole
//   damping at 4824 (a half kept) whose output returns into the head: its lines are packed as program
//   20's loop is, and it closes the same way. Six modulated reads of the head, -11822 and 12976, taken
//   right after the input is stored, make the outputs.
// - Program 22: three sections behind the head at -3148 and a one-pole damping at -15646 (a half kept)
//   whose output returns into the head. One fixed read of the head and four modulated reads of -6570 and
//   -10964 make the outputs.
//
// The float engine runs the same reads and stores in the same order; it adds a chain stage's terms with
// its own line's tap last, the smoother as (older + input) / 2 and each output from its three reads before
// the quarter. Program 19 damps as program 20 does, older/2 + (w/2 + s)/2, program 22 as (s + w/2 +
// older) / 2.

#include "emulations/mv1/chain_loop_blocks.h"
#include "emulations/mv1/shared_taps.h"
#include "emulations/program_notation.h"
#include "emulations/runner_frame.h"

#include <cstdint>
#include <type_traits>

namespace qelm::sarvek::mv1 {

// A quarter of each of three reads; on floats (c + (a + b)) / 4.
template <class Value>
[[nodiscard]] constexpr Value quartered_sum(Value a, Value b, Value c) noexcept
{
    if constexpr (std::is_floating_point_v<Value>)
        return (c + (a + b)) * 0.25f;
    else
        return div<4>(a) + div<4>(b) + div<4>(c);
}

inline constexpr chain_stages program_19_chain{
    {{{642, -6}, {862, -652}, {1336, -1518}, {1616, -2858}, {408, -4478}, {288, -4890}}}, 6, lfo3_inv, lfo1_inv};

inline constexpr chain_stages program_22_chain{
    {{{320, -6}, {430, -330}, {868, -764}, {1114, -1636}, {234, -2754}, {152, -2992}}}, 6, lfo2, lfo0};

template <class Reader, class Context, class Sample>
output_pair<Sample> program_19(Reader& reader, Context& context, std::uint32_t write_pos, Sample in) noexcept
{
    using value = Sample;
    constexpr std::int32_t head = -5182, line_2 = -11822, line_3 = 12976;
    program_memory const m{context, write_pos};
    m.store(0, in);

    value const o1 = read<tap_of(422, head, lfo1_inv)>(m, reader);
    value const o2 = read<tap_of(2782, line_2, lfo0)>(m, reader);
    value const o3 = read<tap_of(2806, line_3, lfo2)>(m, reader);
    value const o4 = read<tap_of(2202, head, lfo2)>(m, reader);
    value const o5 = read<tap_of(1380, line_2, lfo3_inv)>(m, reader);
    value const o6 = read<tap_of(942, line_3, lfo1_inv)>(m, reader);

    value const x = smoothed_input<4830, float_grouping::grouped>(m);
    auto const chain = allpass_chain<program_19_chain, chain_sum::tap_last>(m, reader, x);

    auto const a = allpass_section<tap_of(3448, head, lfo3_inv), instance(tap_of(3184, -8634, lfo3_inv)),
                                   section_gain::three_quarters>(m, reader);
    pass_on(m, line_2, a);
    auto const b = allpass_section<tap_of(3820, line_2, lfo1_inv), instance(tap_of(4142, -15646, lfo1_inv)),
                                   section_gain::five_eighths>(m, reader);
    pass_on(m, line_3, b);

    // The section on the chain's end and the damping word six below the smoother close the loop as in
    // program 20, whose layout this one shares: without them the line at 9258 had no reader and the
    // damping word only its own older value, and the tail ended with the allpass sections' ringing.
    auto const c = allpass_section<tap_of(3714, line_3, lfo3_inv), instance(tap_of(4424, 9258, lfo3_inv)),
                                   section_gain::five_eighths>(m, reader);
    value const d = damped<4824, damping_form::form_3, float_grouping::as_written>(m, c);
    m.store(head, loop_head<float_grouping::as_written>(d, chain));

    return {quartered_sum(o4, o5, o6), quartered_sum(o1, o2, o3)};
}

template <class Reader, class Context, class Sample>
output_pair<Sample> program_22(Reader& reader, Context& context, std::uint32_t write_pos, Sample in) noexcept
{
    using value = Sample;
    constexpr std::int32_t head = -3148, line_2 = -6570, line_3 = -10964;
    program_memory const m{context, write_pos};
    m.store(0, in);

    // The head's word of L(22) samples ago, before this sample writes any word of the loop.
    value const r = m.behind(head, 22);
    value const o1 = read<tap_of(1592, line_2, lfo0)>(m, reader);
    value const o2 = read<tap_of(2002, line_3, lfo2)>(m, reader);
    value const o3 = read<tap_of(890, line_2, lfo3_inv)>(m, reader);
    value const o4 = read<tap_of(672, line_3, lfo1_inv)>(m, reader);

    value const x = smoothed_input<-15640, float_grouping::grouped>(m);
    auto const chain = allpass_chain<program_22_chain, chain_sum::tap_last>(m, reader, x);

    auto const a = allpass_section<tap_of(1424, head, lfo2), instance(tap_of(1990, -4576, lfo3_inv)),
                                   section_gain::five_eighths>(m, reader);
    pass_on(m, line_2, a);
    auto const b = allpass_section<tap_of(2010, line_2, lfo1_inv), instance(tap_of(2376, -8584, lfo1_inv)),
                                   section_gain::three_quarters>(m, reader);
    pass_on(m, line_3, b);
    auto const c = allpass_section<tap_of(2056, line_3, lfo3_inv), instance(tap_of(2612, -13024, lfo3_inv)),
                                   section_gain::three_quarters>(m, reader);

    value const d = damped<-15646, damping_form::form_3, float_grouping::grouped>(m, c);
    m.store(head, loop_head<float_grouping::as_written>(d, chain));

    return {quartered_sum(o4, o3, r), quartered_sum(o2, o1, r)};
}

template <int Program, class Reader, class Context, class Sample>
output_pair<Sample> programs_19_22(Reader& reader, Context& context, std::uint32_t write_pos, Sample in) noexcept
{
    static_assert(Program == 19 || Program == 22);
    if constexpr (Program == 19)
        return program_19(reader, context, write_pos, in);
    else
        return program_22(reader, context, write_pos, in);
}

} // namespace qelm::sarvek::mv1
