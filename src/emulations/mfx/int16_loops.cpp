// MFX's programs on 16-bit memory, each a device-sample loop of its own, with the "future choice" entry.

#include "emulations/mfx/program_loops.h"

namespace qelm::sarvek {

template sample_loop<int16_engine, mfx_unit> program_loop_in<int16_engine, mfx_unit, 0, 65>(unsigned) noexcept;

} // namespace qelm::sarvek
