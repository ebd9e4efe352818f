#pragma once

// The data of MV1's reverse programs "60. REVERSE - 300 MS" to "63. REVERSE - 600 MS": what sets each
// apart in the one reverse network (emulations/mv1/reverse_network.h). Per program:
// - the direct tap, the one long read of the input line that both outputs add at gain 1 (the program's
//   time: 7031, 9375, 11718 and 14000 device samples at size 100 %), with its LFO output;
// - the LFO outputs of the chains' three modulated lines (R3 at 4440, L2 at 4022, L3 at 3868);
// - the bank: the taps on the input line, in the order the program reads them (which fixes their allpass
//   slots), each with its gain. The gains come in five runs of one sign, +1/32, -1/16, +1/8, -1/4, +1/2,
//   growing with the delay, so the echoes swell toward the end; a run's delays overlap the next one's, so
//   a tap's gain belongs to its place in the reading order, not to its length.
// - whether 3/32 of the left output goes back into the bank's sum (program 63 only).

#include "emulations/program_notation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace qelm::sarvek::mv1 {

// A bank tap: length factor N on the input line (base 0), its LFO output, and its gain 1 / `gain` with
// the sign of `gain` (+32 is +1/32, -4 is -1/4).
struct reverse_tap {
    std::uint16_t n;
    lfo_choice lfo;
    std::int8_t gain;
};

inline constexpr std::array<reverse_tap, 45> reverse_bank_60{{
    // +1/32: rows 1 to 9
    {326, {1, true}, +32},
    {466, {2, false}, +32},
    {824, {3, true}, +32},
    {1068, {0, false}, +32},
    {1522, {1, true}, +32},
    {1750, {2, false}, +32},
    {2868, {2, false}, +32},
    {2238, {0, false}, +32},
    {3724, {1, true}, +32},
    // -1/16: rows 10 to 19
    {2130, {3, true}, -16},
    {3110, {3, true}, -16},
    {3484, {0, false}, -16},
    {2466, {1, true}, -16},
    {4092, {2, false}, -16},
    {4298, {3, true}, -16},
    {5746, {0, false}, -16},
    {4886, {1, true}, -16},
    {6242, {2, false}, -16},
    {5442, {3, true}, -16},
    // +1/8: rows 20 to 30
    {4512, {0, false}, +8},
    {6072, {1, true}, +8},
    {5158, {2, false}, +8},
    {6534, {3, true}, +8},
    {6902, {0, false}, +8},
    {7138, {1, true}, +8},
    {8984, {3, true}, +8},
    {7778, {3, true}, +8},
    {8068, {0, false}, +8},
    {8304, {1, true}, +8},
    {9698, {2, false}, +8},
    // -1/4: rows 31 to 39
    {7450, {2, false}, -4},
    {9112, {0, false}, -4},
    {9454, {1, true}, -4},
    {8514, {2, false}, -4},
    {10068, {3, true}, -4},
    {11674, {1, true}, -4},
    {10470, {1, true}, -4},
    {10842, {2, false}, -4},
    {12318, {3, true}, -4},
    // +1/2: rows 40 to 45
    {11518, {0, false}, +2},
    {10258, {0, false}, +2},
    {12070, {2, false}, +2},
    {11068, {3, true}, +2},
    {12446, {0, false}, +2},
    {12892, {1, true}, +2},
}};

