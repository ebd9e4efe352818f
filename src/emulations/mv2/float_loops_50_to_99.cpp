// MV2's programs 50 to 99 on float memory, each a device-sample loop of its own, and entry 100, the
// "future choice" one that every index beyond the list runs: the loops of 50 to 100. And the plug-in's
// forms of the programs among them that the loops call out of line.

#include "emulations/mv2/program_loops.h"

namespace qelm::sarvek {

template sample_loop<float_engine, mv2_unit> program_loop_in<float_engine, mv2_unit, 50, 51>(unsigned) noexcept;

template void mv2_float_program_92(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                   float) noexcept;
template void mv2_float_program_93(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                   float) noexcept;

} // namespace qelm::sarvek
