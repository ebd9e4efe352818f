#pragma once

// MV2's programs on one device sample, on either engine: the switch on the committed program that both
// runners run once per device sample. Index 0 is "Pass-trough"; 100 to 127 are "future choice" entries
// that run nothing (both outputs 0, nothing stored). A program takes its case here, beside the include
// of its header; until it has one, it passes its input through like "Pass-trough". Programs 50 to 69
// find their two program LFOs' outputs of this device sample in `u.program_lfo_out`.

#include "emulations/runner_frame.h"

namespace qelm::sarvek {

template <class Engine>
struct unit_programs<device::mv2, Engine> {
    using sample = typename Engine::sample;
    using word = typename Engine::word;

    template <class Reader>
    output_pair<sample> operator()(mv2_unit& u, [[maybe_unused]] Reader& reader,
                                   [[maybe_unused]] run_context<word>& context, sample in) const noexcept
    {
        switch (u.program) {
        case unit_traits<device::mv2>::pass_through: return {in, in};
        default: return unbuilt_program(u, in);
        }
    }
};

} // namespace qelm::sarvek
