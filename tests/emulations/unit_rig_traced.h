#pragma once

// The rig's traced run, for the files that build it once per unit: every program of the unit on both
// engines, with a reader that records each modulated read.

#include "emulations/unit_rig.h"

namespace unit_rig {

template <device Unit>
std::vector<traced_frame> rig<Unit>::run_traced(std::vector<float> const& inputs)
{
    using namespace qelm::sarvek;
    std::vector<traced_frame> out;
    out.reserve(inputs.size());
    for (float x : inputs) {
        traced_frame& f = out.emplace_back();
        std::array<float, 2> frame{x, x};
        recording_tap_trace const trace{&f.taps, &f.slots_after};
        if (integer_memory())
            run_frame<int16_engine>(*unit_, frame.data(), 1, words16().data(), unit_programs<Unit, int16_engine>{}, trace);
        else
            run_frame<float_engine>(*unit_, frame.data(), 1, words_float().data(), unit_programs<Unit, float_engine>{}, trace);
        f.out = frame;
    }
    return out;
}

} // namespace unit_rig
