#pragma once

// The program LFOs of MV2's flanges and choruses (programs 50 to 69) as their records give them, written
// out here rather than taken from the unit's table: generator, amplitude, the integer parts above the
// 16-bit values, rates A and B before the mod_rate scaling, and the two fields the unit keeps but never
// reads; beside them the laws that turn a record into its running generators (the scaled rate, the start
// state, one step), so that a test holds the unit's records and loading to these and not to themselves.

#include <algorithm>
#include <cstdint>

namespace program_lfo_law {

struct record {
    int program;
    bool sine; // else a triangle
    std::int32_t amplitude;
    std::uint32_t integer_a, integer_b;
    std::int32_t rate_a, rate_b;
    bool triggered;
    std::uint16_t tail;
};

inline constexpr record records[] = {
    {50, false, 0x3FFF, 0, 0, 3, 3, true, 192},       {51, false, 0x3FFF, 0, 0, 3, 5, false, 128},
    {52, false, 0x3FFF, 0, 0, 5, 5, false, 192},      {53, false, 0x7FFF, 0, 0, 6, 7, true, 128},
    {54, false, 0x7FFF, 0, 0, 5, 5, false, 192},      {55, false, 0x7FFF, 0, 0, 12, 12, false, 128},
    {56, false, 0x7FFF, 0, 0, 17, 17, false, 192},    {57, false, 0xFFFF, 0, 0, 19, 23, true, 128},
    {58, false, 0xFFFF, 0, 0, 13, 14, false, 192},    {59, false, 0xFFFF, 0, 0, 23, 17, false, 128},
    {60, true, 0x7EFF, 1, 3, 39, 27, false, 128},     {61, true, 0x3EFF, 2, 3, 46, 61, false, 128},
    {62, true, 0x7EFF, 2, 1, 45, 58, false, 128},     {63, true, 0x7EFF, 3, 2, 64, 69, false, 128},
    {64, true, 0x3EFF, 2, 3, 79, 121, false, 128},    {65, true, 0x3EFF, 2, 1, 148, 122, false, 128},
    {66, true, 0x7EFF, 2, 1, 79, 65, false, 128},     {67, true, 0x3EFF, 1, 2, 112, 142, false, 128},
    {68, true, 0x1EFF, 1, 1, 936, 868, false, 128},   {69, true, 0x1EFF, 1, 1, 1020, 1020, false, 128},
};

// A rate for the mod_rate setting: the base times (mod_rate x 0.02), both in single precision, truncated,
// and a result below 2 taken as 1 so that no generator stands.
inline std::int32_t scaled_rate(std::int32_t base, float mod_rate)
{
    auto const v = static_cast<std::int32_t>(static_cast<float>(base) * (mod_rate * 0.02f));
    return v < 2 ? 1 : v;
}

// One generator from its start: a triangle at 0 rising, a sine with x at 0 and y at the amplitude with
// its low byte cleared. `step` returns the 16-bit value the output carries under its integer part.
struct generator {
    bool sine;
    std::int32_t amplitude, rate;
    std::int32_t position = 0;
    bool rising = true;
    std::int32_t x = 0, y = 0;

    generator(bool s, std::int32_t a, std::int32_t r) : sine(s), amplitude(a), rate(r)
    {
        if (sine)
            y = (a >> 8) << 8;
    }
    std::uint32_t step()
    {
        if (!sine) {
            if (rising) {
                position += rate;
                if (position > amplitude) {
                    position = amplitude;
                    rising = false;
                }
            } else {
                position -= rate;
                if (position < 0) {
                    position = 0;
                    rising = true;
                }
            }
            return static_cast<std::uint32_t>(position) & 0xffffu;
        }
        auto const a = static_cast<std::int16_t>(amplitude);
        auto const r = static_cast<std::int16_t>(rate);
        y = std::clamp<std::int32_t>(((r * x) >> 16) + y, -a, a);
        x = std::clamp<std::int32_t>(x - ((r * y) >> 16), -a, a);
        return (static_cast<std::uint32_t>(x) ^ 0x8000u) & 0xffffu;
    }
};

} // namespace program_lfo_law
