#pragma once

// MV2's programs on one device sample, on either engine: the switch on the committed program that both
// runners run once per device sample. Index 0 is "Pass-trough"; 100 to 127 are "future choice" entries
// that run nothing (both outputs 0, nothing stored) and never reach the switch, whose cases 0 to 99 make
// one jump table. A named program without a case passes its input through like "Pass-trough". Programs
// 50 to 69 find their two program LFOs' outputs of this device sample in `u.program_lfo_out`.
//
// Adding a program on 16 bits: an inline one is a function in a header of mv2/ (as flange_chorus.h),
// included here, and takes its case in the integer switch; an out-of-line one defines its declaration of
// out_of_line_programs.h and takes `case N: mv2_int16_program_N(in, &out, program); return out;`.

#include "emulations/mv2/flange_chorus.h"
#include "emulations/mv2/out_of_line_programs.h"
#include "emulations/runner_frame.h"

namespace qelm::sarvek {

template <class Engine>
struct unit_programs<device::mv2, Engine> {
    using sample = typename Engine::sample;
    using word = typename Engine::word;

    template <class Reader>
    output_pair<sample> operator()(mv2_unit& u, [[maybe_unused]] Reader& reader, run_context<word>& context,
                                   sample in) const noexcept
    {
        if (u.program >= unit_traits<device::mv2>::program_count)
            return unbuilt_program(u, in);
        if constexpr (Engine::floating) {
            return {in, in};
        } else {
            [[maybe_unused]] program_context<mv2_unit, Reader, run_context<word>> const program{u, context, reader};
            [[maybe_unused]] output_pair<sample> out{};
            switch (u.program) {
            case unit_traits<device::mv2>::pass_through: return {in, in};
            case 50:
            case 52:
            case 54:
            case 56:
            case 58: return mv2::int16_flange_chorus<true>(u, context, in);
            case 51:
            case 53:
            case 55:
            case 57:
            case 59:
            case 60:
            case 61:
            case 62:
            case 63:
            case 64:
            case 65:
            case 66:
            case 67:
            case 68:
            case 69: return mv2::int16_flange_chorus<false>(u, context, in);
            default: return unbuilt_program(u, in);
            }
        }
    }
};

} // namespace qelm::sarvek
