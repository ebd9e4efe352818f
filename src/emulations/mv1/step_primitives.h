#pragma once

// How an MV1 program that the runners call out of line is written and called, and the steps every such
// program is built from.
//
// Calling form. A step function runs its program on one device sample:
//
//     template <class Context>
//     void mv1_int16_program_60(std::int32_t input, output_pair<std::int32_t>* out,
//                               Context const& context) noexcept;
//
// - `input`: the runner's quantised sample; on the integer engine not yet limited to 16 bits (the input
//   step limits it where it stores it).
// - `out`: the left and the right output, neither limited nor scaled (the runner's block end does both).
// - `context`: a `program_context`, the pair {unit, run context} with the block's tap reader. The run
//   context is the device sample's depth, size, memory and allpass slot counter (0 on entry); the reader
//   carries the interpolation kind, the allpass state and the LFO outputs. The plug-in passes
//   `mv1_program_context<Word>`; a test may pass a stand-in for the unit (anything with `write_pos`), a
//   reader with a trace and a run context that records stores and tap-instance reads.
// The float forms are `mv1_float_program_N(float, output_pair<float>*, context)`. A step function stores
// its input at M[0] itself and never moves `write_pos`: the runner advances it after the call.
//
// Where it goes: the body as a template in a header of mv1/ (a test instantiates it with a trace of its
// own), the plug-in's form instantiated in one source file beside it and declared `extern template` in
// the header, so the runners call it out of line. MV1's programs (emulations/mv1/programs.h) run program
// N at index N - 1 with the block's reader and the sample's run context:
//
//     else if constexpr (Index == 59) {
//         output_pair<sample> out{};
//         program_context<mv1_unit, Reader, run_context<word>> const pair{u, context, reader};
//         mv1_int16_program_60(in, &out, pair); // or mv1_float_program_60 on the float engine
//         return out;
//     }
//
// (emulations/mv1/gated_network.h wraps this for its programs as `mv1::gated_program<P>`).
//
// Steps. A program is straight-line code: one `program_step` (emulations/program_step.h) for the device
// sample and its calls in the order of the program's step table. The input write comes first. A fixed
// tap reads M[B - L(N)]. A modulated tap is one read of the unit's modulated tap read,
// `s.modulated<instance({N, B, k, inv})>()` through one of the unit's tap instances or
// `s.modulated<program_tap{N, B, k, inv}>()` computed in place; in the allpass kinds it takes the next
// allpass slot, so a tap read twice is two reads with two slots. A write stores M[B], limited to 16 bits on the integer engine while the value itself goes on
// unlimited. Gains are `gain<Sign, Divisor>`: on 16 bits one truncating division of the single value with
// the sign after it (so the terms of a sum truncate each on its own and their order does not matter), on
// floats the product with the exact constant.

#include "emulations/program_notation.h"
#include "emulations/program_step.h"
#include "emulations/runner_frame.h"

#include <cstdint>
#include <type_traits>

namespace qelm::sarvek {

template <class Word, class Trace = no_tap_trace, class Run = run_context<Word>>
using mv1_program_context = program_context<mv1_unit, tap_reader<Word, Trace>, Run>;

// g v for g = Sign / Divisor: on 16 bits v / Divisor truncated toward zero, then the sign.
template <int Sign, int Divisor>
[[nodiscard]] constexpr std::int32_t gain(std::int32_t v) noexcept
{
    static_assert(Sign == 1 || Sign == -1);
    return Sign * div<Divisor>(v);
}
template <int Sign, int Divisor>
[[nodiscard]] constexpr float gain(float v) noexcept
{
    static_assert(Sign == 1 || Sign == -1);
    static_assert((Divisor & (Divisor - 1)) == 0, "an exact constant: a power of two");
    return v * (static_cast<float>(Sign) / static_cast<float>(Divisor));
}

} // namespace qelm::sarvek
