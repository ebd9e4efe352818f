// The plug-in's form of MV2's program 22 on 16-bit memory, which the integer runner calls out of line.

#include "emulations/mv2/averaging_loop_reverbs.h"

namespace qelm::sarvek {

template void mv2_int16_program_22(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;

} // namespace qelm::sarvek
