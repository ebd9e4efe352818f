// MFX's two runners: the shared frame with MFX's programs. Index 63 of the program list is
// "Pass-trough"; 64 to 127 are "future choice" entries that run nothing.

#include "emulations/mfx/programs.h"

namespace qelm::sarvek {

template void mfx_unit::run_int16(device_block const&, std::span<std::int16_t>) noexcept;
template void mfx_unit::run_float(device_block const&, std::span<float>) noexcept;

} // namespace qelm::sarvek
