#pragma once

// MV2's reverse programs 40 to 44 and 46 on 16-bit memory, on the shared rig (program_rig.h): hold
// reads, depth 0, size 100 % and a write position above 32767 unless changed; outputs unlimited.
//
//     reverse_rig b(44);                          // hold reads, depth 0, size 100 %
//     b.word(20) = -32768;                        // M[20] of the next sample, R(22, 4) at 100 %
//     auto const out = b.step(0);                 // one sample; the write position moves on
//     EXPECT_EQ(b.last(4596), 32767);             // M[4596] of the sample just run

#include "emulations/mv2/program_rig.h"

#include <cstdint>

namespace qelm::sarvek {

inline constexpr std::uint8_t cubic_modtype = 8, linear_modtype = 16;

using reverse_rig = int16_program_rig;

} // namespace qelm::sarvek
