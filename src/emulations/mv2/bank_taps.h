#pragma once

// A bank of MV2 taps on 16-bit memory: modulated reads of one line, each divided by its own divisor
// (truncating toward zero) and summed with its sign. The reverse, regenerating and multitap programs
// keep their banks as constant tables in reading order; `bank_sum` unrolls a table at build time into one
// read per row, in row order, since that order assigns the allpass slots.

#include "emulations/program_notation.h"
#include "emulations/program_step.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qelm::sarvek::mv2 {

// One row: length factor N, LFO output, and the gain 1 / |gain| with the sign of `gain` (+8 is +1/8, -128
// is -1/128). `instance` marks a tap read through the unit's shared tap instance rather than in place;
// both read alike.
struct bank_tap {
    std::uint16_t n;
    lfo_choice lfo;
    std::int16_t gain;
    bool instance = false;
};

namespace detail {

template <bank_tap Row, std::int32_t Base, class Step>
[[nodiscard, gnu::always_inline]] inline std::int32_t bank_term(Step const& s) noexcept
{
    static_assert(Row.gain != 0);
    constexpr std::int32_t divisor = Row.gain < 0 ? -Row.gain : Row.gain;
    std::int32_t const v = s.template modulated<tap_of(Row.n, Base, Row.lfo, Row.instance)>() / divisor;
    if constexpr (Row.gain < 0)
        return -v;
    else
        return v;
}

template <auto const& Bank, std::int32_t Base, class Step, std::size_t... J>
[[nodiscard, gnu::always_inline]] inline std::int32_t bank_sum(Step const& s, std::index_sequence<J...>) noexcept
{
    std::int32_t sum = 0;
    ((sum += bank_term<Bank[J], Base>(s)), ...); // left to right: the reads take their slots in row order
    return sum;
}

} // namespace detail

// The sum of the terms of `Bank` (an array of `bank_tap`) on the line written at `Base`. Each term is
// truncated by itself, so the sum is exact whatever its grouping.
template <auto const& Bank, std::int32_t Base, class Step>
[[nodiscard, gnu::always_inline]] inline std::int32_t bank_sum(Step const& s) noexcept
{
    return detail::bank_sum<Bank, Base>(s, std::make_index_sequence<Bank.size()>{});
}

} // namespace qelm::sarvek::mv2
