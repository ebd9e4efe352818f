#pragma once

// The stages MFX's programs on 16-bit memory are built from: the allpass step (the AP and APT shapes),
// the one-pole sections, the three input filters, the post-echo high-pass, the output forms of the AMBI
// chains and the read-back outputs. Each is a few statements of a `program_step` on a 32-bit value:
// every quotient truncates toward zero where it stands (half(-7) = -3, -7 x 7/8 = -6), a store limits
// to 16 bits while the value goes on unlimited, and every delay, the one-pole recursions' included, is a
// length L(N) of the sample's size; only the offsets are constants.
//
// The offsets, factors and LFO outputs are passed as literal arguments and the stages are inlined by
// force, so they fold into the program's code at the call: one body per program, no instance per
// constant. A stage keeps nothing of its own; all it holds lives in the delay memory (and, for its
// modulated reads, in the allpass slots they take in turn).

#include "emulations/program_inline.h"
#include "emulations/program_step.h"

#include <cstdint>

namespace qelm::sarvek::mfx::int16 {

using value = std::int32_t;

// x / 2 toward zero: half(-x) = -half(x).
[[nodiscard]] constexpr value half(value x) noexcept
{
    return x / 2;
}

// x * P / Q: the 32-bit product's quotient toward zero.
template <int P, int Q>
[[nodiscard]] constexpr value gain(value x) noexcept
{
    static_assert(Q > 0);
    return x * P / Q;
}

// What an allpass step leaves: w, stored (limited) at its base; d', its source's second word; and its
// output p' = half(w) + d'. The "x 3/2" output form needs w and d' apart.
struct allpass_result {
    value w;
    value second;
    value out;
};

// AP(p; B, N): d = M[B - L(N)]; w = -p - half(d) stored at B; the output half(w) + d (a fixed source
// reads the same word after the store). Each step passes -P (1/2 + z^-L) / (1 + z^-L / 2).
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline allpass_result allpass(Step const& s, value p, std::int32_t base,
                                                                 std::uint32_t n) noexcept
{
    value const d = s.fixed(base, n);
    value const w = -p - half(d);
    s.write(base, w);
    return {w, d, half(w) + d};
}

// APT(p; B, T): the same on the modulated line of `t` (whose base is the step's): the first read before
// the store, the second after it, two allpass slots in the allpass kinds.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline allpass_result allpass(Step const& s, value p, tap t) noexcept
{
    value const d = s.modulated(t);
    value const w = -p - half(d);
    s.write(t.b, w);
    value const second = s.modulated(t);
    return {w, second, half(w) + second};
}

// The "x 3/2" end of a chain: (3w) / 4 + half(3d'), 3/2 p' up to truncation, from the unlimited w.
[[nodiscard]] constexpr value three_halves(allpass_result const& r) noexcept
{
    return (r.w * 3) / 4 + half(r.second * 3);
}

// One-pole sections. Each owns the word at its offset and recurs over L(2) (1 sample below 200 % size,
// 2 at 200 %); s, its word L(2) samples old, and x are read before it stores. Every quotient truncates
// on its own and the truncated terms are added.

// LP7: s * 7/8 + x / 8. Returns s, which the high-pass paired with it subtracts.
template <class Step>
[[QELM_PROGRAM_INLINE]] inline value lowpass_7_8(Step const& s, std::int32_t base, value x) noexcept
{
    value const old = s.fixed(base, 2);
    s.write(base, gain<7, 8>(old) + x / 8);
    return old;
}

// HP: x - s, s the paired LP7's old word; may pass 16 bits and is limited by the store.
template <class Step>
[[QELM_PROGRAM_INLINE]] inline void highpass(Step const& s, std::int32_t base, value x, value lowpass_old) noexcept
{
    s.write(base, x - lowpass_old);
}

// LPhalf: half(x) + half(s).
template <class Step>
[[QELM_PROGRAM_INLINE]] inline void lowpass_half(Step const& s, std::int32_t base, value x) noexcept
{
    s.write(base, half(x) + half(s.fixed(base, 2)));
}

// RES: a = s * 15/16, then a + (-3a) / 16 + x / 8.
template <class Step>
[[QELM_PROGRAM_INLINE]] inline void resonator(Step const& s, std::int32_t base, value x) noexcept
{
    value const a = gain<15, 16>(s.fixed(base, 2));
    s.write(base, a + (-3 * a) / 16 + x / 8);
}

// LP3/8: x * 5/8 + s * 3/8.
template <class Step>
[[QELM_PROGRAM_INLINE]] inline void lowpass_3_8(Step const& s, std::int32_t base, value x) noexcept
{
    s.write(base, gain<5, 8>(x) + gain<3, 8>(s.fixed(base, 2)));
}

// LP5/8: s * 5/8 + x * 3/8.
template <class Step>
[[QELM_PROGRAM_INLINE]] inline void lowpass_5_8(Step const& s, std::int32_t base, value x) noexcept
{
    s.write(base, gain<5, 8>(s.fixed(base, 2)) + gain<3, 8>(x));
}

// LP13: x * 3/16 + s * 13/16. Returns s.
template <class Step>
[[QELM_PROGRAM_INLINE]] inline value lowpass_13_16(Step const& s, std::int32_t base, value x) noexcept
{
    value const old = s.fixed(base, 2);
    s.write(base, gain<3, 16>(x) + gain<13, 16>(old));
    return old;
}

// LP15: x / 16 + s * 15/16.
template <class Step>
[[QELM_PROGRAM_INLINE]] inline void lowpass_15_16(Step const& s, std::int32_t base, value x) noexcept
{
    s.write(base, x / 16 + gain<15, 16>(s.fixed(base, 2)));
}

// HP3/2: the high-pass's difference at gain 3/2, each half of its own 32-bit product.
[[nodiscard]] constexpr value highpass_3_2(value x, value s) noexcept
{
    return half(3 * x) + half(-3 * s);
}

// The filtered input's offset: a filtered program's echo reads the line at 32762 where an unfiltered one
// reads the input at 0. Each filter takes x0, the input word L(2) samples old.
inline constexpr std::int32_t filtered_input = 32762;

// HPF(B1, H1, B2): two LP7/HP pairs, the second on the first's high-pass.
template <class Step>
[[QELM_PROGRAM_INLINE]] inline void input_highpass(Step const& s, std::int32_t b1, std::int32_t h1, std::int32_t b2) noexcept
{
    value const x0 = s.fixed(0, 2);
    highpass(s, h1, x0, lowpass_7_8(s, b1, x0));
    value const x1 = s.fixed(h1, 2);
    highpass(s, filtered_input, x1, lowpass_7_8(s, b2, x1));
}

enum class band_second : std::uint8_t { resonator, lowpass_7_8 };
enum class band_gain : std::uint8_t { one, three_halves };

// BPF(B1, B2, second, gain): LPhalf at B1 on x0; the second section at B2 on B1's word; then B1's word
// less B2's old word, as it is or as half(3x) + half(-3s).
template <class Step>
[[QELM_PROGRAM_INLINE]] inline void input_bandpass(Step const& s, std::int32_t b1, std::int32_t b2, band_second second,
                                                   band_gain g) noexcept
{
    lowpass_half(s, b1, s.fixed(0, 2));
    value const x = s.fixed(b1, 2);
    if (second == band_second::resonator)
        resonator(s, b2, x);
    else
        (void)lowpass_7_8(s, b2, x);
    value const y = s.fixed(b1, 2);
    value const old = s.fixed(b2, 2);
    s.write(filtered_input, g == band_gain::one ? y - old : highpass_3_2(y, old));
}

// LPF(B1, B2): LP3/8 at B1 on x0, LP5/8 at B2 on B1's word, B2's word copied to the filtered input.
template <class Step>
[[QELM_PROGRAM_INLINE]] inline void input_lowpass(Step const& s, std::int32_t b1, std::int32_t b2) noexcept
{
    lowpass_3_8(s, b1, s.fixed(0, 2));
    lowpass_5_8(s, b2, s.fixed(b1, 2));
    s.write(filtered_input, s.fixed(b2, 2));
}

// The high-pass after an echo (the pairs of HPF with the echo's two reads in place of x0): the first LP7
// takes the first read (32-bit, so its store may limit), its HP the second read; the second pair writes
// its high-pass at `out`.
template <class Step>
[[QELM_PROGRAM_INLINE]] inline void echo_highpass(Step const& s, value first, value second, std::int32_t b1,
                                                  std::int32_t h1, std::int32_t b2, std::int32_t out) noexcept
{
    highpass(s, h1, second, lowpass_7_8(s, b1, first));
    value const x1 = s.fixed(h1, 2);
    highpass(s, out, x1, lowpass_7_8(s, b2, x1));
}

// The read-back pair: a network's left result stored at 12, its right at 8, and the outputs the words
// stored there L(2) samples before, each limited to 16 bits.
inline constexpr std::int32_t read_back_left = 12;
inline constexpr std::int32_t read_back_right = 8;

} // namespace qelm::sarvek::mfx::int16
