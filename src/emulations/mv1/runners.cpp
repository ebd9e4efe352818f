// MV1's two runners: the shared frame with MV1's programs. Index 63 of the program list is
// "Pass-trough"; 64 to 127 are "future choice" entries that run nothing.

#include "emulations/mv1/programs.h"

namespace qelm::sarvek {

template void mv1_unit::run_int16(device_block const&, std::span<std::int16_t>) noexcept;
template void mv1_unit::run_float(device_block const&, std::span<float>) noexcept;

} // namespace qelm::sarvek
