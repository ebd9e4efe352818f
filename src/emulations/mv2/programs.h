/*
 * Chooses at compile time the code that turns one input sample into a left and a right output for
 * a given program index, on float memory or on 16-bit memory. Each engine has its own `if
 * constexpr` chain, so one instantiation holds the code of a single program. A branch calls a
 * generated table or listing, the shared flange and chorus code, or an out-of-line function that
 * fills a local output pair. The constexpr predicates describe the same split as plain yes or no
 * answers, but neither chain consults them, so a program that moves from one kind to another needs
 * both changed together. Both engines cover indices 1 to 99, yet divide them differently between
 * inline and out-of-line code.
 */
#pragma once

// MV2's programs on one device sample, on either engine: `program<Index>`, one branch per index of the
// program list, which the runners fix per block and the tests choose per device sample
// (emulations/runner_frame.h). Index 0 is "Pass-trough"; 100 to 127 are "future choice" entries that
// run nothing (both outputs 0, nothing stored). Programs 50 to 69 find their two program LFOs' outputs of
// this device sample in `u.program_lfo_out`.
//
// Adding a program on floats: an inline one written from its program table is generated into
// mv2/generated/float_*.h (the tables in mv2/gen/tables/), joins `runs_table` and takes its branch in the
// float chain as `mv2::table_program<N>`; an out-of-line one defines its declaration of
// out_of_line_programs.h and takes `else if constexpr (Index == N) { mv2_float_program_N(&out, &args,
// in); return out; }`.
//
// Adding a program on 16 bits: an inline one written from a listing is generated into
// mv2/generated/ (mv2/gen/mv2_listings.py), joins `runs_listing` and takes its branch in the integer
// chain as `mv2::listing_program<N>`; another inline one is a function in a header of mv2/ (as
// flange_chorus.h), included here; an out-of-line one defines its declaration of out_of_line_programs.h
// and takes `else if constexpr (Index == N) { mv2_int16_program_N(in, &out, program); return out; }`.

#include "emulations/mv2/averaging_loop_reverbs.h"
#include "emulations/mv2/damped_loops.h"
#include "emulations/mv2/fast_gates.h"
#include "emulations/mv2/flange_chorus.h"
#include "emulations/mv2/float_averaging_loop_reverbs.h"
#include "emulations/mv2/float_fast_gates.h"
#include "emulations/mv2/float_long_loop_reverbs.h"
#include "emulations/mv2/float_slow_gate_32.h"
#include "emulations/mv2/four_loop_reverbs.h"
#include "emulations/mv2/generated/float_tables.h"
#include "emulations/mv2/generated/listings.h"
#include "emulations/mv2/long_loop_reverbs.h"
#include "emulations/mv2/multitaps.h"
#include "emulations/mv2/out_of_line_programs.h"
#include "emulations/mv2/program_1.h"
#include "emulations/mv2/program_10.h"
#include "emulations/mv2/program_27.h"
#include "emulations/mv2/program_40.h"
#include "emulations/mv2/program_44.h"
#include "emulations/mv2/program_46.h"
#include "emulations/mv2/program_9.h"
#include "emulations/mv2/programs_41_42_43.h"
#include "emulations/mv2/reverse_regen.h"
#include "emulations/mv2/slow_gate_32.h"
#include "emulations/runner_frame.h"

