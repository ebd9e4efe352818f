#pragma once

// MFX's programs on one device sample, on either engine: `program<Index>`, one branch per index of the
// program list (index = program number - 1), which the runners fix per block and the tests choose per
// device sample (emulations/runner_frame.h). Every one of the 63 named programs has its branch; index 63
// is "Pass-trough"; 64 to 255 run nothing (both outputs 0, nothing stored) while the runner still steps
// the LFOs and `write_pos`.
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
struct unit_programs<device::mfx, Engine> : program_dispatch<device::mfx, Engine> {
    using sample = typename Engine::sample;
    using word = typename Engine::word;

    template <std::uint8_t Index, class Reader>
    [[QELM_PROGRAM_INLINE]] static output_pair<sample> program(mfx_unit& u, Reader& reader, run_context<word>& context,
                                                               sample in) noexcept
    {
        program_context<mfx_unit, Reader, run_context<word>> const pair{u, context, reader};
        program_step const s{pair};
        if constexpr (Index == 0) return mfx::ambi_echo<mfx::ambi_program(1)>(s, in);
        else if constexpr (Index == 1) return mfx::thick_echo<mfx::thick_program(2)>(s, in);
        else if constexpr (Index == 2) return mfx::echo_long_hpf(s, in);
        else if constexpr (Index == 3) return mfx::echo_long_hpf_wide(s, in);
        else if constexpr (Index == 4) return mfx::ambi_echo<mfx::ambi_program(5)>(s, in);
        else if constexpr (Index == 5) return mfx::wide_echo<mfx::wide_program(6)>(s, in);
        else if constexpr (Index == 6) return mfx::ambi_echo<mfx::ambi_program(7)>(s, in);
        else if constexpr (Index == 7) return mfx::wide_echo<mfx::wide_program(8)>(s, in);
        else if constexpr (Index == 8) return mfx::ambi_echo<mfx::ambi_program(9)>(s, in);
        else if constexpr (Index == 9) return mfx::ambi_echo<mfx::ambi_program(10)>(s, in);
        else if constexpr (Index == 10) return mfx::ambi_echo<mfx::ambi_program(11)>(s, in);
        else if constexpr (Index == 11) return mfx::wide_echo<mfx::wide_program(12)>(s, in);
        else if constexpr (Index == 12) return mfx::thick_echo<mfx::thick_program(13)>(s, in);
        else if constexpr (Index == 13) return mfx::single_tap_echo(s, in, mfx::single_tap_factor(14));
        else if constexpr (Index == 14) return mfx::ambi_echo<mfx::ambi_program(15)>(s, in);
        else if constexpr (Index == 15) return mfx::ambi_echo<mfx::ambi_program(16)>(s, in);
        else if constexpr (Index == 16) return mfx::ambi_echo<mfx::ambi_program(17)>(s, in);
        else if constexpr (Index == 17) return mfx::single_tap_echo(s, in, mfx::single_tap_factor(18));
        else if constexpr (Index == 21) return mfx::two_tap_22(s, in);
        else if constexpr (Index == 22) return mfx::two_tap_23(s, in);
        else if constexpr (Index == 23) return mfx::two_tap_24(s, in);
        else if constexpr (Index == 24) return mfx::two_tap_25(s, in);
        else if constexpr (Index == 25) return mfx::two_tap_26(s, in);
        else if constexpr (Index == 26) return mfx::two_tap_27(s, in);
        else if constexpr (Index == 27) return mfx::two_tap_28(s, in);
        else if constexpr (Index == 28) return mfx::two_tap_29(s, in);
        else if constexpr (Index == 29) return mfx::two_tap_30(s, in);
        else if constexpr (Index == 30) return mfx::three_tap_pan<10920, 21838, 32756>(s, in);
        else if constexpr (Index == 31) return mfx::three_tap_pan<8494, 16986, 25478>(s, in);
        else if constexpr (Index == 32) return mfx::three_tap_ambi<mfx::three_tap_program(33)>(s, in);
        else if constexpr (Index == 33) return mfx::three_tap_ambi<mfx::three_tap_program(34)>(s, in);
        else if constexpr (Index == 34) return mfx::three_tap_ambi<mfx::three_tap_program(35)>(s, in);
        else if constexpr (Index == 35) return mfx::three_tap_ambi<mfx::three_tap_program(36)>(s, in);
        else if constexpr (Index == 36) return mfx::regen_half<28000>(s, in);
        else if constexpr (Index == 37) return mfx::regen_38(s, in);
        else if constexpr (Index == 38) return mfx::regen_39(s, in);
        else if constexpr (Index == 39) return mfx::regen_40(s, in);
        else if constexpr (Index == 40) return mfx::regen_41(s, in);
        else if constexpr (Index == 41) return mfx::regen_half<6000>(s, in);
        else if constexpr (Index == 42) return mfx::single_tap_echo(s, in, mfx::single_tap_factor(43));
        else if constexpr (Index == 43) return mfx::single_tap_echo(s, in, mfx::single_tap_factor(44));
        else if constexpr (Index == 44) return mfx::single_tap_echo(s, in, mfx::single_tap_factor(45));
        else if constexpr (Index == 45) return mfx::single_tap_echo(s, in, mfx::single_tap_factor(46));
        else if constexpr (Index == 18) return mfx::wide_echo<mfx::wide_program(19)>(s, in);
        else if constexpr (Index == 20) return mfx::echo_xshort_bpf_wide(s, in);
        // "20. ECHO XSHORT FLAT" is "47. SLAP5"
        else if constexpr (Index == 19 || Index == 46) return mfx::single_tap_echo(s, in, mfx::single_tap_factor(47));
        else if constexpr (Index == 47) return mfx::out_of_line_program<48>(u, reader, context, in);
        else if constexpr (Index == 48) return mfx::reverb_medium_warm(s, in);
        else if constexpr (Index == 49) return mfx::reverb_medium_bloom(s, in);
        else if constexpr (Index == 50) return mfx::out_of_line_program<51>(u, reader, context, in);
        else if constexpr (Index == 51) return mfx::reverb_long_hpf(s, in);
        else if constexpr (Index == 52) return mfx::out_of_line_program<53>(u, reader, context, in);
        else if constexpr (Index == 53) return mfx::out_of_line_program<54>(u, reader, context, in);
        else if constexpr (Index == 54) return mfx::multitap_pan(s, in);
        else if constexpr (Index == 55) return mfx::out_of_line_program<56>(u, reader, context, in);
        else if constexpr (Index == 56) return mfx::out_of_line_program<57>(u, reader, context, in);
        else if constexpr (Index == 57) return mfx::thickener(s, in);
        else if constexpr (Index == 58) return mfx::thickener_dense(s, in);
        else if constexpr (Index == 59) return mfx::stereogen_ambient(s, in);
        else if constexpr (Index == 60) return mfx::stereogen_thick(s, in);
        else if constexpr (Index == 61) return mfx::stereogen_wide(s, in);
        else if constexpr (Index == 62) return mfx::stereogen_xwide(s, in);
        else if constexpr (Index == unit_traits<device::mfx>::pass_through) return {in, in};
        else
            return future_choice<sample>();
    }
};

} // namespace qelm::sarvek