inline constexpr std::array<reverse_tap, 61> reverse_bank_61{{
    // +1/32: rows 1 to 13
    {326, {1, true}, +32},
    {466, {2, false}, +32},
    {824, {3, true}, +32},
    {1068, {0, false}, +32},
    {1522, {1, true}, +32},
    {1750, {2, false}, +32},
    {5442, {3, true}, +32},
    {2238, {0, false}, +32},
    {2466, {1, true}, +32},
    {2868, {2, false}, +32},
    {4886, {1, true}, +32},
    {3484, {0, false}, +32},
    {3724, {1, true}, +32},
    // -1/16: rows 14 to 26
    {4092, {2, false}, -16},
    {4298, {3, true}, -16},
    {4512, {0, false}, -16},
    {3110, {3, true}, -16},
    {5158, {2, false}, -16},
    {2130, {3, true}, -16},
    {5746, {0, false}, -16},
    {6072, {1, true}, -16},
    {8304, {1, true}, -16},
    {6534, {3, true}, -16},
    {6902, {0, false}, -16},
    {8984, {3, true}, -16},
    {7450, {2, false}, -16},
    // +1/8: rows 27 to 39
    {7778, {3, true}, +8},
    {8068, {0, false}, +8},
    {6242, {2, false}, +8},
    {8514, {2, false}, +8},
    {7138, {1, true}, +8},
    {9112, {0, false}, +8},
    {9454, {1, true}, +8},
    {9698, {2, false}, +8},
    {11674, {1, true}, +8},
    {10258, {0, false}, +8},
    {10470, {1, true}, +8},
    {10842, {2, false}, +8},
    {12318, {3, true}, +8},
    // -1/4: rows 40 to 52
    {11518, {0, false}, -4},
    {10068, {3, true}, -4},
    {12070, {2, false}, -4},
    {11068, {3, true}, -4},
    {12446, {0, false}, -4},
    {12892, {1, true}, -4},
    {13068, {2, false}, -4},
    {16068, {0, false}, -4},
    {13718, {0, false}, -4},
    {14078, {1, true}, -4},
    {15472, {2, false}, -4},
    {14442, {3, true}, -4},
    {14878, {0, false}, -4},
    // +1/2: rows 53 to 61
    {15068, {1, true}, +2},
    {14252, {2, false}, +2},
    {15782, {3, true}, +2},
    {13564, {3, true}, +2},
    {16292, {1, true}, +2},
    {16556, {2, false}, +2},
    {16894, {3, true}, +2},
    {17130, {0, false}, +2},
    {17400, {1, true}, +2},
}};

inline constexpr std::array<reverse_tap, 79> reverse_bank_62{{
    // +1/32: rows 1 to 15
    {326, {1, true}, +32},
    {466, {2, false}, +32},
    {824, {3, true}, +32},
    {1068, {0, false}, +32},
    {1522, {1, true}, +32},
    {1750, {2, false}, +32},
    {2130, {3, true}, +32},
    {2238, {0, false}, +32},
    {2466, {1, true}, +32},
    {2868, {2, false}, +32},
    {5158, {2, false}, +32},
    {3484, {0, false}, +32},
    {3724, {1, true}, +32},
    {6072, {1, true}, +32},
    {4298, {3, true}, +32},
    // -1/16: rows 16 to 30
    {4512, {0, false}, -16},
    {4886, {1, true}, -16},
    {3110, {3, true}, -16},
    {5442, {3, true}, -16},
    {5746, {0, false}, -16},
    {4092, {2, false}, -16},
    {6242, {2, false}, -16},
    {6534, {3, true}, -16},
    {6902, {0, false}, -16},
    {7138, {1, true}, -16},
    {10068, {3, true}, -16},
    {7778, {3, true}, -16},
    {8068, {0, false}, -16},
    {9454, {1, true}, -16},
    {8514, {2, false}, -16},
    // +1/8: rows 31 to 46
    {8984, {3, true}, +8},
    {9112, {0, false}, +8},
    {8304, {1, true}, +8},
    {9698, {2, false}, +8},
    {7450, {2, false}, +8},
    {10258, {0, false}, +8},
    {10470, {1, true}, +8},
    {10842, {2, false}, +8},
    {11068, {3, true}, +8},
    {11518, {0, false}, +8},
    {13718, {0, false}, +8},
    {12070, {2, false}, +8},
    {12318, {3, true}, +8},
    {12446, {0, false}, +8},
    {14252, {2, false}, +8},
    {13068, {2, false}, +8},
    // -1/4: rows 47 to 62
    {13564, {3, true}, -4},
    {11674, {1, true}, -4},
    {14078, {1, true}, -4},
    {12892, {1, true}, -4},
    {14442, {3, true}, -4},
    {14878, {0, false}, -4},
    {15068, {1, true}, -4},
    {15472, {2, false}, -4},
    {15782, {3, true}, -4},
    {16068, {0, false}, -4},
    {18430, {1, true}, -4},
    {16556, {2, false}, -4},
    {16894, {3, true}, -4},
    {17130, {0, false}, -4},
    {19026, {3, true}, -4},
    {17770, {2, false}, -4},
    // +1/2: rows 63 to 79
    {18024, {3, true}, +2},
    {18342, {0, false}, +2},
    {16292, {1, true}, +2},
    {18898, {2, false}, +2},
    {17400, {1, true}, +2},
    {19530, {0, false}, +2},
    {19734, {1, true}, +2},
    {20092, {2, false}, +2},
    {20220, {3, true}, +2},
    {20570, {0, false}, +2},
    {20856, {1, true}, +2},
    {21156, {2, false}, +2},
    {21468, {3, true}, +2},
    {21630, {0, false}, +2},
    {22046, {1, true}, +2},
    {22370, {2, false}, +2},
    {22508, {3, true}, +2},
}};

