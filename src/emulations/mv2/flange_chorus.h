#pragma once

// MV2's flanges and choruses, programs 50 to 69, on either memory: one line written at M[32666] and read
// twice, each read at a delay swept by one of the two program LFOs (A sets the right output's delay, B the
// left one's). The twenty programs differ only in their LFO record, which the unit loads with the
// program, and in sign: 50, 52, 54, 56 and 58 negate both outputs. They read neither the LFO bank nor the
// tap reader, so the modtype does not reach them.
//
// The runner hands them the quantised input with the previous outputs' mean already fed back and held to
// +-S, and steps their LFOs every eighth device sample before the program runs.

#include "emulations/program_notation.h"
#include "emulations/runner_frame.h"

#include <array>
#include <cstdint>

namespace qelm::sarvek::mv2 {

// The line's head: the input goes in here, and the reads sit below it, at most 2046 words (a chorus of
// integer part 3 at 200 %).
inline constexpr std::int32_t flange_line = 32666;

// F: eight times the line read at a delay of (LFO output x size) / 2^23 words, in sixteenths of a word.
// The whole words pick x5 = the word at that delay and x4 = the one behind it; the fraction moves from x5
// (0) through their midpoint h (8) toward x4. h is the ten-word half-band estimate
// 81/128 (x4 + x5) + 27/256 (x2 + x7) - 27/128 (x3 + x6) - 27/512 (x1 + x8) + 27/1024 (x0 + x9),
// each term truncated by itself.
template <class Memory>
[[nodiscard]] std::int32_t fractional_read(Memory const& m, std::uint32_t lfo, std::uint64_t size) noexcept
{
    std::uint64_t const a = std::uint64_t{lfo} * size;
    // x0 sits five words below the read point; 32-bit offsets wrap as the addresses do.
    auto const x0 = static_cast<std::int32_t>(static_cast<std::uint32_t>(flange_line) - 5u -
                                              static_cast<std::uint32_t>(a >> 23));
    std::array<std::int32_t, 10> x{};
    for (std::int32_t i = 0; i < 10; ++i)
        x[static_cast<std::size_t>(i)] = m[x0 + i];
    std::int32_t const h = mul_div<81, 128>(x[4] + x[5]) + mul_div<27, 256>(x[2] + x[7]) -
                           mul_div<27, 128>(x[3] + x[6]) - mul_div<27, 512>(x[1] + x[8]) +
                           mul_div<27, 1024>(x[0] + x[9]);
    auto const f = static_cast<std::int32_t>((a & 0x7fffffu) >> 19);
    if (f <= 7)
        return x[5] * (8 - f) + h * f;
    return h * (16 - f) + x[4] * (f - 8);
}

// One device sample of programs 50 to 69. `Run` is the runner's run context (a test's may record the
// store); the unit gives `write_pos` and the program LFOs' outputs of this sample.
template <bool Inverted, class Run>
[[nodiscard]] output_pair<std::int32_t> int16_flange_chorus(mv2_unit const& u, Run& context, std::int32_t in) noexcept
{
    program_memory<Run> const m(context, u.write_pos);
    m.store(flange_line, in);
    std::int32_t const right = div<8>(fractional_read(m, u.program_lfo_out[0], context.size));
    std::int32_t const left = div<8>(fractional_read(m, u.program_lfo_out[1], context.size));
    if constexpr (Inverted)
        return {-left, -right};
    else
        return {left, right};
}

// F on float memory: the same ten words and sixteenths in single precision, each pair summed before its
// coefficient scales it, the sums grouped as below; nothing truncates.
[[nodiscard]] inline float fractional_read(float const* memory, std::uint32_t write_pos, std::uint32_t lfo,
                                           std::uint64_t size) noexcept
{
    std::uint64_t const a = std::uint64_t{lfo} * size;
    std::uint32_t const x0 = write_pos + static_cast<std::uint32_t>(flange_line) - 5u - static_cast<std::uint32_t>(a >> 23);
    std::array<float, 10> b{};
    for (std::uint32_t i = 0; i < 10; ++i)
        b[i] = memory[(x0 + i) & delay_mask];
    float const h = (0.6328125f * (b[5] + b[4]) + -0.052734375f * (b[8] + b[1])) +
                    ((-0.2109375f * (b[6] + b[3]) + 0.10546875f * (b[7] + b[2])) + 0.0263671875f * (b[9] + b[0]));
    auto const f = static_cast<std::int32_t>((a >> 19) & 15u);
    if (f < 8)
        return h * static_cast<float>(f) + b[5] * static_cast<float>(8 - f);
    return h * static_cast<float>(16 - f) + b[4] * static_cast<float>(f - 8);
}

// One device sample of programs 50 to 69 on float memory: F is eight times the signal, so each read is
// scaled by an eighth, and by minus an eighth in programs 50, 52, 54, 56 and 58.
template <bool Inverted, class Run>
[[nodiscard]] output_pair<float> float_flange_chorus(mv2_unit const& u, Run& context, float in) noexcept
{
    program_memory<Run> const m(context, u.write_pos);
    m.store(flange_line, in);
    constexpr float s = Inverted ? -0.125f : 0.125f;
    float const right = fractional_read(context.memory, u.write_pos, u.program_lfo_out[0], context.size) * s;
    float const left = fractional_read(context.memory, u.write_pos, u.program_lfo_out[1], context.size) * s;
    return {left, right};
}

} // namespace qelm::sarvek::mv2
