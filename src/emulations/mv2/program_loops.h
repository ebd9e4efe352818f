#pragma once

// MV2's programs, each a device-sample loop of its own (emulations/runner_frame.h, `program_samples`),
// in source files of a range of programs each (emulations/mv2/int16_loops_0_to_16.cpp and the like), so
// that they compile in parallel; the runners take the loops from there.

#include "emulations/mv2/programs.h"

namespace qelm::sarvek {

extern template sample_loop<int16_engine, mv2_unit> program_loop_in<int16_engine, mv2_unit, 0, 17>(unsigned) noexcept;
extern template sample_loop<int16_engine, mv2_unit> program_loop_in<int16_engine, mv2_unit, 17, 17>(unsigned) noexcept;
extern template sample_loop<int16_engine, mv2_unit> program_loop_in<int16_engine, mv2_unit, 34, 16>(unsigned) noexcept;
extern template sample_loop<int16_engine, mv2_unit> program_loop_in<int16_engine, mv2_unit, 50, 51>(unsigned) noexcept;
extern template sample_loop<float_engine, mv2_unit> program_loop_in<float_engine, mv2_unit, 0, 17>(unsigned) noexcept;
extern template sample_loop<float_engine, mv2_unit> program_loop_in<float_engine, mv2_unit, 17, 17>(unsigned) noexcept;
extern template sample_loop<float_engine, mv2_unit> program_loop_in<float_engine, mv2_unit, 34, 16>(unsigned) noexcept;
extern template sample_loop<float_engine, mv2_unit> program_loop_in<float_engine, mv2_unit, 50, 51>(unsigned) noexcept;

} // namespace qelm::sarvek
