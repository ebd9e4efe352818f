#pragma once

// The four LFOs that sweep the modulated delay reads of all three units (MV1, MV2, MFX): their rates and
// phase steps, and the bank that turns four 32-bit phases into four 16-bit outputs once per device sample.
//
// How the unit drives it:
// - The modtype, mod_rate and mod_amount setters, and reset once it has set `mod_rate` 50 and
//   `modtype_pending` 0, store `lfo_increments = lfo_increments_for(modtype_pending, mod_rate,
//   device_period)`. The pending modtype counts: its pattern moves the rates at once while the modtype
//   itself waits for its fade. The increments keep the `device_period` they were made with: a new clock
//   does not recompute them, and on a new unit (`device_period` still 0) they stay 0 until an LFO setter
//   runs. No other LFO coefficient is kept; nothing would read it.
// - The mod_amount setter stores `mod_depth = mod_depth_for(mod_amount)`.
// - The preparation sets `lfo_phases = lfo_start_phases`.
// - The runners call `step_lfo_bank<crest>(lfo_phases, lfo_increments, lfo_out, modtype & 7)` once per
//   device sample, before the program of that sample, for every program (the pass-through and the
//   "future choice" entries that run nothing included), with the committed modtype and the unit's
//   triangle crest: `mv1_triangle_crest` for MV1, `triangle_crest` for MV2 and MFX.

#include <array>
#include <cstddef>
#include <cstdint>

