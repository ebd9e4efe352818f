// MV2's flanges and choruses 50 to 69 on 16-bit memory word for word beside a transcription of their one
// listing and its fractional read: noise through the unit's runner and through the same frame (with its
// program LFOs, stepped every eighth device sample, and its feedback of the previous outputs at full
// amount) with the listing in the program's place. Each read takes ten words about its delay, forms the
// midpoint of the middle two from them with every term truncated by itself, and moves from the nearer word
// through the midpoint towards the farther one in sixteenths of a sample; 50, 52, 54, 56 and 58 negate both
// outputs. At the full mod rate the generators run at twice their records' rates, and at 25 % and 200 %
// the delays shrink and stretch with the size.

#include "emulations/transcribed_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

template <class Unit, class Steps>
auto listing(int program, Unit const& u, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    static_assert(!Steps::floats);
    auto const word = [&](std::uint32_t index) -> sample { return s.context.memory[index & 0x7fffu]; };
    // F(j): eight times the word at the delay that program LFO j sets, interpolated in sixteenths.
    auto const F = [&](std::size_t j) -> sample {
        std::uint64_t const a = std::uint64_t{u.program_lfo_out[j]} * s.context.size;
        std::uint32_t const q = s.wp + 32666u - static_cast<std::uint32_t>(a >> 23);
        std::array<sample, 10> x{};
        for (std::uint32_t i = 0; i < 10; ++i)
            x[i] = word(q - 5 + i);
        sample const h = 81 * (x[4] + x[5]) / 128 + 27 * (x[2] + x[7]) / 256 - 27 * (x[3] + x[6]) / 128 -
                         27 * (x[1] + x[8]) / 512 + 27 * (x[0] + x[9]) / 1024;
        auto const f = static_cast<sample>((a & 0x7fffffu) >> 19);
        return f <= 7 ? x[5] * (8 - f) + h * f : h * (16 - f) + x[4] * (f - 8);
    };
    bool const inverted = program == 50 || program == 52 || program == 54 || program == 56 || program == 58;

    s.store(32666, s.input(in));                       // 1
    sample const s1 = F(0);                            // 2
    sample const s2 = F(1);                            // 3
    sample const left = inverted ? -(s2 / 8) : s2 / 8; // 4
    sample const right = inverted ? -(s1 / 8) : s1 / 8; // 5
    return qelm::sarvek::output_pair<sample>{left, right};
}

TEST(mv2_int16_flange_chorus_reference, programs_50_to_69_run_word_for_word_as_their_listing_on_the_16_bit_engine)
{
    for (int program = 50; program <= 69; ++program) {
        transcribed::expect_word_for_word_at<qelm::sarvek::device::mv2>(
            program,
            [program](auto const& u, auto const& s, auto in) {
                if constexpr (std::decay_t<decltype(s)>::floats)
                    return qelm::sarvek::output_pair<float>{}; // the 16-bit engine only
                else
                    return listing(program, u, s, in);
            },
            {25.0f, 100.0f, 200.0f}, 3000, {2}, {0});
    }
}

} // namespace
