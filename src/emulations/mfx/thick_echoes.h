#pragma once

// MFX's thick echoes, "2. ECHO LONG FLAT THICK" and "13. ECHO MED FLAT THICK": one read of the echo tap
// on the raw input passes nine modulated allpass sections (LFO outputs 2 and 0 in turn, not inverted)
// and a tail of five more, then two plain sections of N 72 and N 60 side by side split it into left and
// right. Their negated results are stored at 12 and 8 and each output is the word stored there L(2)
// samples before. The two programs differ in their bases, the echo and the tail (2: N 10, a modulated
// N 150, N 18; 13: N 104, a plain N 14, N 26). Every section is the shape, so one body serves both engines.

#include "emulations/mfx/int16_stages.h"
#include "emulations/mfx/sections.h"
#include "emulations/program_inline.h"
#include "emulations/program_step.h"
#include "emulations/runner_frame.h"

#include <array>
#include <cstdint>

namespace qelm::sarvek::mfx {

struct thick_network {
    std::uint32_t echo_n;
    std::array<std::int32_t, 9> modulated; // the sections of N 174 to N 738
    std::array<std::int32_t, 5> tail;      // N 8, n_11, N 124, the fourth (N 150 or n_13), n_14
    std::uint32_t n_11;
    std::uint32_t n_13; // 0: the fourth tail section reads the tap of N 150 on LFO 2
    std::uint32_t n_14;
    std::int32_t left; // N 72
    std::int32_t right; // N 60
};

[[nodiscard]] constexpr thick_network thick_program(int program) noexcept
{
    switch (program) {
    case 2:
        return {22514, {10250, 10072, 9862, 9604, 9314, 8962, 8528, 8022, 7418}, {6676, 6664, 6650, 6522, 6368},
                10, 0, 18, 6346, 6270};
    case 13:
        return {8448, {24316, 24138, 23928, 23670, 23380, 23028, 22594, 22088, 21484},
                {20742, 20730, 20622, 20494, 20476}, 104, 14, 26, 20446, 20370};
    default: return {};
    }
}

[[nodiscard]] constexpr bool is_thick_echo(int program) noexcept
{
    return thick_program(program).echo_n != 0;
}

template <thick_network P, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> thick_echo(Step const& s,
                                                                                     typename Step::value in) noexcept
{
    s.input(in);
    auto x = s.modulated(tap{P.echo_n, 0, 1, true});
    x = allpass(s, x, tap{174, P.modulated[0], 2, false});
    x = allpass(s, x, tap{206, P.modulated[1], 0, false});
    x = allpass(s, x, tap{254, P.modulated[2], 2, false});
    x = allpass(s, x, tap{286, P.modulated[3], 0, false});
    x = allpass(s, x, tap{348, P.modulated[4], 2, false});
    x = allpass(s, x, tap{430, P.modulated[5], 0, false});
    x = allpass(s, x, tap{502, P.modulated[6], 2, false});
    x = allpass(s, x, tap{600, P.modulated[7], 0, false});
    x = allpass(s, x, tap{738, P.modulated[8], 2, false});
    x = allpass(s, x, plain{P.tail[0], 8});
    x = allpass(s, x, plain{P.tail[1], P.n_11});
    x = allpass(s, x, plain{P.tail[2], 124});
    if constexpr (P.n_13 == 0)
        x = allpass(s, x, tap{150, P.tail[3], 2, false});
    else
        x = allpass(s, x, plain{P.tail[3], P.n_13});
    x = allpass(s, x, plain{P.tail[4], P.n_14});
    s.write(int16::read_back_left, negated_allpass(s, x, plain{P.left, 72}));
    s.write(int16::read_back_right, negated_allpass(s, x, plain{P.right, 60}));
    return {s.fixed(int16::read_back_left, 2), s.fixed(int16::read_back_right, 2)};
}

} // namespace qelm::sarvek::mfx
