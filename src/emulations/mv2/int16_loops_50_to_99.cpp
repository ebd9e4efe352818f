// MV2's programs 50 to 99 on 16-bit memory, each a device-sample loop of its own, and entry 100, the
// "future choice" one that every index beyond the list runs: the loops of 50 to 100. And the plug-in's
// forms of the programs among them that the loops call out of line.

#include "emulations/mv2/program_loops.h"

namespace qelm::sarvek {

template sample_loop<int16_engine, mv2_unit> program_loop_in<int16_engine, mv2_unit, 50, 51>(unsigned) noexcept;

template void mv2_int16_program_92(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
template void mv2_int16_program_93(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;

} // namespace qelm::sarvek
