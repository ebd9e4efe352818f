// MV1's two runners: the shared frame with the device-sample loop of the committed program, chosen
// once per block. Index 63 of the program list is "Pass-trough"; 64 to 127 are
// "future choice" entries that run nothing.

#include "emulations/mv1/program_loops.h"

#include <cstdint>

namespace qelm::sarvek {

// One table of loops for the whole list, ending with the "future choice" entry, index program_count,
// which every index beyond the list is clamped to.
static_assert(65 == unit_traits<device::mv1>::program_count + 1u,
              "MV1's loop table ends with the \"future choice\" entry: a program added needs its loop in "
              "it (program_loops.h and the loop sources)");

template <>
sample_loop<int16_engine, mv1_unit> committed_program_loop<int16_engine, mv1_unit>(unsigned program) noexcept
{
    return program_loop_in<int16_engine, mv1_unit, 0, 65>(program);
}

template <>
sample_loop<float_engine, mv1_unit> committed_program_loop<float_engine, mv1_unit>(unsigned program) noexcept
{
    return program_loop_in<float_engine, mv1_unit, 0, 65>(program);
}

template void mv1_unit::run_int16(device_block const&, std::span<std::int16_t>) noexcept;
template void mv1_unit::run_float(device_block const&, std::span<float>) noexcept;

} // namespace qelm::sarvek
