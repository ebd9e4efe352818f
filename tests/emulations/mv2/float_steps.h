#pragma once

// MV2's hand-written float programs written out again, step by step, for the tests that hold the
// plug-in's bodies to them (reference_run.h runs the two side by side). One device sample at a time on
// the float memory and allpass words the frame hands the reference:
//
//     mv2_float_steps::sample const s{reader, context, u.write_pos};
//     s.store(0, in);                                   // mem[0] <- in
//     float const p = s.D(-6, 38);                      // mem[-6 - len(38)]
//     float const q = s.M(-142, 168, k0);               // one modulated read, the next allpass slot
//     float const g = s.sum(0, rows);                   // ((r1 + r2) + r3) + ..., read in row order
//
// Every value is a single-precision float formed as the step groups it; nothing is limited. A read
// names its LFO output as the programs do: outputs 0 and 2 plain (k0, k2), 1 and 3 inverted (not1, not3).
// `expect_steps(program, runs, steps)` runs `steps(s, u, in)` in the program's place over noise, at full
// depth and rate, and expects the plug-in's outputs and memory to the bit; `expect_each(programs, runs,
// steps)` runs a family's `steps(program, s, in)` so for each of its programs.

#include "emulations/modulated_tap_read.h"
#include "emulations/program_notation.h"
#include "emulations/reference_run.h"
#include "emulations/transcribed_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <vector>

namespace mv2_float_steps {

using transcribed::lfo;
inline constexpr lfo k0{0, false}, k2{2, false}, not1{1, true}, not3{3, true};

// One modulated read of a bank: length factor and LFO output, on the line its step names.
struct row {
    std::uint32_t n;
    lfo k;
};

// A read named in a program's table of reads: D(x, N), or M(x, N, k) when `modulated`.
struct read_of {
    std::int32_t x;
    std::uint32_t n;
    lfo k;
    bool modulated;
};
[[nodiscard]] constexpr read_of D(std::int32_t x, std::uint32_t n) noexcept
{
    return {x, n, k0, false};
}
[[nodiscard]] constexpr read_of M(std::int32_t x, std::uint32_t n, lfo k) noexcept
{
    return {x, n, k, true};
}

template <class Reader, class Context>
class sample {
public:
    sample(Reader& reader, Context& context, std::uint32_t write_pos) noexcept
        : reader_(reader), context_(context), write_pos_(write_pos)
    {
    }

    // mem[x]: the word at write_pos + x, as the steps before have left it.
    [[nodiscard]] float mem(std::int32_t x) const noexcept
    {
        return context_.memory[qelm::sarvek::word_index(write_pos_, x)];
    }

    void store(std::int32_t x, float v) const noexcept { context_.memory[qelm::sarvek::word_index(write_pos_, x)] = v; }

    // D(x, N) = mem[x - len(N)].
    [[nodiscard]] float D(std::int32_t x, std::uint32_t n) const noexcept
    {
        return mem(x - static_cast<std::int32_t>(qelm::sarvek::line_length(context_.size, n)));
    }

    // M(x, N, k): the unit's modulated read in the block's kind; in the allpass kind it takes the next slot.
    [[nodiscard]] float M(std::int32_t x, std::uint32_t n, lfo k) const noexcept
    {
        return qelm::sarvek::read_tap(reader_, context_, qelm::sarvek::tap{n, x, k.k, k.inverted});
    }

    [[nodiscard]] float operator()(read_of r) const noexcept { return r.modulated ? M(r.x, r.n, r.k) : D(r.x, r.n); }

    // The rows read in their order on the line at x, each value kept.
    [[nodiscard]] std::vector<float> read(std::int32_t x, std::span<row const> rows) const
    {
        std::vector<float> values;
        values.reserve(rows.size());
        for (row const& r : rows)
            values.push_back(M(x, r.n, r.k));
        return values;
    }

    // The rows read in their order and summed strictly from the left.
    [[nodiscard]] float sum(std::int32_t x, std::span<row const> rows) const noexcept
    {
        float total = M(x, rows[0].n, rows[0].k);
        for (std::size_t i = 1; i < rows.size(); ++i)
            total = total + M(x, rows[i].n, rows[i].k);
        return total;
    }

    // Groups of rows read one after the other, in their order: each group's sum from the left, unscaled.
    [[nodiscard]] std::vector<float> sums(std::int32_t x, std::vector<std::vector<row>> const& groups) const
    {
        std::vector<float> out;
        out.reserve(groups.size());
        for (auto const& g : groups)
            out.push_back(sum(x, g));
        return out;
    }

    // The size of this device sample, 16.16 (32768 at 100 %).
    [[nodiscard]] std::uint64_t size() const noexcept { return context_.size; }

private:
    Reader& reader_;
    Context& context_;
    std::uint32_t write_pos_;
};

// The values of a run of reads summed strictly from the left: ((v[from] + v[from + 1]) + ...) + v[to].
[[nodiscard]] inline float sum_of(std::vector<float> const& v, std::size_t from, std::size_t to) noexcept
{
    float total = v[from];
    for (std::size_t i = from + 1; i <= to; ++i)
        total = total + v[i];
    return total;
}

// `steps(s, u, in)` as the frame's reference on its float memory.
template <class Steps>
auto reference_of(Steps steps)
{
    return reference_run::floats_only([steps](auto& u, auto& reader, auto& context, float in) {
        sample const s{reader, context, u.write_pos};
        return steps(s, u, in);
    });
}

// `steps(s, u, in)` in the program's place beside the plug-in's runner, on the frame's float memory:
// reference_run::compare for an MV2 program on the float engine.
template <class Steps>
reference_run::outcome compare(reference_run::setting const& setting, std::vector<float> const& inputs, Steps steps)
{
    return reference_run::compare<qelm::sarvek::device::mv2>(setting, inputs, reference_of(steps));
}

// Noise of `frames` device samples through a program at one size.
struct sized_run {
    float size;
    std::size_t frames;
};

// Each run from cleared memories, and both ends of the size range from filled ones, in the two kinds
// whose reads the steps fix: "Allp/Mod1", whose allpass slots follow the order of the reads, and
// "Spline/Mod1", whose reads are fractional. Outputs bit for bit, memory word for word.
template <class Steps>
void expect_steps(int program, std::span<sized_run const> runs, Steps steps)
{
    using qelm::sarvek::device;
    for (sized_run const& run : runs)
        reference_run::expect_program_agrees<device::mv2>(program, reference_of(steps), {run.size}, run.frames, {8},
                                                          {0, 8});
    reference_run::expect_program_agrees_at_range_ends<device::mv2>(program, reference_of(steps), {8}, {0, 8});
}

// Each of a family's programs through `steps(program, s, in)`, as `expect_steps` runs one.
template <class Steps>
void expect_each(std::initializer_list<int> programs, std::span<sized_run const> runs, Steps steps)
{
    for (int program : programs)
        expect_steps(program, runs, [program, &steps](auto const& s, auto const&, float in) { return steps(program, s, in); });
}

// The row of `program` in a table of programs (each row naming its `program`).
template <class Rows>
[[nodiscard]] auto const& of_program(Rows const& rows, int program)
{
    auto const found = std::ranges::find_if(rows, [program](auto const& r) { return r.program == program; });
    if (found == std::ranges::end(rows))
        throw std::out_of_range("no such program in the table");
    return *found;
}

} // namespace mv2_float_steps
