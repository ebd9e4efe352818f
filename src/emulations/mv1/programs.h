/*
 * Selects, wholly at compile time, the network that turns one input sample into an output pair.
 * The choice has two stages: `unit_programs` maps the index to a program number and a family of
 * callee, and for the inline family `mv1::program` then picks the template that holds that
 * number's network. Reader and context pass through both stages by reference, so the networks work
 * on the caller's own objects, and neither stage keeps state of its own. A new inline program
 * therefore needs an entry in `has_program`, a branch in `mv1::program` and a branch in the index
 * chain.
 */
#pragma once

// MV1's programs on one device sample, on either engine: `program<Index>`, one branch per index of the
// program list (index = program number - 1), which the runners fix per block and the tests choose per
// device sample (emulations/runner_frame.h). Index 63 is "Pass-trough"; 64 to 127 are "future choice"
// entries that run nothing (both outputs 0, nothing stored). Every program takes its branch here, beside
// the include of its header.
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
    // Numbers 12, 20 and 21 fall outside the ranges and single values written here, so they pass
    // only if `is_chain_loop_program` or `is_hall_program` claims them. The index chain below
    // calls `program<12>`, `program<20>` and `program<21>`, so narrowing either predicate can stop
    // those branches from compiling.
    return (program >= 1 && program <= 11) || (program >= 13 && program <= 18) || is_chain_loop_program(program)
           || program == 19 || program == 22 || is_hall_program(program);
}

