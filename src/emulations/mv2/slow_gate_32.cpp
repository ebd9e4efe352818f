// The plug-in's form of MV2's slow gate 32, which the integer runner calls out of line.

#include "emulations/mv2/slow_gate_32.h"

namespace qelm::sarvek {

template void mv2_int16_program_32(std::int32_t, output_pair<std::int32_t>*,
                                   mv2_program_context<std::int16_t> const&) noexcept;

} // namespace qelm::sarvek
