#pragma once

// What MV2's reverse programs 40 to 44 and 46 share on 16-bit memory: the bank of modulated taps whose
// terms grow with their delay, so that a sound swells toward its end. A bank is a constant table of rows
// (length factor, LFO output, signed divisor) on one line; one routine reads the rows in table order (in
// the allpass kinds each read takes the next slot) and adds each read divided by its own divisor,
// truncated toward zero, with the divisor's sign: a row of -16 adds -(r / 16).

#include "emulations/mv2/out_of_line_programs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qelm::sarvek::mv2 {

// The LFO outputs as the banks name them: 0 and 2 plain, 1 and 3 inverted.
inline constexpr lfo_choice lfo0{0, false}, lfo2{2, false}, inv1{1, true}, inv3{3, true};

struct bank_row {
    std::uint32_t n;
    lfo_choice lfo;
    std::int32_t divisor;      // the term is r / |divisor| with the divisor's sign
    bool shared_tap = false;   // read through the unit's tap instance of the same constants
};

// A line's base as the reads take it: the signed offsets of the networks in 0 to 32767.
[[nodiscard]] constexpr std::int32_t tap_base(std::int32_t offset) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) & delay_mask);
}

namespace detail {

template <auto const& Bank, std::int32_t Base, std::size_t J, class Step>
[[nodiscard, gnu::always_inline]] inline std::int32_t bank_term(Step const& s) noexcept
{
    constexpr bank_row row = Bank[J];
    constexpr program_tap t = tap_of(row.n, tap_base(Base), row.lfo, row.shared_tap);
    constexpr int sign = row.divisor < 0 ? -1 : 1;
    return gain<sign, sign * row.divisor>(s.template modulated<t>());
}

template <auto const& Bank, std::int32_t Base, class Step, std::size_t... J>
[[nodiscard, gnu::always_inline]] inline std::int32_t bank_sum(Step const& s, std::index_sequence<J...>) noexcept
{
    std::int32_t sum = 0;
    ((sum += bank_term<Bank, Base, J>(s)), ...); // left to right: the rows take their slots in table order
    return sum;
}

} // namespace detail

// The sum of the terms of `Bank` on the line written at `Base`. No sum of these banks leaves 32 bits: a
// cubic read overshoots 16 bits by a little, and the divisors keep each term near 16 bits.
template <auto const& Bank, std::int32_t Base, class Step>
[[nodiscard, gnu::always_inline]] inline std::int32_t bank_sum(Step const& s) noexcept
{
    return detail::bank_sum<Bank, Base>(s, std::make_index_sequence<Bank.size()>{});
}

} // namespace qelm::sarvek::mv2
