#pragma once

// What several MV1 networks name alike: the LFO outputs as their tables write them (outputs 1 and 3 are
// always used inverted) and the tap that reads the input about L(200) samples late.

#include "emulations/program_notation.h"

namespace qelm::sarvek::mv1 {

inline constexpr program_tap input_tap = instance(tap_of(200, 0, lfo1_inv));

} // namespace qelm::sarvek::mv1
