#pragma once

// A delay line of a TurboZerb engine: a ring of `length` words of W in the shell's arena, written once
// per engine block after every read of that block. W follows the engine's number mode: companded16 in
// "16-bit fixed" (samples are q27), packed_float16 in "16-bit float" and float in "32-bit float"
// (samples are floats). Every read of a block lies at least one block back, so a block is read whole
// before it is written; shorter delays are the engines' own frame-by-frame work.

#include "turbozerb/number_formats.h"

#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb {

struct no_residue {};

// The q27 interpolator's coefficient for a fraction f (q27, 0 to 2^27 - 1): (0.582 - f) / (f + 1.418)
// in Q29, the quotient of the integer division (truncated toward zero), the constants those decimals in
// q27. The division is made in double: both operands are exact there and the rounded quotient lies
// within 2^-24 of the true one, so truncating it overshoots by one at most, and only away from zero
// where the true quotient is just short of a whole number; the remainder's sign tells.
[[nodiscard]] inline std::int64_t interpolation_coefficient_q27(std::int64_t fraction) noexcept
{
    constexpr std::int64_t near_q27 = 78114718; // 0.582
    constexpr std::int64_t far_q27 = 190320738; // 1.418
    std::int64_t const n = (near_q27 - fraction) * (std::int64_t{1} << 29);
    std::int64_t const d = fraction + far_q27;
    auto q = static_cast<std::int64_t>(static_cast<double>(n) / static_cast<double>(d));
    std::int64_t const r = n - q * d;
    if (n >= 0 ? r < 0 : r > 0)
        q += n >= 0 ? -1 : 1;
    return q;
}

template <class W>
struct delay_line {
    using sample = sample_of<W>;

    W* memory = nullptr;
    std::uint32_t write_index = 0; // the slot of the next frame, which holds the oldest until then
    std::uint32_t length = 0;
    // The compander's error feedback, carried from frame to frame and block to block; 0 when the
    // engine is set up, and never cleared otherwise.
    [[no_unique_address]] std::conditional_t<std::is_same_v<W, companded16>, std::uint16_t, no_residue> residue{};

    // Takes `words` zeroed words from `front` and returns the next free word.
    W* carve(W* front, std::uint32_t words) noexcept;

    // Stores `count` frames (at most `length`) from the write index on, in at most two runs.
    void write(sample const* source, std::uint32_t count) noexcept;

    // Frame j at `delay` frames back (count to `length`); at `length` the words the write replaces next.
    void read(sample* destination, std::uint32_t count, std::uint32_t delay) const noexcept;

    // Frame j at delays[j] frames back from frame j's own place, as `count` reads of one frame each
    // interleaved with one-frame writes give when no delay reaches a frame of the same block: each delay
    // modulo `length` lies outside 1 to count - 1.
    void read_each(sample* destination, std::uint32_t count, std::uint32_t const* delays) const noexcept;

    // Frame j at the whole delay `delay` + `depth` x modulation[j], floored in q27 and truncated
    // toward zero in the float modes.
    void read_modulated(sample* destination, std::uint32_t count, std::uint16_t delay, std::int16_t depth,
        sample const* modulation) const noexcept;

    // Frame j at the fractional delay `delay` + `depth` x modulation[j], through a first-order allpass
    // interpolator whose last output `state` carries from call to call. The whole part of each delay
    // lies between count + 1 and `length`.
    void read_interpolated(sample* destination, std::uint32_t count, std::uint16_t delay, std::int16_t depth,
        sample& state, sample const* modulation) const noexcept;

    // `taps` interpolated reads of this line, tap t as read_interpolated(destinations[t], count,
    // delays[t], depths[t], states[t], modulations[t]) gives; in the float modes up to four run side by
    // side.
    void read_interpolated_taps(std::uint32_t taps, sample* const* destinations, std::uint32_t count,
        std::uint16_t const* delays, std::int16_t const* depths, sample* states,
        sample const* const* modulations) const noexcept;
};

extern template struct delay_line<companded16>;
extern template struct delay_line<packed_float16>;
extern template struct delay_line<float>;

} // namespace qelm::turbozerb
