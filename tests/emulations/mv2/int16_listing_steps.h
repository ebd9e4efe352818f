#pragma once

// MV2's 16-bit listing programs written out again, row by row, for the tests that hold the plug-in's
// generated bodies to them: the steps of transcribed_steps.h, read with the listings' own names and
// order of arguments, on the 16-bit memory and allpass words the frame hands the reference:
//
//     m.W(0, in);                                          // W(0) <- in, limited to 16 bits
//     std::int32_t const s1 = m.T(29770, 722, k2);         // T(29770, 722, 2): the next allpass slot
//     std::int32_t const s7 = m.R(7214, 2) / 2 + m.R(0, 2) / 2;
//     m.W(29770, (-s23) * 3 / 4 + s24 * 3 / 2 + s35 / 2);
//
// Every value is a 32-bit integer and every quotient C++'s own, truncated toward zero where the row
// writes it (x * p / q once, a / 2 + b / 2 twice); only W and sat() limit. A row holds at most one T, so
// C++'s free order of evaluating a row's operands cannot move an allpass slot.
//
// `expect_listing(program, steps)` runs `steps(m, in)` in the program's place over noise in "16bit A/D",
// at full depth and rate, in the allpass kind (slots in the order of the reads) and the spline kind
// (fractional reads), from cleared memories at the sizes of `runs` and from filled ones at both ends of
// the size range (where every read meets a line's noise from the first frame), and expects the outputs
// bit for bit and the memory word for word.

#include "emulations/mv2/float_steps.h"
#include "emulations/transcribed_steps.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <type_traits>

namespace mv2_int16_steps {

using mv2_float_steps::k0;
using mv2_float_steps::k2;
using mv2_float_steps::not1;
using mv2_float_steps::not3;
using transcribed::lfo;
using outputs = qelm::sarvek::output_pair<std::int32_t>;

// One device sample of a listing on the 16-bit memory.
template <class Steps>
struct listing {
    Steps const& s;

    // R(B, N) = M[B - L(N)]; R(B) = M[B].
    [[nodiscard]] std::int32_t R(std::int32_t b, std::uint32_t n) const { return s.M(b, n); }
    [[nodiscard]] std::int32_t R(std::int32_t b) const { return s.W(b); }
    // T(B, N, k): the unit's modulated read.
    [[nodiscard]] std::int32_t T(std::int32_t b, std::uint32_t n, lfo k) const { return s.T(n, b, k); }
    // W(B) <- x.
    void W(std::int32_t b, std::int32_t x) const { s.store(b, x); }
    [[nodiscard]] static std::int32_t sat(std::int32_t x) { return std::decay_t<Steps>::sat(x); }
};

using mv2_float_steps::sized_run;

// The runs from cleared memories, long enough for every reverb to answer at 100 %; a program whose first
// answer comes later than that at 100 % runs from cleared memories at 25 % alone. The filled runs at both
// ends of the size range meet every line's noise from the first frame.
inline constexpr std::array<sized_run, 2> reverb_runs{{{25.0f, 3072}, {100.0f, 3072}}};
inline constexpr std::array<sized_run, 1> long_delay_runs{{{25.0f, 4096}}};

// `steps(m, in)` in the program's place on the 16-bit engine; the float modes are not run.
template <class Steps>
void expect_listing(int program, Steps steps, std::span<sized_run const> runs = reverb_runs)
{
    auto const reference = [&steps](auto& u, auto& reader, auto& context, auto in) {
        if constexpr (std::is_floating_point_v<decltype(in)>) {
            return qelm::sarvek::output_pair<float>{};
        } else {
            auto const s = transcribed::steps_for(reader, context, u.write_pos, in);
            return steps(listing<decltype(s)>{s}, std::int32_t{in});
        }
    };
    for (sized_run const& run : runs)
        reference_run::expect_program_agrees<qelm::sarvek::device::mv2>(program, reference, {run.size}, run.frames,
                                                                        {2}, {0, 8});
    reference_run::expect_program_agrees_at_range_ends<qelm::sarvek::device::mv2>(program, reference, {2}, {0, 8});
}

// Each of a family's programs through `steps(program, m, in)`.
template <class Steps>
void expect_each(std::initializer_list<int> programs, Steps steps, std::span<sized_run const> runs = reverb_runs)
{
    for (int program : programs)
        expect_listing(
            program, [program, &steps](auto const& m, std::int32_t in) { return steps(program, m, in); }, runs);
}

} // namespace mv2_int16_steps