namespace qelm::sarvek {

// The phases a preparation starts the four LFOs at: the second and fourth a quarter cycle ahead.
inline constexpr std::array<std::uint32_t, 4> lfo_start_phases{0u, 0x40000000u, 0u, 0x40000000u};

// One LFO's rate law: hertz = base + slope x (mod_rate / 100)^2; a negative slope can drive the rate
// below 0, and that LFO then runs backwards.
struct lfo_rate_law {
    float base;
    float slope;
};

// The four laws of each pattern (modtype & 7).
inline constexpr std::array<std::array<lfo_rate_law, 4>, 8> lfo_rate_laws{{
    {{{0.27f, 0.73f}, {0.27f, 0.73f}, {0.28f, 0.73f}, {0.28f, 0.73f}}},
    {{{0.27f, 0.73f}, {0.27f, 0.73f}, {0.28f, 0.73f}, {0.28f, 0.73f}}},
    {{{0.27f, 0.73f}, {0.27f, 0.73f}, {0.28f, 1.13f}, {0.28f, 1.13f}}},
    {{{0.27f, 0.73f}, {0.27f, 0.73f}, {0.28f, 1.13f}, {0.28f, 1.13f}}},
    {{{0.47f, 0.73f}, {0.17f, 0.73f}, {0.18f, 1.13f}, {0.68f, 2.13f}}},
    {{{0.47f, 0.73f}, {0.17f, 0.73f}, {0.18f, 1.13f}, {0.68f, 2.13f}}},
    {{{0.31f, 0.89f}, {0.42f, -1.34f}, {0.53f, 2.14f}, {0.62f, 3.70f}}},
    {{{4.31f, 4.89f}, {4.42f, -6.34f}, {6.53f, 5.14f}, {11.62f, -6.70f}}},
}};

// The four rates in hertz, in single precision: g = (mod_rate x 0.01)^2, then base + slope x g.
[[nodiscard]] inline std::array<float, 4> lfo_rates(std::uint8_t modtype, float mod_rate) noexcept
{
    float const r = mod_rate * 0.01f;
    float const g = r * r;
    auto const& laws = lfo_rate_laws[modtype & 7u];
    std::array<float, 4> rates{};
    for (std::size_t k = 0; k < 4; ++k)
        rates[k] = laws[k].base + laws[k].slope * g;
    return rates;
}

// Phase steps per device sample (2^32 is one cycle): rate x (2^32 x device_period) in single precision,
// truncated toward zero through a signed 64-bit integer, so that a negative rate wraps modulo 2^32 into a
// step that runs the phase backwards.
[[nodiscard]] inline std::array<std::uint32_t, 4> lfo_increments_for(std::uint8_t modtype, float mod_rate,
                                                                     float device_period) noexcept
{
    float const per_hertz = 4294967296.0f * device_period;
    std::array<float, 4> const rates = lfo_rates(modtype, mod_rate);
    std::array<std::uint32_t, 4> increments{};
    for (std::size_t k = 0; k < 4; ++k)
        increments[k] = static_cast<std::uint32_t>(static_cast<std::int64_t>(rates[k] * per_hertz));
    return increments;
}

// The sweep depth on a 16.16 scale, 65536 x (mod_amount / 100)^3, grouped as the setter has always
// formed it: (a x 655.36) x (a x 0.01)^2.
[[nodiscard]] inline float mod_depth_for(float mod_amount) noexcept
{
    float const r = mod_amount * 0.01f;
    return (mod_amount * 655.36f) * (r * r);
}

// The amplitude multipliers K of the four outputs for each pattern: an output swings K / 65536 around
// its centre (about 19800 to 20200 steps).
inline constexpr std::array<std::array<std::int64_t, 4>, 8> lfo_amplitudes{{
    {1325400064, 1320534671, 1303254139, 1298220974},
    {1305267405, 1325400064, 1320534671, 1298220974},
    {1305267405, 1310636114, 1320534671, 1298220974},
    {1305267405, 1310636114, 1320534671, 1298220974},
    {1296878797, 1320366899, 1296878797, 1296878797},
    {1296878797, 1296878797, 1296878797, 1320366899},
    {1325400064, 1320534671, 1318185861, 1310636114},
    {1317011456, 1310300570, 1313656013, 1296878797},
}};

// The triangle's crest differs by unit: MV1's wave reaches 2^31 at a quarter cycle (`lfo_out` 52992 on
// the largest K), MV2's and MFX's stop one below (52991). The parabola's crest is 2^31 - 1 on every unit.
inline constexpr std::int64_t mv1_triangle_crest = std::int64_t{1} << 31;
inline constexpr std::int64_t triangle_crest = (std::int64_t{1} << 31) - 1;

// Patterns 0 to 5: 0 at phase 0, the crest at 2^30, 0 at 2^31, -2^31 at 3 x 2^30.
[[nodiscard]] constexpr std::int64_t triangle_wave(std::uint32_t phase, std::int64_t crest) noexcept
{
    auto const u = static_cast<std::int32_t>(phase + 0x40000000u);
    std::int64_t const half = u >> 1; // floor(u / 2)
    std::int64_t const w = 4 * (half < 0 ? -half : half) - (std::int64_t{1} << 31);
    return w < crest ? w : crest;
}

// Patterns 6 and 7: a sine of two parabolic arcs in the triangle's phase, 4 m (1 - m / 2^31) on each half,
// m the distance from phase 1 (or from phase 2^31 + 1 on the negative half), held within +-(2^31 - 1).
[[nodiscard]] constexpr std::int64_t parabola_wave(std::uint32_t phase) noexcept
{
    std::uint32_t const q = phase - 1u;
    bool const positive = q < 0x80000000u;
    std::uint64_t const m = positive ? q : (std::uint64_t{1} << 32) - q;
    std::int64_t h = 4 * static_cast<std::int64_t>(m - ((m * m) >> 31));
    if (h > triangle_crest)
        h = triangle_crest;
    return positive ? h : -h;
}

// An output in offset binary: floor(w x K / 2^47) about the centre 32768, in 16 bits.
[[nodiscard]] constexpr std::uint32_t lfo_output(std::int64_t wave, std::int64_t amplitude) noexcept
{
    return static_cast<std::uint32_t>(((wave * amplitude) >> 47) + 32768) & 0xffffu;
}

// One device sample of the bank: each phase advances by its step (wrapping), and the output is read at the
// new phase with the committed modtype's wave and amplitudes.
template <std::int64_t Crest>
inline void step_lfo_bank(std::array<std::uint32_t, 4>& lfo_phases, std::array<std::uint32_t, 4> const& lfo_increments,
                          std::array<std::uint32_t, 4>& lfo_out, std::uint8_t modtype) noexcept
{
    std::uint32_t const pattern = modtype & 7u;
    auto const& amplitudes = lfo_amplitudes[pattern];
    for (std::size_t k = 0; k < 4; ++k)
        lfo_phases[k] += lfo_increments[k];
    if (pattern < 6) {
        for (std::size_t k = 0; k < 4; ++k)
            lfo_out[k] = lfo_output(triangle_wave(lfo_phases[k], Crest), amplitudes[k]);
    } else {
        for (std::size_t k = 0; k < 4; ++k)
            lfo_out[k] = lfo_output(parabola_wave(lfo_phases[k]), amplitudes[k]);
    }
}

} // namespace qelm::sarvek
