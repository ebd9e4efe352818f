#pragma once

// The four-lane LFO bank every TurboZerb engine carries: four phases that the engine advances by their
// increments once per frame (2^32 is one cycle) and reads as parabolic sines. The increments follow the
// modulation amount by each algorithm's rate law and are the same in the three number modes.

#include "turbozerb/algorithms.h"
#include "turbozerb/number_formats.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace qelm::turbozerb {

struct lfo_bank {
    alignas(16) std::array<std::uint32_t, 4> increments{};
    alignas(16) std::array<std::uint32_t, 4> phases{};
};

// The four lane rates in hertz for the modulation amount m (0 to 1), each product and sum rounded to
// single precision in the order of the algorithm's law.
[[nodiscard]] std::array<float, 4> lfo_rates(algorithm a, float m) noexcept;

// increments[k] = float(f_k x T) x 2^32, truncated; the phases are left as they are.
void set_lfo_rates(lfo_bank& bank, algorithm a, float m, float sample_period) noexcept;

// A sine made of two parabolic arcs over the phase, 4x(1 - x) on each half cycle, in q27 (-1 to just
// under 1). This form is offset by one phase step: it is 0 at phases 1 and 2^31 + 1. Inline: the
// engines read four lanes a frame.
[[nodiscard]] inline q27 parabolic_sine_q27(std::uint32_t phase) noexcept
{
    // Phases 1 to 2^31 (read unsigned) are the positive half; h = -|phase - 1| in 32-bit wrap.
    auto const t = static_cast<std::int32_t>(phase - 1u);
    bool const positive = t >= 0;
    auto const h = static_cast<std::int32_t>(positive ? 1u - phase : phase - 1u);
    auto const square = static_cast<std::int32_t>(static_cast<std::uint64_t>(std::int64_t{h} * h) >> 31);
    auto const u = static_cast<std::int32_t>((static_cast<std::uint32_t>(square) + static_cast<std::uint32_t>(h)) << 2);
    // -(-2^31) saturates: the arc's crest is the largest q31.
    std::int32_t const w = positive ? (u == INT32_MIN ? INT32_MAX : -u) : u;
    return w >> 4;
}

// The same arcs in single precision: 0 at phases 0 and 2^31, 1 at 2^30, -1 at 3 x 2^30.
[[nodiscard]] inline float parabolic_sine(std::uint32_t phase) noexcept
{
    auto const signed_phase = static_cast<std::int32_t>(phase);
    double const z = signed_phase == INT32_MIN ? -0x1p31 : -static_cast<double>(std::abs(signed_phase));
    auto const arc = static_cast<float>((z * 0x1p-60 + 0x1p-29) * z);
    return signed_phase < 0 ? arc : -arc;
}

} // namespace qelm::turbozerb