inline constexpr std::array<reverse_tap, 88> reverse_bank_63{{
    // +1/32: rows 1 to 13
    {2130, {1, true}, +32},
    {2238, {2, false}, +32},
    {2466, {3, true}, +32},
    {2868, {0, false}, +32},
    {3110, {1, true}, +32},
    {3484, {2, false}, +32},
    {3724, {3, true}, +32},
    {4092, {0, false}, +32},
    {7138, {3, true}, +32},
    {4512, {2, false}, +32},
    {4886, {3, true}, +32},
    {6242, {0, false}, +32},
    {5442, {1, true}, +32},
    // -1/16: rows 14 to 33
    {5746, {2, false}, -16},
    {6072, {3, true}, -16},
    {5158, {0, false}, -16},
    {6534, {1, true}, -16},
    {6902, {2, false}, -16},
    {4298, {1, true}, -16},
    {7450, {0, false}, -16},
    {7778, {1, true}, -16},
    {8068, {2, false}, -16},
    {8304, {3, true}, -16},
    {8514, {0, false}, -16},
    {8984, {1, true}, -16},
    {9112, {2, false}, -16},
    {9454, {3, true}, -16},
    {9698, {0, false}, -16},
    {12070, {0, false}, -16},
    {10258, {2, false}, -16},
    {10470, {3, true}, -16},
    {12446, {2, false}, -16},
    {11068, {1, true}, -16},
    // +1/8: rows 34 to 52
    {11518, {2, false}, +8},
    {11674, {3, true}, +8},
    {10068, {1, true}, +8},
    {12318, {1, true}, +8},
    {10842, {0, false}, +8},
    {12892, {3, true}, +8},
    {13068, {0, false}, +8},
    {13564, {1, true}, +8},
    {13718, {2, false}, +8},
    {14078, {3, true}, +8},
    {14252, {0, false}, +8},
    {14442, {1, true}, +8},
    {17130, {2, false}, +8},
    {15068, {3, true}, +8},
    {15472, {0, false}, +8},
    {15782, {1, true}, +8},
    {18430, {3, true}, +8},
    {16292, {3, true}, +8},
    {16556, {0, false}, +8},
    // -1/4: rows 53 to 72
    {16894, {1, true}, -4},
    {14878, {2, false}, -4},
    {17400, {3, true}, -4},
    {17770, {0, false}, -4},
    {18024, {1, true}, -4},
    {18342, {2, false}, -4},
    {16068, {2, false}, -4},
    {18898, {0, false}, -4},
    {19026, {1, true}, -4},
    {19530, {2, false}, -4},
    {19734, {3, true}, -4},
    {20092, {0, false}, -4},
    {20220, {1, true}, -4},
    {20570, {2, false}, -4},
    {24148, {2, false}, -4},
    {21156, {0, false}, -4},
    {21468, {1, true}, -4},
    {23430, {0, false}, -4},
    {22046, {3, true}, -4},
    {22370, {0, false}, -4},
    // +1/2: rows 73 to 88
    {22508, {1, true}, +2},
    {22958, {2, false}, +2},
    {23092, {3, true}, +2},
    {21630, {2, false}, +2},
    {23694, {1, true}, +2},
    {20856, {3, true}, +2},
    {24224, {3, true}, +2},
    {24558, {0, false}, +2},
    {24830, {1, true}, +2},
    {25032, {2, false}, +2},
    {25492, {3, true}, +2},
    {25630, {0, false}, +2},
    {26092, {1, true}, +2},
    {26434, {2, false}, +2},
    {26756, {3, true}, +2},
    {27068, {0, false}, +2},
}};
// The frame's per-program constants.
struct reverse_frame {
    std::uint16_t direct_n;
    lfo_choice direct;
    lfo_choice r3, l2, l3;
    bool left_feedback; // S takes 3/32 of the left output
};

