// MV2's programs 17 to 33 on float memory, each a device-sample loop of its own; and the plug-in's
// forms of the programs among them that the loops call out of line.

#include "emulations/mv2/program_loops.h"

namespace qelm::sarvek {

template sample_loop<float_engine, mv2_unit> program_loop_in<float_engine, mv2_unit, 17, 17>(unsigned) noexcept;

template void mv2_float_program_21(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                    float) noexcept;
template void mv2_float_program_22(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                    float) noexcept;
template void mv2_float_program_32(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                    float) noexcept;

} // namespace qelm::sarvek
