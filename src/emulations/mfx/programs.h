#pragma once

// MFX's programs on one device sample, on either engine: the switch on the committed program that both
// runners run once per device sample (case = program number - 1). Every one of the 63 named programs has
// its case; index 63 is "Pass-trough"; 64 to 255 run nothing (both outputs 0, nothing stored) while the
// runner still steps the LFOs and `write_pos`.
//
// How a program is written:
// - Inline: its family's header in mfx/ (as single_tap_echoes.h), included below, holds one function per
//   program or per shared network, written on a `program_step` (emulations/program_step.h): `s.input(in)`
//   first (but for "60. STEREOGEN AMBIENT", which never stores its input), then its reads and stores in
//   its order. Each modulated read states its tap where it stands, `s.modulated(tap{N, B, k, inverted})`
//   with B taken into 0 to 32767, so that the slots of the allpass kinds fall in order. The 16-bit stages
//   are in int16_stages.h, the float shapes in float_shapes.h; where the engines group their arithmetic
//   alike one body serves both, else two bodies side by side.
// - Out of line (48, 51, 53, 54, 56, 57): the two definitions declared in out_of_line_programs.h, in the
//   family's header, called through `out_of_line_program`.
// Every program is in the tap-set test (tests/emulations/mfx_tap_sets_test.cpp checks every program
// `has_program` names), the conformance cases and the benchmark table.

#include "emulations/mfx/ambi_echoes.h"
#include "emulations/mfx/gate_pan_reverbs.h"
#include "emulations/mfx/highpass_echoes.h"
#include "emulations/mfx/loop_reverbs.h"
#include "emulations/mfx/multitap_pan.h"
#include "emulations/mfx/multitap_reverbs.h"
#include "emulations/mfx/out_of_line_programs.h"
#include "emulations/mfx/regen_echoes.h"
#include "emulations/mfx/reverse_pan.h"
#include "emulations/mfx/reverse_reverbs.h"
#include "emulations/mfx/single_tap_echoes.h"
#include "emulations/mfx/stereo_generators.h"
#include "emulations/mfx/thick_echoes.h"
#include "emulations/mfx/thickeners.h"
#include "emulations/mfx/three_tap_echoes.h"
#include "emulations/mfx/two_tap_echoes.h"
#include "emulations/mfx/wide_echoes.h"
#include "emulations/program_step.h"
#include "emulations/runner_frame.h"

