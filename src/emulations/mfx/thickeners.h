#pragma once

// MFX's thickeners: no echo, the input a few samples late smeared over a few hundred samples by allpass
// sections whose later lines slowly move.
// - "58. THICKENER": the input L(14) back through three plain and eleven modulated sections (LFO outputs 0
//   and 2 in turn, not inverted), then two plain sections of N 70 and N 62 side by side; their negated
//   results are stored at 12 and 8 and read back L(2) later as left and right.
// - "59. THICKENER DENSE": the input L(2) back plus half the program's own output of L(2) before, through
//   two plain and four modulated sections (LFO outputs 1 and 3 in turn, inverted); the end is both outputs.
// Every section is the shape but 59's first, whose float sum adds the fed-back half inside the bracket.

#include "emulations/mfx/float_shapes.h"
#include "emulations/mfx/int16_stages.h"
#include "emulations/mfx/sections.h"
#include "emulations/program_inline.h"
#include "emulations/program_step.h"
#include "emulations/runner_frame.h"

#include <cstdint>
#include <type_traits>

namespace qelm::sarvek::mfx {

[[nodiscard]] constexpr bool is_thickener(int program) noexcept
{
    return program == 58 || program == 59;
}

namespace thickener_lines {

// Each line's base lies four words below the lowest word of the line above it at 200 %, so no read of
// one reaches another at any size.
inline constexpr plain plain_chain[] = {{32750, 86}, {32660, 100}, {32556, 126}};
inline constexpr tap modulated_chain[] = {
    {150, 32426, 0, false}, {174, 32272, 2, false}, {204, 32094, 0, false}, {252, 31886, 2, false},
    {298, 31630, 0, false}, {358, 31328, 2, false}, {420, 30966, 0, false}, {514, 30542, 2, false},
    {616, 30024, 0, false}, {726, 29404, 2, false}, {878, 28674, 0, false},
};
inline constexpr plain left_end{27792, 70};
inline constexpr plain right_end{27718, 62};

inline constexpr plain dense_first{32762, 68};
inline constexpr plain dense_second{32690, 90};
inline constexpr tap dense_chain[] = {
    {134, 32596, 1, true}, {178, 32458, 3, true}, {202, 32276, 1, true}, {240, 32070, 3, true},
};
// The chain's end, stored for the right output and, L(2) later, for the loop.
inline constexpr std::int32_t dense_right = 6;
inline constexpr std::int32_t dense_loop = 10;

} // namespace thickener_lines

// "58. THICKENER".
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> thickener(Step const& s,
                                                                                      typename Step::value in) noexcept
{
    using namespace thickener_lines;
    s.input(in);
    auto y = s.fixed(0, 14);
    for (plain const& p : plain_chain)
        y = allpass(s, y, p);
    for (tap const& t : modulated_chain)
        y = allpass(s, y, t);
    s.write(int16::read_back_left, negated_allpass(s, y, left_end));
    s.write(int16::read_back_right, negated_allpass(s, y, right_end));
    return {s.fixed(int16::read_back_left, 2), s.fixed(int16::read_back_right, 2)};
}

// "59. THICKENER DENSE". The loop gain is 1/2 at any depth, so the feedback dies away; a constant a
// settles at 2a.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> thickener_dense(Step const& s,
                                                                                         typename Step::value in) noexcept
{
    using namespace thickener_lines;
    using value = typename Step::value;
    s.input(in);
    value y;
    if constexpr (std::is_floating_point_v<value>) {
        // The fed-back end joins the delayed read before the halving: v = (d + e)/2 + x0.
        float const d = s.fixed(dense_first.base, dense_first.n);
        float const v = (d + s.fixed(dense_loop, 2)) * 0.5f + s.fixed(0, 2);
        s.write(dense_first.base, -v);
        y = s.fixed(dense_first.base, dense_first.n) - v * 0.5f;
    } else {
        // The step's p is x0 + half(e), exact in 32 bits; w = -p - half(d) truncates d on its own.
        y = allpass(s, s.fixed(0, 2) + int16::half(s.fixed(dense_loop, 2)), dense_first);
    }
    y = allpass(s, y, dense_second);
    for (tap const& t : dense_chain)
        y = allpass(s, y, t);
    // On 16 bits both outputs are the end limited by its store; on floats the store keeps it whole.
    s.write(dense_right, y);
    s.write(dense_loop, y);
    value const end = s.word(dense_right);
    return {end, end};
}

} // namespace qelm::sarvek::mfx
