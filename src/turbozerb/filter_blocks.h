#pragma once

// The filter blocks of the TurboZerb engines: the one-pole lowpass and highpass y = a y + (1 - a) x and
// the three-band equaliser built from two cascaded lowpasses, in the arithmetic of each mode: q27 in
// "16-bit fixed", single precision with a float coefficient (computed while running) or with a q27 table
// constant in the float modes. Each runs over one channel's block of at most 32 samples; the output may
// be the input block itself. The state is read once at the start and written back once at the end; a
// highpass keeps the state of the lowpass inside it.

#include "turbozerb/number_formats.h"

#include <array>
#include <cstdint>

namespace qelm::turbozerb {

inline constexpr std::uint32_t largest_block = 32;

void onepole_lowpass_q27(q27* out, q27 const* in, std::uint32_t count, q27 a, q27& state) noexcept;
void onepole_highpass_q27(q27* out, q27 const* in, std::uint32_t count, q27 a, q27& state) noexcept;
void onepole_lowpass_float(float* out, float const* in, std::uint32_t count, float a, float& state) noexcept;
void onepole_highpass_float(float* out, float const* in, std::uint32_t count, float a, float& state) noexcept;
void onepole_lowpass_q27coef(float* out, float const* in, std::uint32_t count, q27 a, float& state) noexcept;
void onepole_highpass_q27coef(float* out, float const* in, std::uint32_t count, q27 a, float& state) noexcept;

// The equaliser's settings in the order of a three_band_eq record's words: the coefficients of the
// second and of the first lowpass, then the gains of the low, mid and high band.
template <class T>
struct three_band_settings {
    T c0;
    T c1;
    T g0;
    T g1;
    T g2;
};

// out = g2 (x - L1) + g1 (L1 - L2) + g0 L2, L1 the first lowpass of x (state word 0, coefficient c1)
// and L2 the second lowpass of L1 (state word 1, coefficient c0). `count` is at most `largest_block`.
void three_band_eq_q27(q27* out, q27 const* in, std::uint32_t count, three_band_settings<q27> const& settings,
    std::array<q27, 2>& state) noexcept;
void three_band_eq_float(float* out, float const* in, std::uint32_t count,
    three_band_settings<float> const& settings, std::array<float, 2>& state) noexcept;

} // namespace qelm::turbozerb
