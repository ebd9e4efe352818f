// MV2's two runners: the shared frame with the device-sample loop of the committed program, chosen
// once per block. Index 0 of the program list is "Pass-trough"; 100 to 127 are
// "future choice" entries that run nothing.

#include "emulations/mv2/program_loops.h"

#include <cstdint>

namespace qelm::sarvek {

namespace {

// The ranges are those the loop sources instantiate, alike on both engines; the last one ends with the
// "future choice" entry, index program_count, which every index beyond the list is clamped to.
template <class Engine>
sample_loop<Engine, mv2_unit> loop_of(unsigned program) noexcept
{
    static_assert(50 + 51 == unit_traits<device::mv2>::program_count + 1u,
                  "MV2's last loop range ends with the \"future choice\" entry: a program added needs its loop "
                  "in a range (program_loops.h and the loop sources)");
    if (program < 17)
        return program_loop_in<Engine, mv2_unit, 0, 17>(program);
    if (program < 34)
        return program_loop_in<Engine, mv2_unit, 17, 17>(program);
    if (program < 50)
        return program_loop_in<Engine, mv2_unit, 34, 16>(program);
    return program_loop_in<Engine, mv2_unit, 50, 51>(program);
}

} // namespace

template <>
sample_loop<int16_engine, mv2_unit> committed_program_loop<int16_engine, mv2_unit>(unsigned program) noexcept
{
    return loop_of<int16_engine>(program);
}

template <>
sample_loop<float_engine, mv2_unit> committed_program_loop<float_engine, mv2_unit>(unsigned program) noexcept
{
    return loop_of<float_engine>(program);
}

template void mv2_unit::run_int16(device_block const&, std::span<std::int16_t>) noexcept;
template void mv2_unit::run_float(device_block const&, std::span<float>) noexcept;

} // namespace qelm::sarvek
