// The plug-in's form of MV2's "37. Fast Gate 200 Msec" on float memory, which the float
// runner calls out of line.

#include "emulations/mv2/float_fast_gates.h"

namespace qelm::sarvek {

template void mv2_float_program_37(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                    float) noexcept;

} // namespace qelm::sarvek
