#pragma once

// MV1's programs on one device sample, on either engine: the switch on the committed program that both
// runners run once per device sample (case = program number - 1). Index 63 is "Pass-trough"; 64 to 127
// are "future choice" entries that run nothing (both outputs 0, nothing stored). Every program takes its
// case here, beside the include of its header.
//
// `mv1::program<P>(reader, context, write_pos, in)` runs an inline program's network on one device sample
// (P from 1 to 51; the float runner also 52) and returns its output pair, unlimited; the 16-bit networks
// limit the input where they store it. The gated programs from 52 (53 on floats) and the reverse programs
// 60 to 63 are step functions the runners call out of line (emulations/mv1/step_primitives.h).

#include "emulations/mv1/chain_loop_programs.h"
#include "emulations/mv1/gated_network.h"
#include "emulations/mv1/hall_programs.h"
#include "emulations/mv1/programs_14_15_16.h"
#include "emulations/mv1/programs_17_18.h"
#include "emulations/mv1/programs_19_22.h"
#include "emulations/mv1/programs_1_to_7.h"
#include "emulations/mv1/programs_8_11_13.h"
#include "emulations/mv1/programs_9_10.h"
#include "emulations/mv1/reverse_network.h"
#include "emulations/program_inline.h"
#include "emulations/runner_frame.h"

namespace qelm::sarvek {

namespace mv1 {

// The inline programs whose networks are built.
[[nodiscard]] constexpr bool has_program(int program) noexcept
{
    return (program >= 1 && program <= 11) || (program >= 13 && program <= 18) || is_chain_loop_program(program)
           || program == 19 || program == 22 || is_hall_program(program);
}

template <int Program, class Reader, class Context, class Sample>
[[QELM_PROGRAM_INLINE]] inline output_pair<Sample> program(Reader& reader, Context& context, std::uint32_t write_pos,
                                                           Sample in) noexcept
{
    static_assert(has_program(Program));
    if constexpr (Program <= 7)
        return programs_1_to_7<Program>(reader, context, write_pos, in);
    else if constexpr (Program == 8 || Program == 11 || Program == 13)
        return programs_8_11_13<Program>(reader, context, write_pos, in);
    else if constexpr (Program == 9 || Program == 10)
        return programs_9_10<Program>(reader, context, write_pos, in);
    else if constexpr (Program >= 14 && Program <= 16)
        return programs_14_15_16<Program>(reader, context, write_pos, in);
    else if constexpr (Program == 17 || Program == 18)
        return programs_17_18<Program>(reader, context, write_pos, in);
    else if constexpr (Program == 19 || Program == 22)
        return programs_19_22<Program>(reader, context, write_pos, in);
    else if constexpr (is_hall_program(Program))
        return hall_programs<Program>(reader, context, write_pos, in);
    else
        return chain_loop_programs<Program>(reader, context, write_pos, in);
}

} // namespace mv1

template <class Engine>
struct unit_programs<device::mv1, Engine> {
    using sample = typename Engine::sample;
    using word = typename Engine::word;

    // Case = program number - 1.
    template <class Reader>
    output_pair<sample> operator()(mv1_unit& u, Reader& reader, run_context<word>& context, sample in) const noexcept
    {
        std::uint32_t const wp = u.write_pos;
        switch (u.program) {
        case 0: return mv1::program<1>(reader, context, wp, in);
        case 1: return mv1::program<2>(reader, context, wp, in);
        case 2: return mv1::program<3>(reader, context, wp, in);
        case 3: return mv1::program<4>(reader, context, wp, in);
        case 4: return mv1::program<5>(reader, context, wp, in);
        case 5: return mv1::program<6>(reader, context, wp, in);
        case 6: return mv1::program<7>(reader, context, wp, in);
        case 7: return mv1::program<8>(reader, context, wp, in);
        case 8: return mv1::program<9>(reader, context, wp, in);
        case 9: return mv1::program<10>(reader, context, wp, in);
        case 10: return mv1::program<11>(reader, context, wp, in);
        case 11: return mv1::program<12>(reader, context, wp, in);
        case 12: return mv1::program<13>(reader, context, wp, in);
        case 13: return mv1::program<14>(reader, context, wp, in);
        case 14: return mv1::program<15>(reader, context, wp, in);
        case 15: return mv1::program<16>(reader, context, wp, in);
        case 16: return mv1::program<17>(reader, context, wp, in);
        case 17: return mv1::program<18>(reader, context, wp, in);
        case 18: return mv1::program<19>(reader, context, wp, in);
        case 19: return mv1::program<20>(reader, context, wp, in);
        case 20: return mv1::program<21>(reader, context, wp, in);
        case 21: return mv1::program<22>(reader, context, wp, in);
        case 22: return mv1::program<23>(reader, context, wp, in);
        case 23: return mv1::program<24>(reader, context, wp, in);
        case 24: return mv1::program<25>(reader, context, wp, in);
        case 25: return mv1::program<26>(reader, context, wp, in);
        case 26: return mv1::program<27>(reader, context, wp, in);
        case 27: return mv1::program<28>(reader, context, wp, in);
        case 28: return mv1::program<29>(reader, context, wp, in);
        case 29: return mv1::program<30>(reader, context, wp, in);
        case 30: return mv1::program<31>(reader, context, wp, in);
        case 31: return mv1::program<32>(reader, context, wp, in);
        case 32: return mv1::program<33>(reader, context, wp, in);
        case 33: return mv1::program<34>(reader, context, wp, in);
        case 34: return mv1::program<35>(reader, context, wp, in);
        case 35: return mv1::program<36>(reader, context, wp, in);
        case 36: return mv1::program<37>(reader, context, wp, in);
        case 37: return mv1::program<38>(reader, context, wp, in);
        case 38: return mv1::program<39>(reader, context, wp, in);
        case 39: return mv1::program<40>(reader, context, wp, in);
        case 40: return mv1::program<41>(reader, context, wp, in);
        case 41: return mv1::program<42>(reader, context, wp, in);
        case 42: return mv1::program<43>(reader, context, wp, in);
        case 43: return mv1::program<44>(reader, context, wp, in);
        case 44: return mv1::program<45>(reader, context, wp, in);
        case 45: return mv1::program<46>(reader, context, wp, in);
        case 46: return mv1::program<47>(reader, context, wp, in);
        case 47: return mv1::program<48>(reader, context, wp, in);
        case 48: return mv1::program<49>(reader, context, wp, in);
        case 49: return mv1::program<50>(reader, context, wp, in);
        case 50: return mv1::gated_program<51>(u, reader, context, in);
        case 51: return mv1::gated_program<52>(u, reader, context, in);
        case 52: return mv1::gated_program<53>(u, reader, context, in);
        case 53: return mv1::gated_program<54>(u, reader, context, in);
        case 54: return mv1::gated_program<55>(u, reader, context, in);
        case 55: return mv1::gated_program<56>(u, reader, context, in);
        case 56: return mv1::gated_program<57>(u, reader, context, in);
        case 57: return mv1::gated_program<58>(u, reader, context, in);
        case 58: return mv1::gated_program<59>(u, reader, context, in);
        case 59: return mv1::reverse_program<60>(u, reader, context, in);
        case 60: return mv1::reverse_program<61>(u, reader, context, in);
        case 61: return mv1::reverse_program<62>(u, reader, context, in);
        case 62: return mv1::reverse_program<63>(u, reader, context, in);
        case unit_traits<device::mv1>::pass_through: return {in, in};
        default: return future_choice<sample>();
        }
    }
};

} // namespace qelm::sarvek
