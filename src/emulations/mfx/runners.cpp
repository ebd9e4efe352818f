// MFX's two runners: the shared frame with the device-sample loop of the committed program, chosen
// once per block. Index 63 of the program list is "Pass-trough"; 64 to 127 are
// "future choice" entries that run nothing.

#include "emulations/mfx/program_loops.h"

#include <cstdint>

namespace qelm::sarvek {

// One table of loops for the whole list, ending with the "future choice" entry, index program_count,
// which every index beyond the list is clamped to.
static_assert(65 == unit_traits<device::mfx>::program_count + 1u,
              "MFX's loop table ends with the \"future choice\" entry: a program added needs its loop in "
              "it (program_loops.h and the loop sources)");

template <>
sample_loop<int16_engine, mfx_unit> committed_program_loop<int16_engine, mfx_unit>(unsigned program) noexcept
{
    return program_loop_in<int16_engine, mfx_unit, 0, 65>(program);
}

template <>
sample_loop<float_engine, mfx_unit> committed_program_loop<float_engine, mfx_unit>(unsigned program) noexcept
{
    return program_loop_in<float_engine, mfx_unit, 0, 65>(program);
}

template void mfx_unit::run_int16(device_block const&, std::span<std::int16_t>) noexcept;
template void mfx_unit::run_float(device_block const&, std::span<float>) noexcept;

} // namespace qelm::sarvek
