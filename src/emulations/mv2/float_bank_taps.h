#pragma once

// A bank of MV2 taps on float memory: the same constant tables as the 16-bit banks (bank_taps.h), read in
// table order through the same modulated read, but summed the float way: the taps of a group (a run of
// rows of one gain) are added first, left to right, and the group sum is scaled once by the group's gain.
// A row's divisor gives that gain exactly (-16 is -0.0625), so both engines read one table.
//
// How the scaled groups combine differs from program to program; `group_sums` hands them over unscaled,
// and a program adds them in its own order, so that its output stays the same from block to block and
// from build to build. `scaled_in_order` is the common left-to-right form ((G1 g1 + G2 g2) + G3 g3) ...

#include "emulations/mv2/bank_taps.h"
#include "emulations/program_inline.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qelm::sarvek::mv2 {

namespace detail {

template <auto const& Bank>
[[nodiscard]] constexpr std::size_t group_count() noexcept
{
    std::size_t groups = 0;
    for (std::size_t i = 0; i < Bank.size(); ++i)
        groups += i == 0 || Bank[i].divisor != Bank[i - 1].divisor;
    return groups;
}

template <auto const& Bank>
[[nodiscard]] constexpr std::size_t group_of(std::size_t row) noexcept
{
    std::size_t group = 0;
    for (std::size_t i = 1; i <= row; ++i)
        group += Bank[i].divisor != Bank[i - 1].divisor;
    return group;
}

template <auto const& Bank, std::int32_t Base, class Step, std::size_t... J>
[[nodiscard, QELM_PROGRAM_INLINE]] inline std::array<float, group_count<Bank>()>
group_sums(Step const& s, std::index_sequence<J...>) noexcept
{
    std::array<float, group_count<Bank>()> sums{};
    // Left to right, one read per row: the rows take their allpass slots in table order.
    ((sums[group_of<Bank>(J)] += s.template modulated<tap_of(Bank[J].n, tap_base(Base), Bank[J].lfo,
                                                              Bank[J].instance)>()),
     ...);
    return sums;
}

} // namespace detail

template <auto const& Bank>
inline constexpr std::size_t bank_groups = detail::group_count<Bank>();

// The gain of each group of `Bank`, 1 / divisor with its sign: a power of two, exact in float.
template <auto const& Bank>
inline constexpr std::array<float, bank_groups<Bank>> group_gains = [] {
    std::array<float, bank_groups<Bank>> gains{};
    for (std::size_t i = 0; i < Bank.size(); ++i)
        gains[detail::group_of<Bank>(i)] = 1.0f / static_cast<float>(Bank[i].divisor);
    return gains;
}();

// The unscaled sum of each group of `Bank` on the line written at `Base`.
template <auto const& Bank, std::int32_t Base, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline std::array<float, bank_groups<Bank>> group_sums(Step const& s) noexcept
{
    return detail::group_sums<Bank, Base>(s, std::make_index_sequence<Bank.size()>{});
}

// The place of the row of length factor `N` in `Bank`; a factor that is not there does not compile.
template <auto const& Bank, std::uint32_t N>
inline constexpr std::size_t row_of = [] {
    std::size_t found = Bank.size();
    for (std::size_t i = 0; i < Bank.size(); ++i)
        if (Bank[i].n == N) {
            if (found != Bank.size())
                throw "two rows of one length factor";
            found = i;
        }
    if (found == Bank.size())
        throw "no row of this length factor";
    return found;
}();

// Each row of `Bank` read once, unscaled, for a program that sums its taps in a grouping of its own and
// names them by their length factors: `tap<12278>(reads)`.
template <auto const& Bank>
struct bank_reads {
    std::array<float, Bank.size()> values;
};

template <std::uint32_t N, auto const& Bank>
[[nodiscard, QELM_PROGRAM_INLINE]] inline float tap(bank_reads<Bank> const& reads) noexcept
{
    return reads.values[row_of<Bank, N>];
}

template <auto const& Bank, std::int32_t Base, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline bank_reads<Bank> read_rows(Step const& s) noexcept
{
    return [&]<std::size_t... J>(std::index_sequence<J...>) {
        // A braced list evaluates left to right: the rows take their allpass slots in table order.
        return bank_reads<Bank>{{s.template modulated<tap_of(Bank[J].n, tap_base(Base), Bank[J].lfo,
                                                               Bank[J].instance)>()...}};
    }(std::make_index_sequence<Bank.size()>{});
}

// ((G1 g1 + G2 g2) + G3 g3) + ...: the groups scaled and added in table order.
template <auto const& Bank, std::int32_t Base, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline float scaled_in_order(Step const& s) noexcept
{
    auto const g = group_sums<Bank, Base>(s);
    float sum = g[0] * group_gains<Bank>[0];
    for (std::size_t j = 1; j < g.size(); ++j)
        sum += g[j] * group_gains<Bank>[j];
    return sum;
}

} // namespace qelm::sarvek::mv2
