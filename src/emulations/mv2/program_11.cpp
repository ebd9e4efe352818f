// The plug-in's form of MV2's "11. Medium Bright .8 Sec", which the integer runner calls out of line.

#include "emulations/mv2/damped_loops.h"

namespace qelm::sarvek {

template void mv2_int16_program_11(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;

} // namespace qelm::sarvek
