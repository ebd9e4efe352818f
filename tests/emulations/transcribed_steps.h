#pragma once

// The notation a unit's program steps are written in, for transcriptions of those steps in the tests:
// M[o] the word at the write position plus o, M(B, N) the fixed read L(N) words behind B, T(N, B, k) the
// modulated read (through the unit's reader, so that it takes its allpass slot in the order the steps
// evaluate it), stores clamped to 16 bits on the integer engine, and p x / q one truncation of the
// product there and the product with 1/q on floats. A transcription runs in the program's place beside
// the unit's runner (reference_run.h):
//
//     auto s = transcribed::steps_for(reader, context, u.write_pos, in);
//     s.store(0, s.input(in));
//     auto const a = s.T(246, -4124, 3, true);
//     s.store(-6534, s.scaled(1, a, 4) - s.scaled(1, s.M(-6534, 2), 2));

#include "emulations/reference_run.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace transcribed {

// An LFO output a modulated read names: output k, inverted or not.
struct lfo {
    std::uint8_t k;
    bool inverted;
};

template <class Reader, class Context, class Sample>
struct steps {
    using sample = Sample;
    static constexpr bool floats = std::is_floating_point_v<Sample>;

    Reader& reader;
    Context& context;
    std::uint32_t wp;

    auto& at(std::int32_t o) const { return context.memory[qelm::sarvek::word_index(wp, o)]; }
    std::int32_t L(std::uint32_t n) const { return static_cast<std::int32_t>(qelm::sarvek::line_length(context.size, n)); }
    // M[o], as the memory holds it now.
    sample W(std::int32_t o) const { return at(o); }
    // M[B - L(N)].
    sample M(std::int32_t b, std::uint32_t n) const { return at(b - L(n)); }
    sample T(std::uint32_t n, std::int32_t b, std::uint8_t k, bool inverted = false) const
    {
        return qelm::sarvek::read_tap(reader, context, qelm::sarvek::tap{n, b, k, inverted});
    }
    sample T(std::uint32_t n, std::int32_t b, lfo k) const { return T(n, b, k.k, k.inverted); }
    void store(std::int32_t o, sample v) const
    {
        if constexpr (floats)
            at(o) = v;
        else
            at(o) = static_cast<std::int16_t>(std::clamp<sample>(v, -32768, 32767));
    }
    // The 16-bit networks take their input limited; the float ones as it comes.
    static sample input(sample in)
    {
        if constexpr (floats)
            return in;
        else
            return std::clamp<sample>(in, -32768, 32767);
    }
    // p a / q where the step writes it: one truncation toward zero of the product, or on floats the product
    // with the reciprocal (q a power of two, so that (p a)(1/q) and a (p/q) round alike).
    static sample scaled(int p, sample a, int q)
    {
        if constexpr (floats)
            return static_cast<float>(p) * a * (1.0f / static_cast<float>(q));
        else
            return p * a / q;
    }
    static sample half(sample a) { return scaled(1, a, 2); }
    static sample quarter(sample a) { return scaled(1, a, 4); }
    static sample sat(sample v)
    {
        if constexpr (floats)
            return v;
        else
            return std::clamp<sample>(v, -32768, 32767);
    }
};

template <class Reader, class Context, class Sample>
steps<Reader, Context, Sample> steps_for(Reader& reader, Context& context, std::uint32_t wp, Sample)
{
    return {reader, context, wp};
}

// The unit's program at `index` of its list against `network(u, s, in)` (u the unit, for what its frame
// hands a program besides the memory, as MV2's program LFOs) over `frames` device samples of
// noise with every read modulated at full depth, for every mode, modtype and size given, and at both ends
// of the size range from filled memories: the outputs bit for bit and the memories word for word.
template <qelm::sarvek::device Unit, class Network>
void expect_word_for_word_at(int index, Network network, std::vector<float> const& sizes, std::size_t frames,
                             std::initializer_list<int> modes, std::initializer_list<int> modtypes)
{
    auto const reference = [&network](auto& u, auto& reader, auto& context, auto in) {
        return network(u, steps_for(reader, context, u.write_pos, in), in);
    };
    reference_run::expect_program_agrees<Unit>(index, reference, sizes, frames, modes, modtypes);
    reference_run::expect_program_agrees_at_range_ends<Unit>(index, reference, modes, modtypes);
}

// MV1's program 1 to 63 (index = program - 1).
template <class Network>
void expect_word_for_word(int program, Network network, std::vector<float> const& sizes, std::size_t frames = 4000,
                          std::initializer_list<int> modes = {2, 8}, std::initializer_list<int> modtypes = {0, 8})
{
    expect_word_for_word_at<qelm::sarvek::device::mv1>(
        program - 1, [&network](auto&, auto const& s, auto in) { return network(s, in); }, sizes, frames, modes, modtypes);
}

// Each row of an MV1 table of programs (each row naming its `program`) against `network(row, s, in)`.
template <class Rows, class Network>
void expect_each_word_for_word(Rows const& rows, Network network, std::vector<float> const& sizes,
                               std::size_t frames = 4000, std::initializer_list<int> modes = {2, 8},
                               std::initializer_list<int> modtypes = {0, 8})
{
    for (auto const& row : rows)
        expect_word_for_word(
            row.program, [&row, &network](auto const& s, auto in) { return network(row, s, in); }, sizes, frames, modes,
            modtypes);
}

} // namespace transcribed
