#pragma once

// MFX's single-tap echoes: "43. SLAP1" to "47. SLAP5" and "14. ECHO SHORT FLAT", "18. ECHO SHORT FLAT",
// "20. ECHO XSHORT FLAT". One modulated repeat of the raw input and nothing fed back: the input is
// stored at 0 and read back by one tap on that line, inverted LFO output 1, at L(N) samples less the
// excursion (at most min(L(N) / 8, 210) samples). The tap is read twice: the first read, stored at 6, is
// the right output as stored (on 16 bits limited there), the second the left output as read (a cubic
// read may pass 16 bits). The word at 6 reaches offset 0 six samples later and is overwritten by the
// input, long before a read could see it.
//
// One body for both engines: the plan does no arithmetic, so its float and integer forms are the same
// statements. Programs 20 and 47 read the same tap and are the same program.

#include "emulations/program_inline.h"
#include "emulations/program_step.h"
#include "emulations/runner_frame.h"

#include <cstdint>

namespace qelm::sarvek::mfx {

// The echo's length factor N: L(N) = N / 2 samples at 100 % size.
[[nodiscard]] constexpr std::uint32_t single_tap_factor(int program) noexcept
{
    switch (program) {
    case 14: return 7506;
    case 18: return 5630;
    case 20: return 4692;
    case 43: return 1176;
    case 44: return 1880;
    case 45: return 2818;
    case 46: return 3520;
    case 47: return 4692;
    default: return 0;
    }
}

[[nodiscard]] constexpr bool is_single_tap_echo(int program) noexcept
{
    return single_tap_factor(program) != 0;
}

template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> single_tap_echo(Step const& s,
                                                                                          typename Step::value in,
                                                                                          std::uint32_t n) noexcept
{
    tap const echo{n, 0, 1, true};
    s.input(in);
    s.write(6, s.modulated(echo));
    auto const left = s.modulated(echo);
    return {left, s.word(6)};
}

} // namespace qelm::sarvek::mfx
