#pragma once

// MV2's programs that the integer runner calls out of line, in MV1's calling form (see
// emulations/mv1/step_primitives.h): the input as the runner quantised it, not limited; the output pair,
// neither limited nor scaled; and {unit, run context, the block's tap reader}. A program stores its own
// input and never moves `write_pos`.
//
// The reverbs 1 to 3, 9 to 13, 15, 21, 22 and 27, the slow gate 32, the fast gates 35 to 39, the reverse
// programs 40 to 44, 46 to 48 and the multitaps 92 and 93. A program's body goes into a header of mv2/
// beside these declarations, its plug-in form is instantiated with the loops of its range
// (mv2/int16_loops_0_to_16.cpp and the like) and declared `extern template` in that header, and its branch joins the programs in emulations/mv2/programs.h.
// Until then the program's index passes its input through.

#include "emulations/mv1/step_primitives.h"

#include <cstdint>

namespace qelm::sarvek {

template <class Word, class Trace = no_tap_trace, class Run = run_context<Word>>
using mv2_program_context = program_context<mv2_unit, tap_reader<Word, Trace>, Run>;

template <class Trace, class Run>
using mv2_int16_context = mv2_program_context<std::int16_t, Trace, Run>;

template <class Trace, class Run>
void mv2_int16_program_1(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_2(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_3(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_9(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_10(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_11(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_12(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_13(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_15(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_21(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_22(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_27(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_32(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_35(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_36(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_37(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_38(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_39(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_40(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_41(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_42(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_43(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_44(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_46(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_47(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_48(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_92(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;
template <class Trace, class Run>
void mv2_int16_program_93(std::int32_t, output_pair<std::int32_t>*, mv2_int16_context<Trace, Run> const&) noexcept;

// The float runner's out-of-line programs, all nineteen in one calling form: the output pair to write
// (neither limited nor scaled), the program's arguments {unit, run context, the block's tap reader}, and
// the input as the runner hands it (quantised, not limited). A program stores its own input and never
// moves `write_pos`. A body joins the float programs in emulations/mv2/programs.h as
// `else if constexpr (Index == N) { mv2_float_program_N(&out, &args, in); return out; }`; until then the
// program passes its input through.
template <class Trace, class Run>
using mv2_float_args = mv2_program_context<float, Trace, Run>;

template <class Trace, class Run>
void mv2_float_program_12(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_13(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_21(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_22(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_32(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_35(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_36(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_37(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_39(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_40(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_41(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_42(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_43(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_44(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_46(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_47(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_48(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_92(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;
template <class Trace, class Run>
void mv2_float_program_93(output_pair<float>*, mv2_float_args<Trace, Run> const*, float) noexcept;

} // namespace qelm::sarvek
