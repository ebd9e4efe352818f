#pragma once

// MFX's programs on one device sample, on either engine: the switch on the committed program that both
// runners run once per device sample (case = program number - 1). Index 63 is "Pass-trough"; 64 to 255
// run nothing (both outputs 0, nothing stored) while the runner still steps the LFOs and `write_pos`. A
// named program without a case passes its input through like "Pass-trough".
//
// Adding a program:
// - Inline: its family's header in mfx/ (as single_tap_echoes.h), included below, holds one function per
//   program or per shared network, written on a `program_step` (emulations/program_step.h): `s.input(in)`
//   first, then its reads and stores in its order. Each modulated read states its tap where it stands,
//   `s.modulated(tap{N, B, k, inverted})` with B taken into 0 to 32767, so that the slots of the allpass
//   kinds fall in order. The 16-bit stages are in int16_stages.h, the float shapes in float_shapes.h;
//   where the engines group their arithmetic alike one body serves both, else two bodies side by side.
//   Then `has_program` learns the program and the switch takes its case.
// - Out of line (48, 51, 53, 54, 56, 57): move its two definitions from unlanded_programs.h to its
//   family's header, included below; their cases are already here (out_of_line_programs.h).
// A landed program leaves the README's pass-through list and joins the tap-set test
// (tests/emulations/mfx_tap_sets_test.cpp checks every program `has_program` names), the conformance
// cases and the benchmark table.

#include "emulations/mfx/out_of_line_programs.h"
#include "emulations/mfx/single_tap_echoes.h"
#include "emulations/mfx/unlanded_programs.h"
#include "emulations/program_step.h"
#include "emulations/runner_frame.h"

namespace qelm::sarvek {

namespace mfx {

// The inline programs whose code has landed.
[[nodiscard]] constexpr bool has_inline_program(int program) noexcept
{
    return is_single_tap_echo(program);
}

// Every program whose code has landed, inline or out of line.
[[nodiscard]] constexpr bool has_program(int program) noexcept
{
    return has_inline_program(program);
}

} // namespace mfx

template <class Engine>
struct unit_programs<device::mfx, Engine> {
    using sample = typename Engine::sample;
    using word = typename Engine::word;

    template <class Reader>
    output_pair<sample> operator()(mfx_unit& u, Reader& reader, run_context<word>& context, sample in) const noexcept
    {
        program_context<mfx_unit, Reader, run_context<word>> const pair{u, context, reader};
        program_step const s{pair};
        switch (u.program) {
        case 13: return mfx::single_tap_echo(s, in, mfx::single_tap_factor(14));
        case 17: return mfx::single_tap_echo(s, in, mfx::single_tap_factor(18));
        case 42: return mfx::single_tap_echo(s, in, mfx::single_tap_factor(43));
        case 43: return mfx::single_tap_echo(s, in, mfx::single_tap_factor(44));
        case 44: return mfx::single_tap_echo(s, in, mfx::single_tap_factor(45));
        case 45: return mfx::single_tap_echo(s, in, mfx::single_tap_factor(46));
        case 19: // "20. ECHO XSHORT FLAT" is "47. SLAP5"
        case 46: return mfx::single_tap_echo(s, in, mfx::single_tap_factor(47));
        case 47: return mfx::out_of_line_program<48>(u, reader, context, in);
        case 50: return mfx::out_of_line_program<51>(u, reader, context, in);
        case 52: return mfx::out_of_line_program<53>(u, reader, context, in);
        case 53: return mfx::out_of_line_program<54>(u, reader, context, in);
        case 55: return mfx::out_of_line_program<56>(u, reader, context, in);
        case 56: return mfx::out_of_line_program<57>(u, reader, context, in);
        case unit_traits<device::mfx>::pass_through: return {in, in};
        default: return unbuilt_program(u, in);
        }
    }
};

} // namespace qelm::sarvek
