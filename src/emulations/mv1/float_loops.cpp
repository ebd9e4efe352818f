// MV1's programs on float memory, each a device-sample loop of its own, with the "future choice" entry.

#include "emulations/mv1/program_loops.h"

namespace qelm::sarvek {

template sample_loop<float_engine, mv1_unit> program_loop_in<float_engine, mv1_unit, 0, 65>(unsigned) noexcept;

} // namespace qelm::sarvek
