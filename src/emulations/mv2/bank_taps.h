#pragma once

// A bank of MV2 taps on 16-bit memory: modulated reads of one line, each divided by its own divisor
// (truncating toward zero) and summed with its sign. The reverse, regenerating and multitap programs
// keep their banks as constant tables in reading order; `bank_sum` unrolls a table at build time into one
// read per row, in row order, since that order assigns the allpass slots (in the allpass kinds each read
// takes the next one).

#include "emulations/program_inline.h"
#include "emulations/program_notation.h"
#include "emulations/program_step.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qelm::sarvek::mv2 {

// One row: length factor N, LFO output, and the gain 1 / |divisor| with the sign of `divisor` (+8 is
// +1/8, -128 is -1/128). `instance` marks a tap read through the unit's shared tap instance rather than in
// place; both read alike.
struct bank_tap {
    std::uint16_t n;
    lfo_choice lfo;
    std::int16_t divisor;
    bool instance = false;
};

// A line's base as the reads take it: the programs' signed offsets reduced to 0 to 32767.
[[nodiscard]] constexpr std::int32_t tap_base(std::int32_t offset) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) & delay_mask);
}

namespace detail {

template <bank_tap Row, std::int32_t Base, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline std::int32_t bank_term(Step const& s) noexcept
{
    static_assert(Row.divisor != 0);
    constexpr std::int32_t divisor = Row.divisor < 0 ? -Row.divisor : Row.divisor;
    std::int32_t const v = s.template modulated<tap_of(Row.n, tap_base(Base), Row.lfo, Row.instance)>() / divisor;
    if constexpr (Row.divisor < 0)
        return -v;
    else
        return v;
}

template <auto const& Bank, std::int32_t Base, class Step, std::size_t... J>
[[nodiscard, QELM_PROGRAM_INLINE]] inline std::int32_t bank_sum(Step const& s, std::index_sequence<J...>) noexcept
{
    std::int32_t sum = 0;
    ((sum += bank_term<Bank[J], Base>(s)), ...); // left to right: the reads take their slots in row order
    return sum;
}

} // namespace detail

// The sum of the terms of `Bank` (an array of `bank_tap`) on the line written at `Base`. Each term is
// truncated by itself, so the sum is exact whatever its grouping. No sum of these banks leaves 32 bits: a
// cubic read overshoots 16 bits by a little, and the divisors keep each term near 16 bits.
template <auto const& Bank, std::int32_t Base, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline std::int32_t bank_sum(Step const& s) noexcept
{
    return detail::bank_sum<Bank, Base>(s, std::make_index_sequence<Bank.size()>{});
}

} // namespace qelm::sarvek::mv2
