#pragma once

// The two allpass sections MFX's programs on float memory write as one step: AP on a plain line and APT
// on a modulated one, both with gain 1/2, in single precision with one rounding per operation and
// nothing limited. Only a section formed exactly so is a shape; where a program groups a section's sum
// otherwise (most often v = (d/2 + r) + (-w/2), the previous section's result never rounded on its own),
// its code spells the section out, since the float roundings differ.
//
// Offsets, factors and LFO outputs are literal arguments folded at the call by the forced inlining.

#include "emulations/program_step.h"

#include <cstdint>

namespace qelm::sarvek::mfx::floating {

// AP(x; B, N): d = R(B, N); v = x + d/2; M[B] <- -v; y = R(B, N) - v/2, the second read after the store
// (it returns d).
template <class Step>
[[nodiscard, gnu::always_inline]] inline float allpass(Step const& s, float x, std::int32_t base, std::uint32_t n) noexcept
{
    float const d = s.fixed(base, n);
    float const v = x + d * 0.5f;
    s.write(base, -v);
    return s.fixed(base, n) - v * 0.5f;
}

// APT(x; B, T): the same with the tap `t` on the line at its base, read before the store and after it
// (two allpass slots in the allpass kinds).
template <class Step>
[[nodiscard, gnu::always_inline]] inline float allpass(Step const& s, float x, tap t) noexcept
{
    float const d = s.modulated(t);
    float const v = x + d * 0.5f;
    s.write(t.b, -v);
    return s.modulated(t) - v * 0.5f;
}

} // namespace qelm::sarvek::mfx::floating
