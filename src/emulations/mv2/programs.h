#pragma once

// MV2's programs on one device sample, on either engine: the switch on the committed program that both
// runners run once per device sample. Index 0 is "Pass-trough"; 100 to 127 are "future choice" entries
// that run nothing (both outputs 0, nothing stored) and never reach the switch, whose cases 0 to 99 make
// one jump table. A named program without a case passes its input through like "Pass-trough". Programs
// 50 to 69 find their two program LFOs' outputs of this device sample in `u.program_lfo_out`.
//
// Adding a program on 16 bits: an inline one written from a listing is generated into
// mv2/generated/ (mv2/gen/mv2_listings.py), joins `runs_listing` and takes its case in the integer switch
// as `mv2::listing_program<N>`; another inline one is a function in a header of mv2/ (as
// flange_chorus.h), included here; an out-of-line one defines its declaration of out_of_line_programs.h
// and takes `case N: mv2_int16_program_N(in, &out, program); return out;`.

#include "emulations/mv2/damped_loops.h"
#include "emulations/mv2/fast_gates.h"
#include "emulations/mv2/flange_chorus.h"
#include "emulations/mv2/generated/listings.h"
#include "emulations/mv2/out_of_line_programs.h"
#include "emulations/mv2/program_1.h"
#include "emulations/mv2/program_10.h"
#include "emulations/mv2/program_27.h"
#include "emulations/mv2/program_9.h"
#include "emulations/runner_frame.h"

namespace qelm::sarvek {

namespace mv2 {

// The programs that the integer runner runs from their generated listings: the delays 70 to 89 and 97
// to 99, the ambient, pan, thickener and stereo programs 90, 91 and 94 to 96.
[[nodiscard]] constexpr bool runs_listing(int program) noexcept
{
    return (program >= 70 && program <= 91) || (program >= 94 && program <= 99);
}

// Whether the integer runner runs a program of its own for this index (else it passes the input through).
[[nodiscard]] constexpr bool has_int16_program(int program) noexcept
{
    if (program >= 35 && program <= 39) // the fast gates, out of line
        return true;
    return program == 1 || (program >= 9 && program <= 11) || program == 15 || program == 27 ||
           (program >= 50 && program <= 69) || runs_listing(program);
}

} // namespace mv2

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
            case 1: mv2_int16_program_1(in, &out, program); return out;
            case 9: mv2_int16_program_9(in, &out, program); return out;
            case 10: mv2_int16_program_10(in, &out, program); return out;
            case 11: mv2_int16_program_11(in, &out, program); return out;
            case 15: mv2_int16_program_15(in, &out, program); return out;
            case 27: mv2_int16_program_27(in, &out, program); return out;
            case 35: mv2_int16_program_35(in, &out, program); return out;
            case 36: mv2_int16_program_36(in, &out, program); return out;
            case 37: mv2_int16_program_37(in, &out, program); return out;
            case 38: mv2_int16_program_38(in, &out, program); return out;
            case 39: mv2_int16_program_39(in, &out, program); return out;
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
            case 70: return mv2::listing_program<70>(reader, context, u.write_pos, in);
            case 71: return mv2::listing_program<71>(reader, context, u.write_pos, in);
            case 72: return mv2::listing_program<72>(reader, context, u.write_pos, in);
            case 73: return mv2::listing_program<73>(reader, context, u.write_pos, in);
            case 74: return mv2::listing_program<74>(reader, context, u.write_pos, in);
            case 75: return mv2::listing_program<75>(reader, context, u.write_pos, in);
            case 76: return mv2::listing_program<76>(reader, context, u.write_pos, in);
            case 77: return mv2::listing_program<77>(reader, context, u.write_pos, in);
            case 78: return mv2::listing_program<78>(reader, context, u.write_pos, in);
            case 79: return mv2::listing_program<79>(reader, context, u.write_pos, in);
            case 80: return mv2::listing_program<80>(reader, context, u.write_pos, in);
            case 81: return mv2::listing_program<81>(reader, context, u.write_pos, in);
            case 82: return mv2::listing_program<82>(reader, context, u.write_pos, in);
            case 83: return mv2::listing_program<83>(reader, context, u.write_pos, in);
            case 84: return mv2::listing_program<84>(reader, context, u.write_pos, in);
            case 85: return mv2::listing_program<85>(reader, context, u.write_pos, in);
            case 86: return mv2::listing_program<86>(reader, context, u.write_pos, in);
            case 87: return mv2::listing_program<87>(reader, context, u.write_pos, in);
            case 88: return mv2::listing_program<88>(reader, context, u.write_pos, in);
            case 89: return mv2::listing_program<89>(reader, context, u.write_pos, in);
            case 90: return mv2::listing_program<90>(reader, context, u.write_pos, in);
            case 91: return mv2::listing_program<91>(reader, context, u.write_pos, in);
            case 94: return mv2::listing_program<94>(reader, context, u.write_pos, in);
            case 95: return mv2::listing_program<95>(reader, context, u.write_pos, in);
            case 96: return mv2::listing_program<96>(reader, context, u.write_pos, in);
            case 97: return mv2::listing_program<97>(reader, context, u.write_pos, in);
            case 98: return mv2::listing_program<98>(reader, context, u.write_pos, in);
            case 99: return mv2::listing_program<99>(reader, context, u.write_pos, in);
            default: return unbuilt_program(u, in);
            }
        }
    }
};

} // namespace qelm::sarvek
