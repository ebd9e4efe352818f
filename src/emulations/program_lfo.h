#pragma once

// MV2's program LFOs: the flanges and choruses (programs 50 to 69) sweep their delays with two integer
// generators of their own, a triangle or a coupled-form sine, described per program by one record of
// `program_lfo_specs`. The unit's four-LFO bank keeps running beside them. MV1 and MFX have none.
//
// How MV2 drives them:
// - `clear_state` zeroes `program_lfo_out` and sets `program_lfo_spec_ptr` to null, then ends with
//   `load_program_lfos(program, mod_rate, program_lfo_spec_ptr, program_lfos, program_lfo_base_rates)`.
//   For programs 50 to 69 that loads and restarts both generators at rates scaled by `mod_rate`; for the
//   others it leaves the generators as they are, and with no record they are not stepped.
// - The mod_rate setter and reset, once they have set `mod_rate`, call
//   `rescale_program_lfos(mod_rate, program_lfo_spec_ptr, program_lfos, program_lfo_base_rates)`, so the
//   rates follow the setting without a reload.
// - The runners, once per device sample after the LFO bank and before the program, while
//   `program_lfo_spec_ptr` is set and `write_pos` & 7 is 0, call
//   `step_program_lfos(*program_lfo_spec_ptr, program_lfos, program_lfo_out)`; the outputs hold in between.

#include <array>
#include <cstddef>
#include <cstdint>

