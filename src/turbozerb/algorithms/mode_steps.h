#pragma once

// Small steps the TurboZerb engines write once over the sample type S of their mode: q27 in "16-bit
// fixed" (floored products, wrapping sums, a half as an arithmetic shift) and float in the two float
// modes (each operation rounded to single precision). An engine body written with them serves all three
// modes; where a law's arithmetic differs beyond these, the engine keeps its own two forms.

#include "turbozerb/algorithms/allpass_step.h"
#include "turbozerb/block_arithmetic.h"
#include "turbozerb/block_spec.h"
#include "turbozerb/delay_line.h"
#include "turbozerb/engine.h"
#include "turbozerb/filter_blocks.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qelm::turbozerb::mode_steps {

template <class S>
using scratch = std::array<S, largest_engine_block>;

inline q27 add(q27 a, q27 b) noexcept { return wrap_add(a, b); }
inline float add(float a, float b) noexcept { return a + b; }
inline q27 sub(q27 a, q27 b) noexcept { return wrap_sub(a, b); }
inline float sub(float a, float b) noexcept { return a - b; }
inline q27 negate(q27 a) noexcept { return wrap_sub(0, a); }
inline float negate(float a) noexcept { return -a; }
inline q27 scale(q27 x, q27 s) noexcept { return q27_mul(x, s); }
inline float scale(float x, float s) noexcept { return x * s; }
inline q27 half(q27 x) noexcept { return x >> 1; }
inline float half(float x) noexcept { return 0.5f * x; }

inline q27 lfo_value(std::uint32_t phase, q27) noexcept { return parabolic_sine_q27(phase); }
inline float lfo_value(std::uint32_t phase, float) noexcept { return parabolic_sine(phase); }

// Advances the four lanes by one frame and reads them in the mode's form.
template <class S>
std::array<S, 4> next_lfo_values(lfo_bank& lfo) noexcept
{
    std::array<S, 4> w;
    for (std::size_t lane = 0; lane < 4; ++lane) {
        lfo.phases[lane] += lfo.increments[lane];
        w[lane] = lfo_value(lfo.phases[lane], S{});
    }
    return w;
}

inline allpass_result<q27> allpass_step(q27 x, q27 d, q27 g) noexcept { return allpass_step_q27(x, d, g); }
inline allpass_result<float> allpass_step(float x, float d, float g) noexcept { return allpass_step_float(x, d, g); }

template <class S>
auto constant(S g) noexcept
{
    return [g](std::uint32_t) { return g; };
}

// The allpass step over a block with frame k's gain from `gain(k)`: x in place, `through` holds the
// line's delayed samples on entry and the nodes to store on return.
template <class S, class Gain>
void allpass_over(S* x, S* through, std::uint32_t count, Gain gain) noexcept
{
    for (std::uint32_t k = 0; k < count; ++k) {
        auto const [node, output] = allpass_step(x[k], through[k], gain(k));
        x[k] = output;
        through[k] = node;
    }
}

// An unmodulated allpass record: read at `delay`, step, write the nodes.
template <class W, class S, class Gain>
void allpass_record_over(delay_line<W>& line, S* x, std::uint32_t count, std::uint32_t delay, Gain gain) noexcept
{
    scratch<S> d;
    line.read(d.data(), count, delay);
    allpass_over(x, d.data(), count, gain);
    line.write(d.data(), count);
}

// A swept allpass record: read along `modulation` through the interpolator whose last output is
// `interpolator`, step, write the nodes.
template <class W, class S, class Gain>
void swept_allpass_record_over(delay_line<W>& line, allpass const& record, S* x, std::uint32_t count,
    S& interpolator, S const* modulation, Gain gain) noexcept
{
    scratch<S> d;
    line.read_interpolated(d.data(), count, record.delay, record.mod, interpolator, modulation);
    allpass_over(x, d.data(), count, gain);
    line.write(d.data(), count);
}

// A plain delay record: x leaves `delay` frames later.
template <class W, class S>
void delay_over(delay_line<W>& line, S* x, std::uint32_t count, std::uint32_t delay) noexcept
{
    scratch<S> d;
    line.read(d.data(), count, delay);
    line.write(x, count);
    std::copy_n(d.data(), count, x);
}

inline void apply_gain(q27* x, q27 const* g, std::uint32_t count) noexcept { apply_gain_q27(x, g, count); }
inline void apply_gain(float* x, float const* g, std::uint32_t count) noexcept { apply_gain_float(x, g, count); }

// x moves toward `toward` by `control` (0 to 1) a frame, in place.
inline void crossfade(q27* x, q27 const* toward, q27 const* control, std::uint32_t count) noexcept
{
    crossfade_q27(x, x, toward, control, count);
}
inline void crossfade(float* x, float const* toward, float const* control, std::uint32_t count) noexcept
{
    crossfade_float(x, x, toward, control, count);
}

// One-pole filters in place with a coefficient in the mode's form.
inline void lowpass(q27* x, std::uint32_t count, q27 a, q27& state) noexcept
{
    onepole_lowpass_q27(x, x, count, a, state);
}
inline void lowpass(float* x, std::uint32_t count, float a, float& state) noexcept
{
    onepole_lowpass_float(x, x, count, a, state);
}
inline void highpass(q27* x, std::uint32_t count, q27 a, q27& state) noexcept
{
    onepole_highpass_q27(x, x, count, a, state);
}
inline void highpass(float* x, std::uint32_t count, float a, float& state) noexcept
{
    onepole_highpass_float(x, x, count, a, state);
}

inline void equalise(q27* x, std::uint32_t count, three_band_settings<q27> const& s, std::array<q27, 2>& state) noexcept
{
    three_band_eq_q27(x, x, count, s, state);
}
inline void equalise(float* x, std::uint32_t count, three_band_settings<float> const& s,
    std::array<float, 2>& state) noexcept
{
    three_band_eq_float(x, x, count, s, state);
}

// The first decay value of a call, in single precision: the laws of a call run on it alone.
[[nodiscard]] inline float first_decay(param_streams const& s, q27) noexcept { return to_float(s.decay.q27s[0]); }
[[nodiscard]] inline float first_decay(param_streams const& s, float) noexcept { return s.decay.floats[0]; }

// A stream block in the mode's number form.
template <class S>
S* stream_of(stream_block& b) noexcept
{
    if constexpr (std::is_same_v<S, q27>)
        return b.q27s.data();
    else
        return b.floats.data();
}

// A table's q27 word in the mode's form: the word itself, or its float (the tables' words are float
// decimals times 2^27, so the float is exact).
template <class S>
constexpr S table_gain(q27 g) noexcept
{
    if constexpr (std::is_same_v<S, q27>)
        return g;
    else
        return static_cast<float>(static_cast<double>(g) * 0x1p-27);
}

// A coefficient computed in float while running, in the mode's form (q27 rounded half away from zero).
template <class S>
S coefficient(float c) noexcept
{
    if constexpr (std::is_same_v<S, q27>)
        return to_q27(c);
    else
        return c;
}

} // namespace qelm::turbozerb::mode_steps
