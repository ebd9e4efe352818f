#pragma once

// The gate tap list of MV1's gated programs "51. Gated 100 MS" to "59. Gated 600 MS": 91 modulated taps
// on the input line, each read once per device sample. A program with a gate of n taps reads entries 1 to
// n in list order, so a longer gate only adds entries at the end. Everything a gated program needs of its
// taps follows from n and this one table: each entry's tap, the LFO outputs of the network's three
// modulated stages, and the grouping of the float engine's gate sum.

#include "emulations/program_notation.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qelm::sarvek::mv1 {

// Length factors of entries 1 to 91, eight to a row: strictly rising and even, L(N) = N / 2 samples at
// size 100 %. The columns read LFO outputs ~1, 2, ~3, 0, ~1, 2, ~3, 0.
inline constexpr std::array<std::uint16_t, 91> gate_lengths{
    326,    466,    824,    1068,   1522,   1750,   2130,   2238,
    2466,   2868,   3110,   3484,   3724,   4092,   4298,   4512,
    4886,   5158,   5442,   5746,   6072,   6242,   6534,   6902,
    7138,   7450,   7778,   8068,   8304,   8514,   8984,   9112,
    9454,   9698,   10068,  10258,  10470,  10842,  11068,  11518,
    11674,  12070,  12318,  12446,  12892,  13068,  13564,  13718,
    14078,  14252,  14442,  14878,  15068,  15472,  15782,  16068,
    16292,  16556,  16894,  17130,  17400,  17770,  18024,  18342,
    18430,  18898,  19026,  19530,  19734,  20092,  20220,  20570,
    20856,  21156,  21468,  21630,  22046,  22370,  22508,  22958,
    23092,  23430,  23694,  24148,  24224,  24558,  24830,  25032,
    25492,  25630,  26092,
};

// The gate of each gated program: "51. Gated 100 MS" reads 17 entries, "59. Gated 600 MS" all 91.
inline constexpr int first_gated_program = 51;
inline constexpr std::array<std::size_t, 9> gate_sizes{17, 25, 32, 41, 49, 58, 65, 80, 91};

[[nodiscard]] constexpr std::size_t gate_size(int program) noexcept
{
    return gate_sizes[static_cast<std::size_t>(program - first_gated_program)];
}

// Entry i (1 to 91) reads the input line through LFO output i mod 4, inverted for odd i: the outputs
// cycle ~1, 2, ~3, 0 from entry 1. Read in place, not through a tap instance.
[[nodiscard]] constexpr program_tap gate_tap(std::size_t i) noexcept
{
    return {gate_lengths[i - 1], 0, static_cast<std::uint8_t>(i % 4), i % 2 == 1};
}

// The LFO outputs of the modulated stages: p (stages A3 and B2) is the output of the gate's last entry,
// q (stage B3) the one two places further on in the cycle, inverted alike.
[[nodiscard]] constexpr program_tap stage_p(std::size_t gate, std::uint32_t n, std::int32_t base) noexcept
{
    return {n, base, static_cast<std::uint8_t>(gate % 4), gate % 2 == 1, true};
}
[[nodiscard]] constexpr program_tap stage_q(std::size_t gate, std::uint32_t n, std::int32_t base) noexcept
{
    return {n, base, static_cast<std::uint8_t>((gate + 2) % 4), gate % 2 == 1, true};
}

// Where tap j (0-based) of a gate of n taps stands in the float engine's gate sum: consecutive groups of
// 2, 2, 3, 4, 5, ... taps, the last holding whatever remains. Each group adds its taps from left to right;
// the sum starts as group 0 + group 1 and takes each further group in turn.
struct gate_group_place {
    std::size_t group;
    bool first; // the group's first tap
    bool last;  // the group's last tap
};

[[nodiscard]] constexpr gate_group_place gate_group_of(std::size_t n, std::size_t j) noexcept
{
    std::size_t start = 0;
    for (std::size_t group = 0;; ++group) {
        std::size_t const nominal = group < 2 ? 2 : group + 1;
        std::size_t const end = start + nominal < n ? start + nominal : n;
        if (j < end)
            return {group, j == start, j + 1 == end};
        start = end;
    }
}

} // namespace qelm::sarvek::mv1
