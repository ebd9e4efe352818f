#pragma once

// The two allpass sections MFX's programs on float memory write as one step: AP on a plain line and APT
// on a modulated one, both with gain 1/2, in single precision with one rounding per operation and
// nothing limited. Only a section formed exactly so is a shape; where a program groups a section's sum
// otherwise (most often v = (d/2 + r) + (-w/2), the previous section's result never rounded on its own),
// its code spells the section out, since the float roundings differ.
//
// Offsets, factors and LFO outputs are literal arguments folded at the call by the forced inlining.

#include "emulations/program_inline.h"
#include "emulations/program_step.h"

#include <cstdint>

namespace qelm::sarvek::mfx::floating {

// AP(x; B, N): d = R(B, N); v = x + d/2; M[B] <- -v; y = R(B, N) - v/2, the second read after the store
// (it returns d).
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline float allpass(Step const& s, float x, std::int32_t base, std::uint32_t n) noexcept
{
    float const d = s.fixed(base, n);
    float const v = x + d * 0.5f;
    s.write(base, -v);
    return s.fixed(base, n) - v * 0.5f;
}

// APT(x; B, T): the same with the tap `t` on the line at its base, read before the store and after it
// (two allpass slots in the allpass kinds).
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline float allpass(Step const& s, float x, tap t) noexcept
{
    float const d = s.modulated(t);
    float const v = x + d * 0.5f;
    s.write(t.b, -v);
    return s.modulated(t) - v * 0.5f;
}

// One allpass section held open: its sum v (stored negated at its base) and its second read d'. Its
// result is d' - v/2; a program that groups the next sum otherwise, or scales the result, takes the two
// apart.
struct section {
    float v;
    float second;
};

[[nodiscard]] constexpr float result(section const& x) noexcept
{
    return x.second - x.v * 0.5f;
}

// 3/2 of a result as the two products and their difference: 3/2 d' - 3/4 v.
[[nodiscard]] constexpr float three_halves(section const& x) noexcept
{
    return 1.5f * x.second - 0.75f * x.v;
}

// The section on a value already rounded: v = x + d/2, as in the shapes.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline section open(Step const& s, float x, std::int32_t base, std::uint32_t n) noexcept
{
    float const v = x + s.fixed(base, n) * 0.5f;
    s.write(base, -v);
    return {v, s.fixed(base, n)};
}

template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline section open(Step const& s, float x, tap t) noexcept
{
    float const v = x + s.modulated(t) * 0.5f;
    s.write(t.b, -v);
    return {v, s.modulated(t)};
}

// The section after one whose result is never rounded on its own: v = (d/2 + d'_before) - v_before/2.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline section chained(Step const& s, section before, std::int32_t base,
                                                          std::uint32_t n) noexcept
{
    float const v = (s.fixed(base, n) * 0.5f + before.second) - before.v * 0.5f;
    s.write(base, -v);
    return {v, s.fixed(base, n)};
}

template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline section chained(Step const& s, section before, tap t) noexcept
{
    float const v = (s.modulated(t) * 0.5f + before.second) - before.v * 0.5f;
    s.write(t.b, -v);
    return {v, s.modulated(t)};
}

// The filter sections on the input, x0 = R(0, 2); each one-pole memory is its own cell read through
// len(2), and each writes the filtered input at `filtered_input`, where the filtered programs' echo reads.
inline constexpr std::int32_t filtered_input = 32762;

// The band-pass's second pole: RES's 15/16 x 13/16, or LP7's.
inline constexpr float resonator_pole = 0.76171875f;
inline constexpr float lowpass_7_8_pole = 0.875f;

// HP(x, x'; H1, H2, H3): two halves in cascade, each its input less the previous output of a low-pass
// (pole 7/8, input gain 1/8); x feeds the first low-pass, x' the first difference. Returns the result.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline float highpass(Step const& s, float x, float x_again, std::int32_t h1,
                                                         std::int32_t h2, std::int32_t h3) noexcept
{
    s.write(h1, x * 0.125f + 0.875f * s.fixed(h1, 2));
    s.write(h2, x_again - s.fixed(h1, 2));
    s.write(h3, s.fixed(h2, 2) * 0.125f + 0.875f * s.fixed(h3, 2));
    return s.fixed(h2, 2) - s.fixed(h3, 2);
}

// HP on the input.
template <class Step>
[[QELM_PROGRAM_INLINE]] inline void input_highpass(Step const& s, std::int32_t h1, std::int32_t h2, std::int32_t h3) noexcept
{
    float const x0 = s.fixed(0, 2);
    s.write(filtered_input, highpass(s, x0, x0, h1, h2, h3));
}

// BP(g; P1, P2): the average of the input and P1's previous value, a low-pass at P2 (pole 195/256 or 7/8,
// input gain 1/8) on P1, and g x (P1 - P2) of the previous values; g = 1 is the plain difference.
template <class Step>
[[QELM_PROGRAM_INLINE]] inline void input_bandpass(Step const& s, std::int32_t p1, std::int32_t p2, float pole,
                                                   bool three_halves_gain) noexcept
{
    s.write(p1, (s.fixed(p1, 2) + s.fixed(0, 2)) * 0.5f);
    s.write(p2, pole * s.fixed(p2, 2) + s.fixed(p1, 2) * 0.125f);
    float const difference = s.fixed(p1, 2) - s.fixed(p2, 2);
    s.write(filtered_input, three_halves_gain ? 1.5f * difference : difference);
}

// LP(Q1, Q2): two one-pole low-passes (pole 3/8, then 5/8), the second's previous value to the echo line.
template <class Step>
[[QELM_PROGRAM_INLINE]] inline void input_lowpass(Step const& s, std::int32_t q1, std::int32_t q2) noexcept
{
    s.write(q1, 0.625f * s.fixed(0, 2) + 0.375f * s.fixed(q1, 2));
    s.write(q2, 0.375f * s.fixed(q1, 2) + 0.625f * s.fixed(q2, 2));
    s.write(filtered_input, s.fixed(q2, 2));
}

} // namespace qelm::sarvek::mfx::floating
