// The plug-in's form of MV2's "48. Reverse Regen. 8 Sec", which either runner calls out of line.

#include "emulations/mv2/reverse_regen.h"

namespace qelm::sarvek {

template void mv2_int16_program_48(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_int16_context<no_tap_trace, run_context<std::int16_t>> const&) noexcept;
template void mv2_float_program_48(output_pair<float>*, mv2_float_args<no_tap_trace, run_context<float>> const*,
                                   float) noexcept;

} // namespace qelm::sarvek
