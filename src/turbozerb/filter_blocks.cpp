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

// ((u - v) x g) >> 27 with the difference taken in 64 bits, so it cannot wrap before the product.
q27 scaled_difference(q27 u, q27 v, q27 g) noexcept
{
    return static_cast<q27>(((std::int64_t{u} - v) * g) >> 27);
}

} // namespace

// Each step covers the whole block before the next; the first copy lets the output be the input block.
void three_band_eq_q27(q27* out, q27 const* in, std::uint32_t count, three_band_settings<q27> const& settings,
    std::array<q27, 2>& state) noexcept
{
    std::array<q27, largest_block> high;
    std::array<q27, largest_block> mid;
    std::copy_n(in, count, high.data());
    onepole_lowpass_q27(mid.data(), high.data(), count, settings.c1, state[0]);
    for (std::uint32_t i = 0; i < count; ++i)
        high[i] = scaled_difference(high[i], mid[i], settings.g2);
    onepole_lowpass_q27(out, mid.data(), count, settings.c0, state[1]);
    for (std::uint32_t i = 0; i < count; ++i)
        mid[i] = scaled_difference(mid[i], out[i], settings.g1);
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] = wrap_add(wrap_add(high[i], mid[i]), q27_mul(out[i], settings.g0));
}

void three_band_eq_float(float* out, float const* in, std::uint32_t count, three_band_settings<float> const& settings,
    std::array<float, 2>& state) noexcept
{
    std::array<float, largest_block> high;
    std::array<float, largest_block> mid;
    std::copy_n(in, count, high.data());
    onepole_lowpass_float(mid.data(), high.data(), count, settings.c1, state[0]);
    for (std::uint32_t i = 0; i < count; ++i)
        high[i] = (high[i] - mid[i]) * settings.g2;
    onepole_lowpass_float(out, mid.data(), count, settings.c0, state[1]);
    for (std::uint32_t i = 0; i < count; ++i)
        mid[i] = (mid[i] - out[i]) * settings.g1;
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] = (out[i] * settings.g0 + high[i]) + mid[i];
}

} // namespace qelm::turbozerb
