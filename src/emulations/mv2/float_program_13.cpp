// The plug-in's form of MV2's "13. Large Warm 1.1 Sec" on float memory, which the float
// runner calls out of line.

#include "emulations/mv2/float_long_loop_reverbs.h"

namespace qelm::sarvek {

template void mv2_float_program_13(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                    float) noexcept;

} // namespace qelm::sarvek
