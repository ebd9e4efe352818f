#pragma once

// MFX's echoes high-passed after the line, "3. ECHO LONG HPF" and "4. ECHO LONG HPF WIDE": the raw input
// is read back by the echo tap twice, the first read feeding the first one-pole low-pass, the second its
// difference (on 16 bits the low-pass stores the 32-bit read limited), and the cascade's second half
// writes the result. Program 3 sends that result, read back L(2) samples later, to both sides; program 4
// stores it at 8 and 402 and reads the left side through a modulated tap of N 392 (196 samples at 100 %),
// the right through L(2).

#include "emulations/mfx/float_shapes.h"
#include "emulations/mfx/int16_stages.h"
#include "emulations/program_inline.h"
#include "emulations/program_step.h"
#include "emulations/runner_frame.h"

#include <cstdint>
#include <type_traits>

namespace qelm::sarvek::mfx {

[[nodiscard]] constexpr bool is_highpass_echo(int program) noexcept
{
    return program == 3 || program == 4;
}

// The echo tap's two reads through the high-pass of cells b1 (LP), h1 (HP), b2 (LP), the result at `out`.
template <class Step>
[[QELM_PROGRAM_INLINE]] inline void echo_through_highpass(Step const& s, tap echo, std::int32_t b1, std::int32_t h1,
                                                        std::int32_t b2, std::int32_t out) noexcept
{
    auto const first = s.modulated(echo);
    auto const second = s.modulated(echo);
    if constexpr (std::is_floating_point_v<typename Step::value>)
        s.write(out, floating::highpass(s, first, second, b1, h1, b2));
    else
        int16::echo_highpass(s, first, second, b1, h1, b2, out);
}

template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> echo_long_hpf(Step const& s,
                                                                                        typename Step::value in) noexcept
{
    s.input(in);
    auto const out = s.fixed(12160, 2);
    echo_through_highpass(s, tap{20598, 0, 1, true}, 12166, 12148, 12154, 12160);
    return {out, out};
}

template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> echo_long_hpf_wide(Step const& s,
                                                                                             typename Step::value in) noexcept
{
    s.input(in);
    echo_through_highpass(s, tap{18006, 0, 1, true}, 14758, 14710, 14746, 8);
    s.write(402, s.word(8));
    auto const left = s.modulated(tap{392, 402, 1, true});
    return {left, s.fixed(8, 2)};
}

} // namespace qelm::sarvek::mfx
