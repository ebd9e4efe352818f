#pragma once

// What MV2's reverse programs 40 to 44 and 46 share on 16-bit memory: the bank of modulated taps whose
// terms grow with their delay, so that a sound swells toward its end. A bank is a constant table of rows
// (length factor, LFO output, signed divisor) on one line; one routine reads the rows in table order (in
// the allpass kinds each read takes the next slot) and adds each read divided by its own divisor,
// truncated toward zero, with the divisor's sign: a row of -16 adds -(r / 16). The routine is
// `bank_sum` of bank_taps.h, which the regenerating and multitap programs share.

#include "emulations/mv2/bank_taps.h"
#include "emulations/mv2/out_of_line_programs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qelm::sarvek::mv2 {

// The LFO outputs as the banks name them: 0 and 2 plain, 1 and 3 inverted.
// The reverse programs' rows: length factor, LFO output, signed divisor, read through a tap instance.
using bank_row = bank_tap;

} // namespace qelm::sarvek::mv2
