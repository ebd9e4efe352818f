#pragma once

// MFX's stereo generators: the mono input made into two different signals, with no echo.
// - "60. STEREOGEN AMBIENT": two chains of two modulated sections, both fed with the input itself (which
//   is never stored); chain A gives the right through the word at 6, chain B the left.
// - "61. STEREOGEN THICK": three sections on the input L(2) back, stored at 602; left and right are two
//   modulated reads of that line, L(592) and L(596) back.
// - "62. STEREOGEN WIDE": two modulated reads of the input, L(300) back for the right (through the word
//   at 6), L(600) back for the left.
// - "63. STEREOGEN XWIDE": two nine-section diffusers on 3/2 of the input L(6) back; each output is one
//   diffuser's previous end less a quarter of the other's.
// Every section is the shape and every modulated section reads an inverted LFO output, so one body serves
// both engines; only the gains that are not sections are spelled per engine.

#include "emulations/mfx/int16_stages.h"
#include "emulations/mfx/sections.h"
#include "emulations/program_inline.h"
#include "emulations/program_step.h"
#include "emulations/runner_frame.h"

#include <cstdint>
#include <type_traits>

namespace qelm::sarvek::mfx {

[[nodiscard]] constexpr bool is_stereo_generator(int program) noexcept
{
    return program >= 60 && program <= 63;
}

namespace stereo_generator {

// The word a right output is stored in and read back from at once: on 16 bits its store limits it.
inline constexpr std::int32_t right_word = 6;

inline constexpr tap ambient_a[] = {{374, 32762, 1, true}, {674, 32384, 3, true}};
inline constexpr tap ambient_b[] = {{242, 31706, 1, true}, {786, 31460, 3, true}};

// THICK's output line lies ahead of the input: its longest read at 200 % stops at 6, before the input
// overwrites the word.
inline constexpr std::int32_t thick_line = 602;

// XWIDE's two diffusers, each in the order its sections run; their lines lie below 32178 in an order of
// their own, four words apart at 200 %.
inline constexpr plain xwide_a_plain[] = {{32178, 30}, {32144, 44}, {32096, 58}, {32034, 90}, {31940, 122}};
inline constexpr tap xwide_a_modulated[] = {
    {210, 29994, 1, true}, {298, 29780, 3, true}, {426, 29478, 1, true}, {516, 29048, 3, true},
};
inline constexpr plain xwide_b_plain[] = {{30420, 34}, {30382, 50}, {30328, 70}, {30254, 104}};
inline constexpr tap xwide_b_modulated[] = {
    {148, 30146, 3, true}, {176, 31814, 3, true}, {246, 31634, 1, true}, {348, 31384, 3, true}, {608, 31032, 1, true},
};
inline constexpr std::int32_t xwide_a_end = 28528;
inline constexpr std::int32_t xwide_b_end = 28522;

} // namespace stereo_generator

// "60. STEREOGEN AMBIENT": M[0] is left as it was; nothing reads it.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> stereogen_ambient(Step const& s,
                                                                                           typename Step::value in) noexcept
{
    using namespace stereo_generator;
    s.write(right_word, allpass(s, allpass(s, in, ambient_a[0]), ambient_a[1]));
    auto const left = allpass(s, allpass(s, in, ambient_b[0]), ambient_b[1]);
    return {left, s.word(right_word)};
}

// "61. STEREOGEN THICK".
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> stereogen_thick(Step const& s,
                                                                                         typename Step::value in) noexcept
{
    using namespace stereo_generator;
    s.input(in);
    auto y = allpass(s, s.fixed(0, 2), plain{32762, 94});
    y = allpass(s, y, tap{178, 32664, 1, true});
    y = allpass(s, y, tap{430, 32482, 3, true});
    s.write(thick_line, y);
    auto const left = s.modulated(tap{592, thick_line, 3, true});
    auto const right = s.modulated(tap{596, thick_line, 0, false});
    return {left, right};
}

// "62. STEREOGEN WIDE": at depth 0 a pair of plain delays, the left twice the right's.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> stereogen_wide(Step const& s,
                                                                                        typename Step::value in) noexcept
{
    using namespace stereo_generator;
    s.input(in);
    s.write(right_word, s.modulated(tap{300, 0, 1, true}));
    auto const left = s.modulated(tap{600, 0, 2, false});
    return {left, s.word(right_word)};
}

// "63. STEREOGEN XWIDE": the outputs come from the ends stored L(2) before, so an impulse's own sample
// answers 0; on 16 bits they stay within 32768 + 8192.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> stereogen_xwide(Step const& s,
                                                                                         typename Step::value in) noexcept
{
    using namespace stereo_generator;
    using value = typename Step::value;
    s.input(in);
    value const a = s.fixed(xwide_a_end, 2);
    value const b = s.fixed(xwide_b_end, 2);
    output_pair<value> out;
    if constexpr (std::is_floating_point_v<value>)
        out = {b - a * 0.25f, a - b * 0.25f};
    else
        out = {b - a / 4, a - b / 4};
    auto const feed = [&s] {
        if constexpr (std::is_floating_point_v<value>)
            return 1.5f * s.fixed(0, 6);
        else
            return int16::half(3 * s.fixed(0, 6));
    };
    value y = feed();
    for (plain const& p : xwide_a_plain)
        y = allpass(s, y, p);
    for (tap const& t : xwide_a_modulated)
        y = allpass(s, y, t);
    s.write(xwide_a_end, y);
    y = feed();
    for (plain const& p : xwide_b_plain)
        y = allpass(s, y, p);
    for (tap const& t : xwide_b_modulated)
        y = allpass(s, y, t);
    s.write(xwide_b_end, y);
    return out;
}

} // namespace qelm::sarvek::mfx
