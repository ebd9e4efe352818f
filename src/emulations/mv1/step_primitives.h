#pragma once

// How an MV1 program that the runners call out of line is written and called, and the steps every such
// program is built from.
//
// Calling form. A step function runs its program on one device sample:
//
//     template <class Context>
//     void mv1_int16_program_60(std::int32_t input, output_pair<std::int32_t>* out,
//                               Context const& context) noexcept;
//
// - `input`: the runner's quantised sample; on the integer engine not yet limited to 16 bits (the input
//   step limits it where it stores it).
// - `out`: the left and the right output, neither limited nor scaled (the runner's block end does both).
// - `context`: a `program_context`, the pair {unit, run context} with the block's tap reader. The run
//   context is the device sample's depth, size, memory and allpass slot counter (0 on entry); the reader
//   carries the interpolation kind, the allpass state and the LFO outputs. The plug-in passes
//   `mv1_program_context<Word>`; a test may pass a stand-in for the unit (anything with `write_pos`), a
//   reader with a trace and a run context that records stores and tap-instance reads.
// The float forms are `mv1_float_program_N(float, output_pair<float>*, context)`. A step function stores
// its input at M[0] itself and never moves `write_pos`: the runner advances it after the call.
//
// Where it goes: the body as a template in a header of mv1/ (a test instantiates it with a trace of its
// own), the plug-in's form instantiated in one source file beside it and declared `extern template` in
// the header, so the runner calls it out of line. The runner's dispatch calls program N for case N - 1:
//
//     mv1_int16_program_60(in, &out, mv1_program_context<std::int16_t>{unit, context, reader});
//
// Steps. A program is straight-line code: one `program_step` for the device sample and its calls in the
// order of the program's step table. The input write comes first; a fixed tap reads M[B - L(N)]; a
// modulated tap is one read of the unit's modulated tap read and, in the allpass kinds, takes the next
// allpass slot (a tap read twice is two reads with two slots); a write stores M[B], limited to 16 bits on
// the integer engine while the value itself goes on unlimited. Gains are `gain<Sign, Divisor>`: on 16
// bits one truncating division of the single value with the sign after it (so the terms of a sum truncate
// each on its own and their order does not matter), on floats the product with the exact constant.

#include "emulations/program_notation.h"
#include "emulations/runner_frame.h"

#include <cstdint>
#include <type_traits>

namespace qelm::sarvek {

// What a unit hands an out-of-line program besides its input and output pair.
template <class Unit, class Reader, class Run>
struct program_context {
    Unit& unit;     // read: `write_pos`
    Run& run;       // `mod_depth`, `size`, `memory`, `allpass_slot`
    Reader& reader; // the block's tap reader
};

template <class Word, class Trace = no_tap_trace, class Run = run_context<Word>>
using mv1_program_context = program_context<mv1_unit, tap_reader<Word, Trace>, Run>;

// One device sample of a program: its memory as the program's offsets address it, and its reads.
template <class Context>
class program_step {
    using run_type = std::remove_reference_t<decltype(std::declval<Context const&>().run)>;

public:
    using memory_type = program_memory<run_type>;
    using value = typename memory_type::value;

    explicit program_step(Context const& context) noexcept
        : memory_(context.run, context.unit.write_pos), reader_(context.reader)
    {
    }

    // M[0] <- x, the first step of every program.
    void input(value x) const noexcept { memory_.store(0, x); }

    // T(B, N): the fixed tap M[B - L(N)].
    [[nodiscard]] value fixed(std::int32_t base, std::uint32_t n) const noexcept { return memory_.behind(base, n); }

    // M[B].
    [[nodiscard]] value word(std::int32_t base) const noexcept { return memory_[base]; }

    // V(B, N, k): one modulated read; `program_tap` says whether through one of the unit's tap instances.
    template <program_tap T>
    [[nodiscard, gnu::always_inline]] value modulated() const noexcept
    {
        return read<T>(memory_, reader_);
    }

    // M[B] <- v.
    void write(std::int32_t base, value v) const noexcept { memory_.store(base, v); }

private:
    memory_type memory_;
    std::remove_reference_t<decltype(std::declval<Context const&>().reader)>& reader_;
};

// g v for g = Sign / Divisor: on 16 bits v / Divisor truncated toward zero, then the sign.
template <int Sign, int Divisor>
[[nodiscard]] constexpr std::int32_t gain(std::int32_t v) noexcept
{
    static_assert(Sign == 1 || Sign == -1);
    return Sign * div<Divisor>(v);
}
template <int Sign, int Divisor>
[[nodiscard]] constexpr float gain(float v) noexcept
{
    static_assert(Sign == 1 || Sign == -1);
    static_assert((Divisor & (Divisor - 1)) == 0, "an exact constant: a power of two");
    return v * (static_cast<float>(Sign) / static_cast<float>(Divisor));
}

} // namespace qelm::sarvek
