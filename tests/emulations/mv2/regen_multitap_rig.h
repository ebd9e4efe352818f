#pragma once

// One of MV2's out-of-line programs 47, 48, 92 and 93 on 16-bit memory, on the shared rig
// (program_rig.h) with the outputs as the program leaves them (unlimited): hold reads, depth 0 and
// size 100 % unless changed, and the write position starting at 0, on the memory's first pass.
//
//     regen_multitap_rig b(92);                   // hold reads, depth 0, size 100 %
//     b.word(-781) = 8192;                        // M[-781] of the next sample
//     auto const out = b.step(0);
//     EXPECT_EQ(out.right, -4096);

#include "emulations/mv2/program_rig.h"

#include <cstdint>

namespace qelm::sarvek {

struct regen_multitap_rig : int16_program_rig {
    explicit regen_multitap_rig(int program, std::uint8_t modtype = hold_modtype, std::uint64_t size = 0x8000)
        : int16_program_rig(program, modtype, size, 0)
    {
    }
};

} // namespace qelm::sarvek