namespace qelm::sarvek {

struct program_lfo;
using program_lfo_step_fn = std::int32_t (*)(program_lfo&) noexcept;
using program_lfo_reset_fn = void (*)(program_lfo&) noexcept;

// One generator. The triangle keeps `position` and `rising`, the sine `x` and `y`; the sine reads `rate`
// and `amplitude` as signed 16-bit numbers.
struct program_lfo {
    program_lfo_step_fn step_fn = nullptr; // returns the new output; 16 bits of it are used
    program_lfo_reset_fn reset_fn = nullptr;
    std::int32_t rate = 0; // step size (triangle) or coupling coefficient (sine, about rate / 65536 rad a step)
    std::int32_t amplitude = 0;
    std::int32_t position = 0;
    std::int32_t rising = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Runs between 0 and `amplitude` inclusive; the step that would pass an end returns that end and turns.
inline std::int32_t triangle_lfo_step(program_lfo& lfo) noexcept
{
    if (lfo.rising) {
        lfo.position += lfo.rate;
        if (lfo.position > lfo.amplitude) {
            lfo.position = lfo.amplitude;
            lfo.rising = 0;
        }
    } else {
        lfo.position -= lfo.rate;
        if (lfo.position < 0) {
            lfo.position = 0;
            lfo.rising = 1;
        }
    }
    return lfo.position;
}

inline void triangle_lfo_reset(program_lfo& lfo) noexcept
{
    lfo.position = 0;
    lfo.rising = 1;
}

// A coupled-form oscillator: y then x, each product shifted arithmetically (toward minus infinity) and
// held within +-A; the output is x in offset binary (0x8000 the centre).
inline std::int32_t sine_lfo_step(program_lfo& lfo) noexcept
{
    std::int32_t const r = static_cast<std::int16_t>(lfo.rate & 0xffff);
    std::int32_t const a = static_cast<std::int16_t>(lfo.amplitude & 0xffff);
    auto const hold = [a](std::int32_t v) { return v > a ? a : (v < -a ? -a : v); };
    lfo.y = hold(lfo.y + ((r * lfo.x) >> 16));
    lfo.x = hold(lfo.x - ((r * lfo.y) >> 16));
    return lfo.x ^ 0x8000;
}

// x at 0 and y at the amplitude with its low byte cleared: the radius of the curve x traces.
inline void sine_lfo_reset(program_lfo& lfo) noexcept
{
    lfo.x = 0;
    lfo.y = lfo.amplitude & 0xff00;
}

// The generators of one program. `program`, `triggered` and `tail` describe the program and are not read.
struct program_lfo_spec {
    std::int32_t program;
    program_lfo_step_fn step_fn;
    program_lfo_reset_fn reset_fn;
    std::uint16_t amplitude;
    std::uint8_t triggered;
    std::uint8_t integer_a; // placed above generator A's 16 bits in its output
    std::uint8_t integer_b;
    std::uint16_t rate_a; // before the mod_rate scaling
    std::uint16_t rate_b;
    std::uint16_t tail;
};

inline constexpr std::uint8_t first_program_lfo_program = 50;

namespace detail {
inline constexpr program_lfo_spec triangle_lfo_spec(std::int32_t program, std::uint16_t amplitude, std::uint8_t triggered,
                                                    std::uint16_t rate_a, std::uint16_t rate_b, std::uint16_t tail) noexcept
{
    return {program, triangle_lfo_step, triangle_lfo_reset, amplitude, triggered, 0, 0, rate_a, rate_b, tail};
}
inline constexpr program_lfo_spec sine_lfo_spec(std::int32_t program, std::uint16_t amplitude, std::uint8_t integer_a,
                                                std::uint8_t integer_b, std::uint16_t rate_a, std::uint16_t rate_b) noexcept
{
    return {program, sine_lfo_step, sine_lfo_reset, amplitude, 0, integer_a, integer_b, rate_a, rate_b, 128};
}
} // namespace detail

// Programs 50 to 69 in order: the flanges on triangles, the choruses on sines.
inline constexpr std::array<program_lfo_spec, 20> program_lfo_specs{{
    detail::triangle_lfo_spec(50, 0x3FFF, 1, 3, 3, 192),
    detail::triangle_lfo_spec(51, 0x3FFF, 0, 3, 5, 128),
    detail::triangle_lfo_spec(52, 0x3FFF, 0, 5, 5, 192),
    detail::triangle_lfo_spec(53, 0x7FFF, 1, 6, 7, 128),
    detail::triangle_lfo_spec(54, 0x7FFF, 0, 5, 5, 192),
    detail::triangle_lfo_spec(55, 0x7FFF, 0, 12, 12, 128),
    detail::triangle_lfo_spec(56, 0x7FFF, 0, 17, 17, 192),
    detail::triangle_lfo_spec(57, 0xFFFF, 1, 19, 23, 128),
    detail::triangle_lfo_spec(58, 0xFFFF, 0, 13, 14, 192),
    detail::triangle_lfo_spec(59, 0xFFFF, 0, 23, 17, 128),
    detail::sine_lfo_spec(60, 0x7EFF, 1, 3, 39, 27),
    detail::sine_lfo_spec(61, 0x3EFF, 2, 3, 46, 61),
    detail::sine_lfo_spec(62, 0x7EFF, 2, 1, 45, 58),
    detail::sine_lfo_spec(63, 0x7EFF, 3, 2, 64, 69),
    detail::sine_lfo_spec(64, 0x3EFF, 2, 3, 79, 121),
    detail::sine_lfo_spec(65, 0x3EFF, 2, 1, 148, 122),
    detail::sine_lfo_spec(66, 0x7EFF, 2, 1, 79, 65),
    detail::sine_lfo_spec(67, 0x3EFF, 1, 2, 112, 142),
    detail::sine_lfo_spec(68, 0x1EFF, 1, 1, 936, 868),
    detail::sine_lfo_spec(69, 0x1EFF, 1, 1, 1020, 1020),
}};

// The record of an MV2 program, or null for a program without program LFOs.
[[nodiscard]] inline program_lfo_spec const* program_lfo_spec_for(std::uint8_t program) noexcept
{
    unsigned const index = static_cast<unsigned>(program) - first_program_lfo_program;
    return index < program_lfo_specs.size() ? &program_lfo_specs[index] : nullptr;
}

// The rates for `mod_rate` while a record is loaded: trunc(base x (mod_rate x 0.02)) in single precision,
// never below 1 (mod_rate 50 keeps the record's rates, 100 doubles them, 1 takes a fiftieth).
inline void rescale_program_lfos(float mod_rate, program_lfo_spec const* program_lfo_spec_ptr,
                                 std::array<program_lfo, 2>& program_lfos,
                                 std::array<std::int32_t, 2> const& program_lfo_base_rates) noexcept
{
    if (program_lfo_spec_ptr == nullptr)
        return;
    float const k = mod_rate * 0.02f;
    for (std::size_t i = 0; i < 2; ++i) {
        auto const r = static_cast<std::int32_t>(static_cast<float>(program_lfo_base_rates[i]) * k);
        program_lfos[i].rate = r < 2 ? 1 : r;
    }
}

// Both generators from the committed program's record, restarted; a program without a record keeps the
// generators as they stand and only takes their current rates as its base rates.
inline void load_program_lfos(std::uint8_t program, float mod_rate, program_lfo_spec const*& program_lfo_spec_ptr,
                              std::array<program_lfo, 2>& program_lfos,
                              std::array<std::int32_t, 2>& program_lfo_base_rates) noexcept
{
    program_lfo_spec const* const spec = program_lfo_spec_for(program);
    program_lfo_spec_ptr = spec;
    if (spec == nullptr) {
        program_lfo_base_rates = {program_lfos[0].rate, program_lfos[1].rate};
        return;
    }
    std::array<std::uint16_t, 2> const rates{spec->rate_a, spec->rate_b};
    for (std::size_t i = 0; i < 2; ++i) {
        program_lfo& lfo = program_lfos[i];
        lfo.step_fn = spec->step_fn;
        lfo.reset_fn = spec->reset_fn;
        lfo.rate = rates[i];
        lfo.amplitude = spec->amplitude;
        lfo.reset_fn(lfo);
    }
    program_lfo_base_rates = {rates[0], rates[1]};
    rescale_program_lfos(mod_rate, program_lfo_spec_ptr, program_lfos, program_lfo_base_rates);
}

// One step of both generators: each output is the record's integer part above the generator's 16 bits.
inline void step_program_lfos(program_lfo_spec const& spec, std::array<program_lfo, 2>& program_lfos,
                              std::array<std::uint32_t, 2>& program_lfo_out) noexcept
{
    std::array<std::uint32_t, 2> const integers{spec.integer_a, spec.integer_b};
    for (std::size_t i = 0; i < 2; ++i) {
        auto const value = static_cast<std::uint32_t>(program_lfos[i].step_fn(program_lfos[i])) & 0xffffu;
        program_lfo_out[i] = (integers[i] << 16) | value;
    }
}

} // namespace qelm::sarvek
