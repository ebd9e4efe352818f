// MFX's programs on float memory, each a device-sample loop of its own, with the "future choice" entry.

#include "emulations/mfx/program_loops.h"

namespace qelm::sarvek {

template sample_loop<float_engine, mfx_unit> program_loop_in<float_engine, mfx_unit, 0, 65>(unsigned) noexcept;

} // namespace qelm::sarvek
