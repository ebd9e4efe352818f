#pragma once

// One device sample of a unit's program as its code sees it: the unit (for `write_pos`), the run context
// (depth, size, memory, allpass slot counter) and the block's tap reader, and the steps a program is
// written in: the input store, fixed taps, words, modulated taps and stores. MV1's out-of-line programs
// (emulations/mv1/step_primitives.h) and every MFX program (emulations/mfx/) are written in it.

#include "emulations/program_inline.h"
#include "emulations/program_notation.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace qelm::sarvek {

// What a unit hands a program besides its input and output pair.
template <class Unit, class Reader, class Run>
struct program_context {
    Unit& unit;     // read: `write_pos`
    Run& run;       // `mod_depth`, `size`, `memory`, `allpass_slot`
    Reader& reader; // the block's tap reader
};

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
    [[nodiscard, QELM_PROGRAM_INLINE]] value modulated() const noexcept
    {
        return read<T>(memory_, reader_);
    }

    // The same read with the tap's four constants as arguments: written with literal constants at its
    // call site, the forced inlining folds them there, and a program's hundred reads cost no function of
    // their own each.
    [[nodiscard, QELM_PROGRAM_INLINE]] value modulated(tap t) const noexcept
    {
        return read_tap(reader_, memory_.context(), t);
    }

    // M[B] <- v.
    void write(std::int32_t base, value v) const noexcept { memory_.store(base, v); }

    // L(N) at this device sample's size.
    [[nodiscard]] std::uint32_t length(std::uint32_t n) const noexcept { return memory_.length(n); }

private:
    memory_type memory_;
    std::remove_reference_t<decltype(std::declval<Context const&>().reader)>& reader_;
};

} // namespace qelm::sarvek
