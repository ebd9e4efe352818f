#pragma once

// MFX's programs, each a device-sample loop of its own (emulations/runner_frame.h, `program_samples`),
// one source file an engine (emulations/mfx/int16_loops.cpp and float_loops.cpp), so that the two
// compile in parallel; the runners take the loops from there.

#include "emulations/mfx/programs.h"

namespace qelm::sarvek {

extern template sample_loop<int16_engine, mfx_unit> program_loop_in<int16_engine, mfx_unit, 0, 65>(unsigned) noexcept;
extern template sample_loop<float_engine, mfx_unit> program_loop_in<float_engine, mfx_unit, 0, 65>(unsigned) noexcept;

} // namespace qelm::sarvek
