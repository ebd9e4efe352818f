// MV2's two runners: the shared frame with MV2's programs. Index 0 of the program list is
// "Pass-trough"; 100 to 127 are "future choice" entries that run nothing.

#include "emulations/mv2/programs.h"

namespace qelm::sarvek {

template void mv2_unit::run_int16(device_block const&, std::span<std::int16_t>) noexcept;
template void mv2_unit::run_float(device_block const&, std::span<float>) noexcept;

} // namespace qelm::sarvek