namespace qelm::sarvek {

namespace mv2 {

// The programs that the integer runner runs from their generated listings: the reverbs 4 to 8, 14, 16
// to 20, 23 to 26, 28 and 29, the slow gates 30, 31, 33 and 34, the blooms 45 and 49, the delays 70 to
// 89 and 97 to 99, the ambient, pan, thickener and stereo programs 90, 91 and 94 to 96.
[[nodiscard]] constexpr bool runs_listing(int program) noexcept
{
    // The answer must match the `listing_program` branches of the integer chain exactly: 23
    // indices in the cases and 28 in the ranges of the default, 51 in all. All of them are table
    // programs on floats too, so this set lies wholly inside that of `runs_table`.
    switch (program) {
    // The gaps in this row are deliberate: 1 to 3, 9 to 13 and 15 have out-of-line functions on 16
    // bits. Adding one of them here without replacing its branch in the integer chain would make
    // the predicate disagree with what runs.
    case 4: case 5: case 6: case 7: case 8: case 14: case 16: case 17: case 18: case 19: case 20:
    // 21, 22 and 27 are left out because the integer chain calls them out of line. Of these, 27 is
    // a table program on floats, while 21 and 22 are out of line on both engines.
    case 23: case 24: case 25: case 26: case 28: case 29:
    // 32 is missing between the slow gates, as are 35 to 44 and 46 to 48: each has an
    // `mv2_int16_program_N` function. Only 45 and 49 of the forties come from listings.
    case 30: case 31: case 33: case 34: case 45: case 49:
        return true;
    default:
        // Two ranges rather than one, to leave out 92 and 93, which are called out of line. Index
        // 91 passes the first range and 94 the second, while 92 is above the first and below the
        // second and gives false. Indices 50 to 69 fail both, since they run the flange and chorus
        // code, and so do 0, negative values and everything from 100 up.
        return (program >= 70 && program <= 91) || (program >= 94 && program <= 99);
    }
}

// Whether the integer runner runs a program of its own for this index: every named program does; 0
// passes the input through and 100 to 127 run nothing.
[[nodiscard]] constexpr bool has_int16_program(int program) noexcept
{
    // A plain range is enough because the integer chain has a branch for every index in it: 51
    // from listings, 28 out of line and 20 in the flange and chorus group, 99 together. Should one
    // of those branches be removed, this would still answer true while the index fell through to
    // `future_choice`.
    return program >= 1 && program <= 99;
}

// The programs that the float runner runs from their generated tables: the reverbs with a diffuser and
// two or four loops 1 to 3, 5, 8 to 11, 14 to 16 and 27; the large reverbs with one loop or two, 4, 6, 7,
// 17 to 20, 23 to 26, 28 and 29; the slow gates 30, 31, 33 and 34, the fast gate 38, the blooms 45 and 49;
// the delays 70 to 89 and 97 to 99, the ambient, pan, thickener and stereo programs 90, 91 and 94 to 96.
[[nodiscard]] constexpr bool runs_table(int program) noexcept
{
    // Holds the 51 indices of `runs_listing` and nine more, 1, 2, 3, 9, 10, 11, 15, 27 and 38,
    // which run from tables on floats but out of line on 16 bits. The answer for one engine
    // therefore cannot stand in for the other: for 38 this gives true and `runs_listing` gives
    // false.
    switch (program) {
    // Unbroken from 1 to 11, unlike the integer set, which has only 4 to 8 here. 12 and 13 stop
    // the run because they are out of line on both engines.
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11:
    case 14: case 15: case 16: case 17: case 18: case 19: case 20:
    // 27 belongs here though not in the listings, so 23 to 29 is a full run on floats. 21 and 22
    // are named in `runs_float_out_of_line` instead.
    case 23: case 24: case 25: case 26: case 27: case 28: case 29:
    // 38 is the one fast gate taken from a table; 35, 36, 37 and 39 are out of line, as is the
    // slow gate 32. An index must not be named both here and in `runs_float_out_of_line`, or the
    // two predicates would claim one program for two kinds of call.
    case 30: case 31: case 33: case 34: case 38: case 45: case 49:
        return true;
    default:
        // The same ranges as in `runs_listing`: from 70 to 99 the two engines split the programs
        // alike, with only 92 and 93 out of line. A change to the kind of one of these programs on
        // a single engine has to break this symmetry in that engine's predicate alone.
        return (program >= 70 && program <= 91) || (program >= 94 && program <= 99);
    }
}

// The programs that the float runner calls out of line: the reverbs 12, 13, 21 and 22, the slow gate 32,
// the fast gates 35 to 37 and 39, the reverses 40 to 44 and 46 to 48 and the multitaps 92 and 93.
[[nodiscard]] constexpr bool runs_float_out_of_line(int program) noexcept
{
    // Names the 19 indices whose float branch has the form `mv2_float_program_N(&out, &args, in)`.
    // The set shares no index with `runs_table`, and with the 20 of the flange and chorus group
    // the three make up 1 to 99: 60 + 19 + 20 = 99.
    switch (program) {
    case 12: case 13: case 21: case 22: case 32: case 35: case 36: case 37: case 39:
    // 45 is skipped, being a table program. Programs 41, 42 and 43 are near relatives but have
    // separate functions: 41 and 42 are instances of one float network, while 43 has a network
    // function of its own, with its sums in another order.
    case 40: case 41: case 42: case 43: case 44: case 46: case 47: case 48: case 92: case 93:
        return true;
    default:
        // False does not mean that the index runs nothing: table programs and the inline flange
        // and chorus programs 50 to 69 end here as well.
        return false;
    }
}

// Whether the float runner runs a program of its own for this index (else it passes the input through).
[[nodiscard]] constexpr bool has_float_program(int program) noexcept
{
    // The flange and chorus range is written out because neither predicate knows it. Tracing three
    // indices: 55 is settled by the range, 38 by `runs_table` and 92 by `runs_float_out_of_line`.
    // Index 0 and those from 100 up fail all three, so the result agrees with `has_int16_program`
    // for every index. A float program moved between table and out-of-line form leaves this answer
    // unchanged as long as exactly one of the two lists still names it.
    return (program >= 50 && program <= 69) || runs_table(program) || runs_float_out_of_line(program);
}

} // namespace mv2

// Specialises the program lookup for this device and leaves the engine open, so both engines share
// one signature and differ only inside the body. The struct adds no data members and `program` is
// static: whatever lasts from one sample to the next lives in the unit, the reader and the run
// context passed in. `Engine` must supply the types `sample` and `word` and a compile-time
// constant `floating`.
template <class Engine>
struct unit_programs<device::mv2, Engine> : program_dispatch<device::mv2, Engine> {
    using sample = typename Engine::sample;
    using word = typename Engine::word;

