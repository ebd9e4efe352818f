// The plug-in's form of MV2's "21. Large Warm 2.2 Sec" on float memory, which the float
// runner calls out of line.

#include "emulations/mv2/float_averaging_loop_reverbs.h"

namespace qelm::sarvek {

template void mv2_float_program_21(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                    float) noexcept;

} // namespace qelm::sarvek
