#include "turbozerb/filter_blocks.h"

#include <algorithm>

namespace qelm::turbozerb {

// Each product is floored by itself and the two are summed with wrap: with the input at zero a negative
// state stops at -1, one step below zero, and a highpass then passes +1.
void onepole_lowpass_q27(q27* out, q27 const* in, std::uint32_t count, q27 a, q27& state) noexcept
{
    q27 const b = wrap_sub(q27_one, a);
    q27 y = state;
    for (std::uint32_t i = 0; i < count; ++i) {
        y = wrap_add(q27_mul(a, y), q27_mul(in[i], b));
        out[i] = y;
    }
    state = y;
}

void onepole_highpass_q27(q27* out, q27 const* in, std::uint32_t count, q27 a, q27& state) noexcept
{
    q27 const b = wrap_sub(q27_one, a);
    q27 y = state;
    for (std::uint32_t i = 0; i < count; ++i) {
        q27 const x = in[i];
        y = wrap_add(q27_mul(a, y), q27_mul(x, b));
        out[i] = wrap_sub(x, y);
    }
    state = y;
}

void onepole_lowpass_float(float* out, float const* in, std::uint32_t count, float a, float& state) noexcept
{
    float y = state;
    for (std::uint32_t i = 0; i < count; ++i) {
        float const x = in[i];
        y = (y - x) * a + x;
        out[i] = y;
    }
    state = y;
}

// The output is the negated step, not x - y formed again: the two differ in the last place.
void onepole_highpass_float(float* out, float const* in, std::uint32_t count, float a, float& state) noexcept
{
    float y = state;
    for (std::uint32_t i = 0; i < count; ++i) {
        float const x = in[i];
        float const step = (y - x) * a;
        y = x + step;
        out[i] = -step;
    }
    state = y;
}

void onepole_lowpass_q27coef(float* out, float const* in, std::uint32_t count, q27 a, float& state) noexcept
{
    onepole_lowpass_float(out, in, count, to_float(a), state);
}

void onepole_highpass_q27coef(float* out, float const* in, std::uint32_t count, q27 a, float& state) noexcept
{
    onepole_highpass_float(out, in, count, to_float(a), state);
}

namespace {

// The bands of the equaliser in each arithmetic: the scaled difference of two lowpass stages (in q27
// taken in 64 bits, so it cannot wrap before the product), and the sum with the low band.
q27 band(q27 u, q27 v, q27 g) noexcept
{
    return static_cast<q27>(((std::int64_t{u} - v) * g) >> 27);
}
float band(float u, float v, float g) noexcept { return (u - v) * g; }

q27 bands_sum(q27 low, q27 g0, q27 high, q27 mid) noexcept { return wrap_add(wrap_add(high, mid), q27_mul(low, g0)); }
float bands_sum(float low, float g0, float high, float mid) noexcept { return (low * g0 + high) + mid; }

// One step of the one-pole lowpass of each arithmetic, as the block filters above take it.
q27 lowpass_step(q27 y, q27 x, q27 a, q27 b) noexcept { return wrap_add(q27_mul(a, y), q27_mul(x, b)); }
float lowpass_step(float y, float x, float a, float) noexcept { return (y - x) * a + x; }

q27 rest_of(q27 a) noexcept { return wrap_sub(q27_one, a); }
float rest_of(float) noexcept { return 0.0f; }

// Both lowpasses advance in one pass, so the second one's recursion runs beside the first one's
// instead of after it; every value is formed from the same operands as stage by stage. The input is
// read before the output is written, so the output may be the input block.
template <class T>
void three_band_eq(T* out, T const* in, std::uint32_t count, three_band_settings<T> const& settings,
    std::array<T, 2>& state) noexcept
{
    T const a1 = settings.c1;
    T const b1 = rest_of(a1);
    T const a0 = settings.c0;
    T const b0 = rest_of(a0);
    T first = state[0];
    T second = state[1];
    for (std::uint32_t i = 0; i < count; ++i) {
        T const x = in[i];
        first = lowpass_step(first, x, a1, b1);
        second = lowpass_step(second, first, a0, b0);
        T const high = band(x, first, settings.g2);
        T const mid = band(first, second, settings.g1);
        out[i] = bands_sum(second, settings.g0, high, mid);
    }
    state[0] = first;
    state[1] = second;
}

} // namespace

void three_band_eq_q27(q27* out, q27 const* in, std::uint32_t count, three_band_settings<q27> const& settings,
    std::array<q27, 2>& state) noexcept
{
    three_band_eq(out, in, count, settings, state);
}

void three_band_eq_float(float* out, float const* in, std::uint32_t count, three_band_settings<float> const& settings,
    std::array<float, 2>& state) noexcept
{
    three_band_eq(out, in, count, settings, state);
}

} // namespace qelm::turbozerb
