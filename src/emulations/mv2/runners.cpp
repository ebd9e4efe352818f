// MV2's two runners: the shared frame with MV2's program list. Index 0 is "Pass-trough"; 100 to 127 are
// "future choice" entries that run nothing.

#include "emulations/runner_frame.h"

namespace qelm::sarvek {

namespace {

template <class Engine>
struct mv2_programs {
    using sample = typename Engine::sample;

    template <class Context>
    output_pair<sample> operator()(mv2_unit& u, Context&, sample in) const noexcept
    {
        switch (u.program) {
        case unit_traits<device::mv2>::pass_through:
            return {in, in};
        default:
            return unbuilt_program<device::mv2>(u.program, in);
        }
    }
};

} // namespace

template <>
void mv2_unit::run_int16(device_block const& block, std::span<std::int16_t> memory) noexcept
{
    run_frame<int16_engine>(*block.unit, block.frames, block.count, memory.data(), mv2_programs<int16_engine>{});
}

template <>
void mv2_unit::run_float(device_block const& block, std::span<float> memory) noexcept
{
    run_frame<float_engine>(*block.unit, block.frames, block.count, memory.data(), mv2_programs<float_engine>{});
}

} // namespace qelm::sarvek