// The conditions depend on template parameters, so the branches not taken are discarded and only
// the chosen network is instantiated for a given `Program`. `Sample` is deduced from `in` and
// carries the engine's arithmetic into the network: `programs_14_15_16`, for example, runs its
// float form for a floating-point `Sample` and its integer form otherwise. `write_pos` is a copy,
// so a network cannot move the unit's position through it.
template <int Program, class Reader, class Context, class Sample>
[[QELM_PROGRAM_INLINE]] inline output_pair<Sample> program(Reader& reader, Context& context, std::uint32_t write_pos,
                                                           Sample in) noexcept
{
    // Guards the last `else`, which tests nothing: a number that no branch names would otherwise
    // go on to `chain_loop_programs`. It is checked only when the template is instantiated, so a
    // bad number is a compile error at the first use, not a silent choice at run time.
    static_assert(has_program(Program));
    // This test has no lower bound and leaves the rejection of smaller numbers to the assertion.
    // The tests run from top to bottom and the first match wins, so a number claimed by both
    // predicates would go to `hall_programs`. Program 16, for example, fails the first three
    // tests, matches the range 14 to 16 and arrives at `programs_14_15_16<16>`, which takes column
    // 16 - 14 = 2 of its table.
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

// Fixes the device and leaves `Engine` open, so one index chain serves every engine that supplies
// `sample` and `word`. The specialization has to be declared before anything instantiates
// `unit_programs` for this device, hence the need to include this header ahead of such uses. The
// static `program` here hides any member of that name in the base.
template <class Engine>
struct unit_programs<device::mv1, Engine> : program_dispatch<device::mv1, Engine> {
    using sample = typename Engine::sample;
    using word = typename Engine::word;

    // Index = program number - 1.
    template <std::uint8_t Index, class Reader>
    [[QELM_PROGRAM_INLINE]] static output_pair<sample> program(mv1_unit& u, Reader& reader, run_context<word>& context,
                                                               sample in) noexcept
    {
        // Read once before the network runs and handed over by value; this function does not
        // advance it. The networks of programs 14 to 18 build their `program_memory` on it and
        // store the input at offset 0 before their first read, so it must already be the position
        // for the current sample. The gated and reverse branches receive `u` itself instead.
        std::uint32_t const wp = u.write_pos;
        // Each branch must name the index plus one: index 17 calls `program<18>`, which reaches
        // `programs_17_18<18>` and the column without the input low-pass. The pass-through test
        // comes after the literal indices 0 to 62, so `pass_through` takes effect only while its
        // value lies outside that range. Whatever is left, up to the 255 that `Index` can hold,
        // ends in `future_choice`.
        if constexpr (Index == 0) return mv1::program<1>(reader, context, wp, in);
        else if constexpr (Index == 1) return mv1::program<2>(reader, context, wp, in);
        else if constexpr (Index == 2) return mv1::program<3>(reader, context, wp, in);
        else if constexpr (Index == 3) return mv1::program<4>(reader, context, wp, in);
        else if constexpr (Index == 4) return mv1::program<5>(reader, context, wp, in);
        else if constexpr (Index == 5) return mv1::program<6>(reader, context, wp, in);
        else if constexpr (Index == 6) return mv1::program<7>(reader, context, wp, in);
        else if constexpr (Index == 7) return mv1::program<8>(reader, context, wp, in);
        else if constexpr (Index == 8) return mv1::program<9>(reader, context, wp, in);
        else if constexpr (Index == 9) return mv1::program<10>(reader, context, wp, in);
        else if constexpr (Index == 10) return mv1::program<11>(reader, context, wp, in);
        else if constexpr (Index == 11) return mv1::program<12>(reader, context, wp, in);
        else if constexpr (Index == 12) return mv1::program<13>(reader, context, wp, in);
        else if constexpr (Index == 13) return mv1::program<14>(reader, context, wp, in);
        else if constexpr (Index == 14) return mv1::program<15>(reader, context, wp, in);
        else if constexpr (Index == 15) return mv1::program<16>(reader, context, wp, in);
        else if constexpr (Index == 16) return mv1::program<17>(reader, context, wp, in);
        else if constexpr (Index == 17) return mv1::program<18>(reader, context, wp, in);
        else if constexpr (Index == 18) return mv1::program<19>(reader, context, wp, in);
        else if constexpr (Index == 19) return mv1::program<20>(reader, context, wp, in);
        else if constexpr (Index == 20) return mv1::program<21>(reader, context, wp, in);
        else if constexpr (Index == 21) return mv1::program<22>(reader, context, wp, in);
        else if constexpr (Index == 22) return mv1::program<23>(reader, context, wp, in);
        else if constexpr (Index == 23) return mv1::program<24>(reader, context, wp, in);
        else if constexpr (Index == 24) return mv1::program<25>(reader, context, wp, in);
        else if constexpr (Index == 25) return mv1::program<26>(reader, context, wp, in);
        else if constexpr (Index == 26) return mv1::program<27>(reader, context, wp, in);
        else if constexpr (Index == 27) return mv1::program<28>(reader, context, wp, in);
        else if constexpr (Index == 28) return mv1::program<29>(reader, context, wp, in);
        else if constexpr (Index == 29) return mv1::program<30>(reader, context, wp, in);
        else if constexpr (Index == 30) return mv1::program<31>(reader, context, wp, in);
        else if constexpr (Index == 31) return mv1::program<32>(reader, context, wp, in);
        else if constexpr (Index == 32) return mv1::program<33>(reader, context, wp, in);
        else if constexpr (Index == 33) return mv1::program<34>(reader, context, wp, in);
        else if constexpr (Index == 34) return mv1::program<35>(reader, context, wp, in);
        else if constexpr (Index == 35) return mv1::program<36>(reader, context, wp, in);
        else if constexpr (Index == 36) return mv1::program<37>(reader, context, wp, in);
        else if constexpr (Index == 37) return mv1::program<38>(reader, context, wp, in);
        else if constexpr (Index == 38) return mv1::program<39>(reader, context, wp, in);
        else if constexpr (Index == 39) return mv1::program<40>(reader, context, wp, in);
        else if constexpr (Index == 40) return mv1::program<41>(reader, context, wp, in);
        else if constexpr (Index == 41) return mv1::program<42>(reader, context, wp, in);
        else if constexpr (Index == 42) return mv1::program<43>(reader, context, wp, in);
        else if constexpr (Index == 43) return mv1::program<44>(reader, context, wp, in);
        else if constexpr (Index == 44) return mv1::program<45>(reader, context, wp, in);
        else if constexpr (Index == 45) return mv1::program<46>(reader, context, wp, in);
        else if constexpr (Index == 46) return mv1::program<47>(reader, context, wp, in);
        else if constexpr (Index == 47) return mv1::program<48>(reader, context, wp, in);
        else if constexpr (Index == 48) return mv1::program<49>(reader, context, wp, in);
        else if constexpr (Index == 49) return mv1::program<50>(reader, context, wp, in);
        else if constexpr (Index == 50) return mv1::gated_program<51>(u, reader, context, in);
        else if constexpr (Index == 51) return mv1::gated_program<52>(u, reader, context, in);
        else if constexpr (Index == 52) return mv1::gated_program<53>(u, reader, context, in);
        else if constexpr (Index == 53) return mv1::gated_program<54>(u, reader, context, in);
        else if constexpr (Index == 54) return mv1::gated_program<55>(u, reader, context, in);
        else if constexpr (Index == 55) return mv1::gated_program<56>(u, reader, context, in);
        else if constexpr (Index == 56) return mv1::gated_program<57>(u, reader, context, in);
        else if constexpr (Index == 57) return mv1::gated_program<58>(u, reader, context, in);
        else if constexpr (Index == 58) return mv1::gated_program<59>(u, reader, context, in);
        else if constexpr (Index == 59) return mv1::reverse_program<60>(u, reader, context, in);
        else if constexpr (Index == 60) return mv1::reverse_program<61>(u, reader, context, in);
        else if constexpr (Index == 61) return mv1::reverse_program<62>(u, reader, context, in);
        else if constexpr (Index == 62) return mv1::reverse_program<63>(u, reader, context, in);
        else if constexpr (Index == unit_traits<device::mv1>::pass_through) return {in, in};
        else
            return future_choice<sample>();
    }
};

} // namespace qelm::sarvek