namespace qelm::sarvek {

namespace mfx {

// The inline programs.
[[nodiscard]] constexpr bool has_inline_program(int program) noexcept
{
    return is_single_tap_echo(program) || is_ambi_echo(program) || is_thick_echo(program) ||
           is_highpass_echo(program) || is_wide_echo(program) || is_two_tap_echo(program) ||
           is_three_tap_echo(program) || is_regen_echo(program) || is_loop_reverb(program) ||
           program == 55 || is_thickener(program) || is_stereo_generator(program);
}

// Every program, inline or out of line: all 63 named ones.
[[nodiscard]] constexpr bool has_program(int program) noexcept
{
    return has_inline_program(program) || program == 48 || program == 51 || program == 53 ||
           program == 54 || program == 56 || program == 57;
}

static_assert([] {
    for (int program = 1; program <= 63; ++program)
        if (!has_program(program))
            return false;
    return true;
}());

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
        case 0: return mfx::ambi_echo<mfx::ambi_program(1)>(s, in);
        case 1: return mfx::thick_echo<mfx::thick_program(2)>(s, in);
        case 2: return mfx::echo_long_hpf(s, in);
        case 3: return mfx::echo_long_hpf_wide(s, in);
        case 4: return mfx::ambi_echo<mfx::ambi_program(5)>(s, in);
        case 5: return mfx::wide_echo<mfx::wide_program(6)>(s, in);
        case 6: return mfx::ambi_echo<mfx::ambi_program(7)>(s, in);
        case 7: return mfx::wide_echo<mfx::wide_program(8)>(s, in);
        case 8: return mfx::ambi_echo<mfx::ambi_program(9)>(s, in);
        case 9: return mfx::ambi_echo<mfx::ambi_program(10)>(s, in);
        case 10: return mfx::ambi_echo<mfx::ambi_program(11)>(s, in);
        case 11: return mfx::wide_echo<mfx::wide_program(12)>(s, in);
        case 12: return mfx::thick_echo<mfx::thick_program(13)>(s, in);
        case 13: return mfx::single_tap_echo(s, in, mfx::single_tap_factor(14));
        case 14: return mfx::ambi_echo<mfx::ambi_program(15)>(s, in);
        case 15: return mfx::ambi_echo<mfx::ambi_program(16)>(s, in);
        case 16: return mfx::ambi_echo<mfx::ambi_program(17)>(s, in);
        case 17: return mfx::single_tap_echo(s, in, mfx::single_tap_factor(18));
        case 21: return mfx::two_tap_22(s, in);
        case 22: return mfx::two_tap_23(s, in);
        case 23: return mfx::two_tap_24(s, in);
        case 24: return mfx::two_tap_25(s, in);
        case 25: return mfx::two_tap_26(s, in);
        case 26: return mfx::two_tap_27(s, in);
        case 27: return mfx::two_tap_28(s, in);
        case 28: return mfx::two_tap_29(s, in);
        case 29: return mfx::two_tap_30(s, in);
        case 30: return mfx::three_tap_pan<10920, 21838, 32756>(s, in);
        case 31: return mfx::three_tap_pan<8494, 16986, 25478>(s, in);
        case 32: return mfx::three_tap_ambi<mfx::three_tap_program(33)>(s, in);
        case 33: return mfx::three_tap_ambi<mfx::three_tap_program(34)>(s, in);
        case 34: return mfx::three_tap_ambi<mfx::three_tap_program(35)>(s, in);
        case 35: return mfx::three_tap_ambi<mfx::three_tap_program(36)>(s, in);
        case 36: return mfx::regen_half<28000>(s, in);
        case 37: return mfx::regen_38(s, in);
        case 38: return mfx::regen_39(s, in);
        case 39: return mfx::regen_40(s, in);
        case 40: return mfx::regen_41(s, in);
        case 41: return mfx::regen_half<6000>(s, in);
        case 42: return mfx::single_tap_echo(s, in, mfx::single_tap_factor(43));
        case 43: return mfx::single_tap_echo(s, in, mfx::single_tap_factor(44));
        case 44: return mfx::single_tap_echo(s, in, mfx::single_tap_factor(45));
        case 45: return mfx::single_tap_echo(s, in, mfx::single_tap_factor(46));
        case 18: return mfx::wide_echo<mfx::wide_program(19)>(s, in);
        case 20: return mfx::echo_xshort_bpf_wide(s, in);
        case 19: // "20. ECHO XSHORT FLAT" is "47. SLAP5"
        case 46: return mfx::single_tap_echo(s, in, mfx::single_tap_factor(47));
        case 47: return mfx::out_of_line_program<48>(u, reader, context, in);
        case 48: return mfx::reverb_medium_warm(s, in);
        case 49: return mfx::reverb_medium_bloom(s, in);
        case 50: return mfx::out_of_line_program<51>(u, reader, context, in);
        case 51: return mfx::reverb_long_hpf(s, in);
        case 52: return mfx::out_of_line_program<53>(u, reader, context, in);
        case 53: return mfx::out_of_line_program<54>(u, reader, context, in);
        case 54: return mfx::multitap_pan(s, in);
        case 55: return mfx::out_of_line_program<56>(u, reader, context, in);
        case 56: return mfx::out_of_line_program<57>(u, reader, context, in);
        case 57: return mfx::thickener(s, in);
        case 58: return mfx::thickener_dense(s, in);
        case 59: return mfx::stereogen_ambient(s, in);
        case 60: return mfx::stereogen_thick(s, in);
        case 61: return mfx::stereogen_wide(s, in);
        case 62: return mfx::stereogen_xwide(s, in);
        case unit_traits<device::mfx>::pass_through: return {in, in};
        default: return future_choice<sample>();
        }
    }
};

} // namespace qelm::sarvek
