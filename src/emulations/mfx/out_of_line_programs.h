#pragma once

// The six MFX programs both runners call out of line, once per device sample: "48. REVERB SHORT GATE",
// "51. REVERB MEDIUM PAN", "53. REVERB REVERSE", "54. REVERB REVERSE REGEN", "56. MULTITAP REVERB" and
// "57. MULTITAP REVERSE PAN", on 16-bit memory (`mfx_int16_program_N`) and on float memory
// (`mfx_float_program_N`). All twelve have one form:
//
//     template <class Context>
//     void mfx_int16_program_48(std::int32_t in, output_pair<std::int32_t>* out, Context const& context) noexcept;
//
// - `in`: the runner's quantised sample, on 16 bits not yet limited (the program limits it where it
//   stores it at M[0], its first step).
// - `out`: left and right, neither limited nor scaled; the program sets both.
// - `context`: a `program_context` {unit, run context, tap reader} (emulations/program_step.h); the plug-in
//   passes `mfx_program_context<Word>`, a test the same with a traced reader. The program reads
//   `write_pos` and never moves it.
//
// A program's body lives in the header of its family in mfx/ (a template, so that a traced test
// instantiates it too); out_of_line_programs.cpp instantiates the plug-in's forms, declared below, once.

#include "emulations/program_inline.h"
#include "emulations/program_step.h"
#include "emulations/runner_frame.h"

#include <cstdint>

namespace qelm::sarvek {

template <class Word, class Trace = no_tap_trace, class Run = run_context<Word>>
using mfx_program_context = program_context<mfx_unit, tap_reader<Word, Trace>, Run>;

template <class Context>
void mfx_int16_program_48(std::int32_t in, output_pair<std::int32_t>* out, Context const& context) noexcept;
template <class Context>
void mfx_int16_program_51(std::int32_t in, output_pair<std::int32_t>* out, Context const& context) noexcept;
template <class Context>
void mfx_int16_program_53(std::int32_t in, output_pair<std::int32_t>* out, Context const& context) noexcept;
template <class Context>
void mfx_int16_program_54(std::int32_t in, output_pair<std::int32_t>* out, Context const& context) noexcept;
template <class Context>
void mfx_int16_program_56(std::int32_t in, output_pair<std::int32_t>* out, Context const& context) noexcept;
template <class Context>
void mfx_int16_program_57(std::int32_t in, output_pair<std::int32_t>* out, Context const& context) noexcept;
template <class Context>
void mfx_float_program_48(float in, output_pair<float>* out, Context const& context) noexcept;
template <class Context>
void mfx_float_program_51(float in, output_pair<float>* out, Context const& context) noexcept;
template <class Context>
void mfx_float_program_53(float in, output_pair<float>* out, Context const& context) noexcept;
template <class Context>
void mfx_float_program_54(float in, output_pair<float>* out, Context const& context) noexcept;
template <class Context>
void mfx_float_program_56(float in, output_pair<float>* out, Context const& context) noexcept;
template <class Context>
void mfx_float_program_57(float in, output_pair<float>* out, Context const& context) noexcept;

namespace mfx {

// The out-of-line programs and the runner cases that call them (case = program - 1).
[[nodiscard]] constexpr bool is_out_of_line(int program) noexcept
{
    return program == 48 || program == 51 || program == 53 || program == 54 || program == 56 || program == 57;
}

// Out-of-line program `Program` on one device sample of the engine of `Sample`.
template <int Program, class Unit, class Reader, class Run, class Sample>
[[QELM_PROGRAM_INLINE]] inline output_pair<Sample> out_of_line_program(Unit& unit, Reader& reader, Run& run,
                                                                     Sample in) noexcept
{
    static_assert(is_out_of_line(Program));
    program_context<Unit, Reader, Run> const context{unit, run, reader};
    output_pair<Sample> out{};
    if constexpr (std::is_floating_point_v<Sample>) {
        if constexpr (Program == 48)
            mfx_float_program_48(in, &out, context);
        else if constexpr (Program == 51)
            mfx_float_program_51(in, &out, context);
        else if constexpr (Program == 53)
            mfx_float_program_53(in, &out, context);
        else if constexpr (Program == 54)
            mfx_float_program_54(in, &out, context);
        else if constexpr (Program == 56)
            mfx_float_program_56(in, &out, context);
        else
            mfx_float_program_57(in, &out, context);
    } else {
        if constexpr (Program == 48)
            mfx_int16_program_48(in, &out, context);
        else if constexpr (Program == 51)
            mfx_int16_program_51(in, &out, context);
        else if constexpr (Program == 53)
            mfx_int16_program_53(in, &out, context);
        else if constexpr (Program == 54)
            mfx_int16_program_54(in, &out, context);
        else if constexpr (Program == 56)
            mfx_int16_program_56(in, &out, context);
        else
            mfx_int16_program_57(in, &out, context);
    }
    return out;
}

} // namespace mfx

// The plug-in's forms, instantiated once in out_of_line_programs.cpp.
extern template void mfx_int16_program_48(std::int32_t, output_pair<std::int32_t>*,
                                          mfx_program_context<std::int16_t> const&) noexcept;
extern template void mfx_int16_program_51(std::int32_t, output_pair<std::int32_t>*,
                                          mfx_program_context<std::int16_t> const&) noexcept;
extern template void mfx_int16_program_53(std::int32_t, output_pair<std::int32_t>*,
                                          mfx_program_context<std::int16_t> const&) noexcept;
extern template void mfx_int16_program_54(std::int32_t, output_pair<std::int32_t>*,
                                          mfx_program_context<std::int16_t> const&) noexcept;
extern template void mfx_int16_program_56(std::int32_t, output_pair<std::int32_t>*,
                                          mfx_program_context<std::int16_t> const&) noexcept;
extern template void mfx_int16_program_57(std::int32_t, output_pair<std::int32_t>*,
                                          mfx_program_context<std::int16_t> const&) noexcept;
extern template void mfx_float_program_48(float, output_pair<float>*, mfx_program_context<float> const&) noexcept;
extern template void mfx_float_program_51(float, output_pair<float>*, mfx_program_context<float> const&) noexcept;
extern template void mfx_float_program_53(float, output_pair<float>*, mfx_program_context<float> const&) noexcept;
extern template void mfx_float_program_54(float, output_pair<float>*, mfx_program_context<float> const&) noexcept;
extern template void mfx_float_program_56(float, output_pair<float>*, mfx_program_context<float> const&) noexcept;
extern template void mfx_float_program_57(float, output_pair<float>*, mfx_program_context<float> const&) noexcept;

} // namespace qelm::sarvek
