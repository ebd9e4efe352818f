// MV2's programs 34 to 49 on float memory, each a device-sample loop of its own; and the plug-in's
// forms of the programs among them that the loops call out of line.

#include "emulations/mv2/program_loops.h"

namespace qelm::sarvek {

// The last two arguments are the first program and how many follow from it, not a first and last
// index: 34 and 16 cover 34 to 34 + 16 - 1 = 49. Moving the boundary with a neighbouring range
// means changing both, since raising only the first to 35 would reach program 50, which the next
// range starts at.
template sample_loop<float_engine, mv2_unit> program_loop_in<float_engine, mv2_unit, 34, 16>(unsigned) noexcept;

// Trace and Run are not spelled out after the name; they are deduced from the args pointer as
// no_tap_trace and run_context<float>. A form with another trace or run type is a separate
// instantiation that these lines do not emit.
template void mv2_float_program_35(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                    float) noexcept;
template void mv2_float_program_36(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                    float) noexcept;
template void mv2_float_program_37(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                    float) noexcept;
// The list is not contiguous: 34, 38, 45 and 49 have no line in it, though the loop instantiation
// above spans their numbers too.
template void mv2_float_program_39(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                    float) noexcept;
template void mv2_float_program_40(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                   float) noexcept;
template void mv2_float_program_41(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                   float) noexcept;
template void mv2_float_program_42(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                   float) noexcept;
template void mv2_float_program_43(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                   float) noexcept;
template void mv2_float_program_44(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                   float) noexcept;
template void mv2_float_program_46(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                   float) noexcept;
template void mv2_float_program_47(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                   float) noexcept;
template void mv2_float_program_48(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                   float) noexcept;

} // namespace qelm::sarvek