inline constexpr int first_reverse_program = 60;
inline constexpr std::array<reverse_frame, 4> reverse_frames{{
    {14062, {2, false}, {0, false}, {0, false}, {2, false}, false},
    {18750, {2, false}, {0, false}, {0, false}, {2, false}, false},
    {23436, {0, false}, {2, false}, {2, false}, {0, false}, false},
    {28000, {1, true}, {3, true}, {3, true}, {1, true}, true},
}};

template <int Program>
[[nodiscard]] constexpr reverse_frame const& reverse_frame_of() noexcept
{
    static_assert(Program >= first_reverse_program && Program < first_reverse_program + 4);
    return reverse_frames[Program - first_reverse_program];
}

template <int Program>
[[nodiscard]] constexpr auto const& reverse_bank() noexcept
{
    static_assert(Program >= first_reverse_program && Program < first_reverse_program + 4);
    if constexpr (Program == 60)
        return reverse_bank_60;
    else if constexpr (Program == 61)
        return reverse_bank_61;
    else if constexpr (Program == 62)
        return reverse_bank_62;
    else
        return reverse_bank_63;
}

namespace detail {

// Two rules every bank keeps, checked so that a mistyped row does not build: its lengths are even and
// distinct, and, taken by rising length, its taps use the LFO outputs ~1, 2, ~3, 0 over and over.
template <std::size_t Rows>
constexpr bool lengths_cycle_the_lfo_outputs(std::array<reverse_tap, Rows> bank) noexcept
{
    std::ranges::sort(bank, {}, &reverse_tap::n);
    constexpr std::array<lfo_choice, 4> cycle{{{1, true}, {2, false}, {3, true}, {0, false}}};
    for (std::size_t i = 0; i < Rows; ++i) {
        if (bank[i].n % 2 != 0 || (i > 0 && bank[i].n == bank[i - 1].n))
            return false;
        if (bank[i].lfo.k != cycle[i % 4].k || bank[i].lfo.inverted != cycle[i % 4].inverted)
            return false;
    }
    return true;
}

// And in reading order the gains run +1/32, -1/16, +1/8, -1/4, +1/2, each run one unbroken stretch.
template <std::size_t Rows>
constexpr bool gains_run_in_five_groups(std::array<reverse_tap, Rows> const& bank) noexcept
{
    constexpr std::array<std::int8_t, 5> runs{32, -16, 8, -4, 2};
    std::size_t at = 0;
    for (std::int8_t g : runs) {
        std::size_t const start = at;
        while (at < Rows && bank[at].gain == g)
            ++at;
        if (at == start)
            return false;
    }
    return at == Rows;
}

} // namespace detail

static_assert(detail::lengths_cycle_the_lfo_outputs(reverse_bank_60) && detail::gains_run_in_five_groups(reverse_bank_60));
static_assert(detail::lengths_cycle_the_lfo_outputs(reverse_bank_61) && detail::gains_run_in_five_groups(reverse_bank_61));
static_assert(detail::lengths_cycle_the_lfo_outputs(reverse_bank_62) && detail::gains_run_in_five_groups(reverse_bank_62));
static_assert(detail::lengths_cycle_the_lfo_outputs(reverse_bank_63) && detail::gains_run_in_five_groups(reverse_bank_63));

} // namespace qelm::sarvek::mv1