    // Runs one program for one sample and returns both outputs by value. `Index` is a template
    // argument, so a program number known only at run time has to be turned into a constant by the
    // caller. The unit, reader and context come in as non-const references because a program reads
    // back what earlier samples left behind: program 41 puts the input at the head of a line and
    // taps it thousands of samples later. Successive samples of one stream therefore need the same
    // objects.
    template <std::uint8_t Index, class Reader>
    [[QELM_PROGRAM_INLINE]] static output_pair<sample> program(mv2_unit& u, [[maybe_unused]] Reader& reader, run_context<word>& context,
                                                               sample in) noexcept
    {
        // The chain of the other engine is discarded, not just skipped, so a float call need not
        // compile against a 16-bit context, nor the reverse. Within both chains, 50, 52, 54, 56
        // and 58 take the `true` form of the flange and chorus function, and 51, 53, 55, 57, 59
        // and 60 to 69 the `false` form: 54 gives `true`, 55 and 64 give `false`. That function
        // gets the whole unit, where tables and listings get only `u.write_pos`.
        if constexpr (Engine::floating) {
            // Bundles the three objects for the out-of-line functions, which take it by pointer;
            // the initialisers must keep the order unit, context, reader. It is a local, so its
            // address holds only until the call returns. Table, flange and chorus branches take
            // their arguments directly and leave it unused, hence the attribute.
            [[maybe_unused]] program_context<mv2_unit, Reader, run_context<word>> const args{u, context, reader};
            // Filled through the pointer by the out-of-line functions only; the other branches
            // return their own result. It starts value-initialised, and the functions of programs
            // 41 to 43 set both sides as their last step.
            [[maybe_unused]] output_pair<float> out{};
            // Each index is tested in one branch at most, so the order of the branches has no
            // effect on the result and a new one may go anywhere before the final `else`. An index
            // with no branch still compiles and ends in `future_choice`, so a forgotten branch
            // shows up as silence and not as a build error. Index 41, for example, reaches
            // `mv2_float_program_41`, gets its pair through `out` and returns it.
            if constexpr (Index == unit_traits<device::mv2>::pass_through) return {in, in};
            else if constexpr (Index == 12) { mv2_float_program_12(&out, &args, in); return out; }
            else if constexpr (Index == 13) { mv2_float_program_13(&out, &args, in); return out; }
            else if constexpr (Index == 21) { mv2_float_program_21(&out, &args, in); return out; }
            else if constexpr (Index == 22) { mv2_float_program_22(&out, &args, in); return out; }
            else if constexpr (Index == 32) { mv2_float_program_32(&out, &args, in); return out; }
            else if constexpr (Index == 35) { mv2_float_program_35(&out, &args, in); return out; }
            else if constexpr (Index == 36) { mv2_float_program_36(&out, &args, in); return out; }
            else if constexpr (Index == 37) { mv2_float_program_37(&out, &args, in); return out; }
            else if constexpr (Index == 39) { mv2_float_program_39(&out, &args, in); return out; }
            else if constexpr (Index == 40) { mv2_float_program_40(&out, &args, in); return out; }
            else if constexpr (Index == 41) { mv2_float_program_41(&out, &args, in); return out; }
            else if constexpr (Index == 42) { mv2_float_program_42(&out, &args, in); return out; }
            else if constexpr (Index == 43) { mv2_float_program_43(&out, &args, in); return out; }
            else if constexpr (Index == 44) { mv2_float_program_44(&out, &args, in); return out; }
            else if constexpr (Index == 46) { mv2_float_program_46(&out, &args, in); return out; }
            else if constexpr (Index == 47) { mv2_float_program_47(&out, &args, in); return out; }
            else if constexpr (Index == 48) { mv2_float_program_48(&out, &args, in); return out; }
            else if constexpr (Index == 1) return mv2::table_program<1>(reader, context, u.write_pos, in);
            else if constexpr (Index == 2) return mv2::table_program<2>(reader, context, u.write_pos, in);
            else if constexpr (Index == 3) return mv2::table_program<3>(reader, context, u.write_pos, in);
            else if constexpr (Index == 5) return mv2::table_program<5>(reader, context, u.write_pos, in);
            else if constexpr (Index == 8) return mv2::table_program<8>(reader, context, u.write_pos, in);
            else if constexpr (Index == 9) return mv2::table_program<9>(reader, context, u.write_pos, in);
            else if constexpr (Index == 10) return mv2::table_program<10>(reader, context, u.write_pos, in);
            else if constexpr (Index == 11) return mv2::table_program<11>(reader, context, u.write_pos, in);
            else if constexpr (Index == 14) return mv2::table_program<14>(reader, context, u.write_pos, in);
            else if constexpr (Index == 15) return mv2::table_program<15>(reader, context, u.write_pos, in);
            else if constexpr (Index == 16) return mv2::table_program<16>(reader, context, u.write_pos, in);
            else if constexpr (Index == 27) return mv2::table_program<27>(reader, context, u.write_pos, in);
            else if constexpr (Index == 4) return mv2::table_program<4>(reader, context, u.write_pos, in);
            else if constexpr (Index == 6) return mv2::table_program<6>(reader, context, u.write_pos, in);
            else if constexpr (Index == 7) return mv2::table_program<7>(reader, context, u.write_pos, in);
            else if constexpr (Index == 17) return mv2::table_program<17>(reader, context, u.write_pos, in);
            else if constexpr (Index == 18) return mv2::table_program<18>(reader, context, u.write_pos, in);
            else if constexpr (Index == 19) return mv2::table_program<19>(reader, context, u.write_pos, in);
            else if constexpr (Index == 20) return mv2::table_program<20>(reader, context, u.write_pos, in);
            else if constexpr (Index == 23) return mv2::table_program<23>(reader, context, u.write_pos, in);
            else if constexpr (Index == 24) return mv2::table_program<24>(reader, context, u.write_pos, in);
            else if constexpr (Index == 25) return mv2::table_program<25>(reader, context, u.write_pos, in);
            else if constexpr (Index == 26) return mv2::table_program<26>(reader, context, u.write_pos, in);
            else if constexpr (Index == 28) return mv2::table_program<28>(reader, context, u.write_pos, in);
            else if constexpr (Index == 29) return mv2::table_program<29>(reader, context, u.write_pos, in);
            else if constexpr (Index == 30) return mv2::table_program<30>(reader, context, u.write_pos, in);
            else if constexpr (Index == 31) return mv2::table_program<31>(reader, context, u.write_pos, in);
            else if constexpr (Index == 33) return mv2::table_program<33>(reader, context, u.write_pos, in);
            else if constexpr (Index == 34) return mv2::table_program<34>(reader, context, u.write_pos, in);
            else if constexpr (Index == 38) return mv2::table_program<38>(reader, context, u.write_pos, in);
            else if constexpr (Index == 45) return mv2::table_program<45>(reader, context, u.write_pos, in);
            else if constexpr (Index == 49) return mv2::table_program<49>(reader, context, u.write_pos, in);
            else if constexpr (Index == 50 || Index == 52 || Index == 54 || Index == 56 || Index == 58)
                return mv2::float_flange_chorus<true>(u, context, in);
            else if constexpr (Index == 51 || Index == 53 || Index == 55 || Index == 57 || Index == 59 ||
                               Index == 60 || Index == 61 || Index == 62 || Index == 63 || Index == 64 ||
                               Index == 65 || Index == 66 || Index == 67 || Index == 68 || Index == 69)
                return mv2::float_flange_chorus<false>(u, context, in);
            else if constexpr (Index == 70) return mv2::table_program<70>(reader, context, u.write_pos, in);
            else if constexpr (Index == 71) return mv2::table_program<71>(reader, context, u.write_pos, in);
            else if constexpr (Index == 72) return mv2::table_program<72>(reader, context, u.write_pos, in);
            else if constexpr (Index == 73) return mv2::table_program<73>(reader, context, u.write_pos, in);
            else if constexpr (Index == 74) return mv2::table_program<74>(reader, context, u.write_pos, in);
            else if constexpr (Index == 75) return mv2::table_program<75>(reader, context, u.write_pos, in);
            else if constexpr (Index == 76) return mv2::table_program<76>(reader, context, u.write_pos, in);
            else if constexpr (Index == 77) return mv2::table_program<77>(reader, context, u.write_pos, in);
            else if constexpr (Index == 78) return mv2::table_program<78>(reader, context, u.write_pos, in);
            else if constexpr (Index == 79) return mv2::table_program<79>(reader, context, u.write_pos, in);
            else if constexpr (Index == 80) return mv2::table_program<80>(reader, context, u.write_pos, in);
            else if constexpr (Index == 81) return mv2::table_program<81>(reader, context, u.write_pos, in);
            else if constexpr (Index == 82) return mv2::table_program<82>(reader, context, u.write_pos, in);
            else if constexpr (Index == 83) return mv2::table_program<83>(reader, context, u.write_pos, in);
            else if constexpr (Index == 84) return mv2::table_program<84>(reader, context, u.write_pos, in);
            else if constexpr (Index == 85) return mv2::table_program<85>(reader, context, u.write_pos, in);
            else if constexpr (Index == 86) return mv2::table_program<86>(reader, context, u.write_pos, in);
            else if constexpr (Index == 87) return mv2::table_program<87>(reader, context, u.write_pos, in);
            else if constexpr (Index == 88) return mv2::table_program<88>(reader, context, u.write_pos, in);
            else if constexpr (Index == 89) return mv2::table_program<89>(reader, context, u.write_pos, in);
            else if constexpr (Index == 90) return mv2::table_program<90>(reader, context, u.write_pos, in);
            else if constexpr (Index == 91) return mv2::table_program<91>(reader, context, u.write_pos, in);
            else if constexpr (Index == 92) { mv2_float_program_92(&out, &args, in); return out; }
            else if constexpr (Index == 93) { mv2_float_program_93(&out, &args, in); return out; }
            else if constexpr (Index == 94) return mv2::table_program<94>(reader, context, u.write_pos, in);
            else if constexpr (Index == 95) return mv2::table_program<95>(reader, context, u.write_pos, in);
            else if constexpr (Index == 96) return mv2::table_program<96>(reader, context, u.write_pos, in);
            else if constexpr (Index == 97) return mv2::table_program<97>(reader, context, u.write_pos, in);
            else if constexpr (Index == 98) return mv2::table_program<98>(reader, context, u.write_pos, in);
            else if constexpr (Index == 99) return mv2::table_program<99>(reader, context, u.write_pos, in);
            else
                return future_choice<sample>();
        } else {
            // The same bundle as `args` on the float side, but passed by reference and last:
            // integer functions take input, output, context, where float ones take output,
            // context, input. Inside this block the name `program` means this object and hides the
            // member function template.
            [[maybe_unused]] program_context<mv2_unit, Reader, run_context<word>> const program{u, context, reader};
            // The integer functions of programs 41 to 43 take a pointer to a pair of
            // `std::int32_t`, so `sample` is wider here than the 16-bit words of the delay memory.
            // The width is needed: their outputs are sums that are not limited. In program 41, two
            // late reads of 30000 and a section value of 20000 give a left output of 30000 + 30000
            // + 10000 = 70000, well past 32767.
            [[maybe_unused]] output_pair<sample> out{};
            // The input goes to both sides as it came, with no scaling or limiting, and this
            // branch writes nothing to the delay memory. The rest of the chain follows the same
            // rules as the float one, though its branches are not in numeric order: 2, 3, 12, 13,
            // 21 and 22 come after 27. Search for the index itself before adding a branch, because
            // a second test of the same index would never be reached.
            if constexpr (Index == unit_traits<device::mv2>::pass_through) return {in, in};
            else if constexpr (Index == 1) { mv2_int16_program_1(in, &out, program); return out; }
            else if constexpr (Index == 4) return mv2::listing_program<4>(reader, context, u.write_pos, in);
            else if constexpr (Index == 5) return mv2::listing_program<5>(reader, context, u.write_pos, in);
            else if constexpr (Index == 6) return mv2::listing_program<6>(reader, context, u.write_pos, in);
            else if constexpr (Index == 7) return mv2::listing_program<7>(reader, context, u.write_pos, in);
            else if constexpr (Index == 8) return mv2::listing_program<8>(reader, context, u.write_pos, in);
            else if constexpr (Index == 9) { mv2_int16_program_9(in, &out, program); return out; }
            else if constexpr (Index == 10) { mv2_int16_program_10(in, &out, program); return out; }
            else if constexpr (Index == 11) { mv2_int16_program_11(in, &out, program); return out; }
            else if constexpr (Index == 14) return mv2::listing_program<14>(reader, context, u.write_pos, in);
            else if constexpr (Index == 15) { mv2_int16_program_15(in, &out, program); return out; }
            else if constexpr (Index == 16) return mv2::listing_program<16>(reader, context, u.write_pos, in);
            else if constexpr (Index == 17) return mv2::listing_program<17>(reader, context, u.write_pos, in);
            else if constexpr (Index == 18) return mv2::listing_program<18>(reader, context, u.write_pos, in);
            else if constexpr (Index == 19) return mv2::listing_program<19>(reader, context, u.write_pos, in);
            else if constexpr (Index == 20) return mv2::listing_program<20>(reader, context, u.write_pos, in);
            else if constexpr (Index == 23) return mv2::listing_program<23>(reader, context, u.write_pos, in);
            else if constexpr (Index == 24) return mv2::listing_program<24>(reader, context, u.write_pos, in);
            else if constexpr (Index == 25) return mv2::listing_program<25>(reader, context, u.write_pos, in);
            else if constexpr (Index == 26) return mv2::listing_program<26>(reader, context, u.write_pos, in);
            else if constexpr (Index == 27) { mv2_int16_program_27(in, &out, program); return out; }
            else if constexpr (Index == 2) { mv2_int16_program_2(in, &out, program); return out; }
            else if constexpr (Index == 3) { mv2_int16_program_3(in, &out, program); return out; }
            else if constexpr (Index == 12) { mv2_int16_program_12(in, &out, program); return out; }
            else if constexpr (Index == 13) { mv2_int16_program_13(in, &out, program); return out; }
            else if constexpr (Index == 21) { mv2_int16_program_21(in, &out, program); return out; }
            else if constexpr (Index == 22) { mv2_int16_program_22(in, &out, program); return out; }
            else if constexpr (Index == 28) return mv2::listing_program<28>(reader, context, u.write_pos, in);
            else if constexpr (Index == 29) return mv2::listing_program<29>(reader, context, u.write_pos, in);
            else if constexpr (Index == 30) return mv2::listing_program<30>(reader, context, u.write_pos, in);
            else if constexpr (Index == 31) return mv2::listing_program<31>(reader, context, u.write_pos, in);
            else if constexpr (Index == 32) { mv2_int16_program_32(in, &out, program); return out; }
            else if constexpr (Index == 33) return mv2::listing_program<33>(reader, context, u.write_pos, in);
            else if constexpr (Index == 34) return mv2::listing_program<34>(reader, context, u.write_pos, in);
            else if constexpr (Index == 35) { mv2_int16_program_35(in, &out, program); return out; }
            else if constexpr (Index == 36) { mv2_int16_program_36(in, &out, program); return out; }
            else if constexpr (Index == 37) { mv2_int16_program_37(in, &out, program); return out; }
            else if constexpr (Index == 38) { mv2_int16_program_38(in, &out, program); return out; }
            else if constexpr (Index == 39) { mv2_int16_program_39(in, &out, program); return out; }
            else if constexpr (Index == 40) { mv2_int16_program_40(in, &out, program); return out; }
            else if constexpr (Index == 41) { mv2_int16_program_41(in, &out, program); return out; }
            else if constexpr (Index == 42) { mv2_int16_program_42(in, &out, program); return out; }
            else if constexpr (Index == 43) { mv2_int16_program_43(in, &out, program); return out; }
            else if constexpr (Index == 44) { mv2_int16_program_44(in, &out, program); return out; }
            else if constexpr (Index == 45) return mv2::listing_program<45>(reader, context, u.write_pos, in);
            else if constexpr (Index == 46) { mv2_int16_program_46(in, &out, program); return out; }
            else if constexpr (Index == 47) { mv2_int16_program_47(in, &out, program); return out; }
            else if constexpr (Index == 48) { mv2_int16_program_48(in, &out, program); return out; }
            else if constexpr (Index == 49) return mv2::listing_program<49>(reader, context, u.write_pos, in);
            else if constexpr (Index == 50 || Index == 52 || Index == 54 || Index == 56 || Index == 58)
                return mv2::int16_flange_chorus<true>(u, context, in);
            else if constexpr (Index == 51 || Index == 53 || Index == 55 || Index == 57 || Index == 59 ||
                               Index == 60 || Index == 61 || Index == 62 || Index == 63 || Index == 64 ||
                               Index == 65 || Index == 66 || Index == 67 || Index == 68 || Index == 69)
                return mv2::int16_flange_chorus<false>(u, context, in);
            else if constexpr (Index == 70) return mv2::listing_program<70>(reader, context, u.write_pos, in);
            else if constexpr (Index == 71) return mv2::listing_program<71>(reader, context, u.write_pos, in);
            else if constexpr (Index == 72) return mv2::listing_program<72>(reader, context, u.write_pos, in);
            else if constexpr (Index == 73) return mv2::listing_program<73>(reader, context, u.write_pos, in);
            else if constexpr (Index == 74) return mv2::listing_program<74>(reader, context, u.write_pos, in);
            else if constexpr (Index == 75) return mv2::listing_program<75>(reader, context, u.write_pos, in);
            else if constexpr (Index == 76) return mv2::listing_program<76>(reader, context, u.write_pos, in);
            else if constexpr (Index == 77) return mv2::listing_program<77>(reader, context, u.write_pos, in);
            else if constexpr (Index == 78) return mv2::listing_program<78>(reader, context, u.write_pos, in);
            else if constexpr (Index == 79) return mv2::listing_program<79>(reader, context, u.write_pos, in);
            else if constexpr (Index == 80) return mv2::listing_program<80>(reader, context, u.write_pos, in);
            else if constexpr (Index == 81) return mv2::listing_program<81>(reader, context, u.write_pos, in);
            else if constexpr (Index == 82) return mv2::listing_program<82>(reader, context, u.write_pos, in);
            else if constexpr (Index == 83) return mv2::listing_program<83>(reader, context, u.write_pos, in);
            else if constexpr (Index == 84) return mv2::listing_program<84>(reader, context, u.write_pos, in);
            else if constexpr (Index == 85) return mv2::listing_program<85>(reader, context, u.write_pos, in);
            else if constexpr (Index == 86) return mv2::listing_program<86>(reader, context, u.write_pos, in);
            else if constexpr (Index == 87) return mv2::listing_program<87>(reader, context, u.write_pos, in);
            else if constexpr (Index == 88) return mv2::listing_program<88>(reader, context, u.write_pos, in);
            else if constexpr (Index == 89) return mv2::listing_program<89>(reader, context, u.write_pos, in);
            else if constexpr (Index == 90) return mv2::listing_program<90>(reader, context, u.write_pos, in);
            else if constexpr (Index == 91) return mv2::listing_program<91>(reader, context, u.write_pos, in);
            else if constexpr (Index == 92) { mv2_int16_program_92(in, &out, program); return out; }
            else if constexpr (Index == 93) { mv2_int16_program_93(in, &out, program); return out; }
            else if constexpr (Index == 94) return mv2::listing_program<94>(reader, context, u.write_pos, in);
            else if constexpr (Index == 95) return mv2::listing_program<95>(reader, context, u.write_pos, in);
            else if constexpr (Index == 96) return mv2::listing_program<96>(reader, context, u.write_pos, in);
            else if constexpr (Index == 97) return mv2::listing_program<97>(reader, context, u.write_pos, in);
            else if constexpr (Index == 98) return mv2::listing_program<98>(reader, context, u.write_pos, in);
            else if constexpr (Index == 99) return mv2::listing_program<99>(reader, context, u.write_pos, in);
            else
                return future_choice<sample>();
        }
    }
};

} // namespace qelm::sarvek
