// MV2's flanges and choruses, programs 50 to 69, on float memory held bit for bit to their steps: noise
// through the plug-in's runner and, beside it, through the same frame (program LFOs and output feedback
// at full depth and rate) with the network and its sixteenth-sample read written out below in the
// program's place, at 100 and 150 % from cleared memories and at both ends of the size range from filled
// ones. The program LFOs sweep the reads through every sixteenth of a word; a regrouped sum of the
// half-way estimate, a product formed in double and rounded once, a point taken one word off or the
// outputs exchanged part the two.

#include "emulations/mv2/float_steps.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace {

using qelm::sarvek::output_pair;

// F(B, P): eight times the line at B read Q / 2^23 words back, Q = P x size, in sixteenths of a word.
float sixteenth_read(auto const& s, std::int32_t b, std::uint32_t p)
{
    std::uint64_t const q = std::uint64_t{p} * s.size();
    auto const centre = b - static_cast<std::int32_t>(q >> 23);
    auto const f = static_cast<int>((q >> 19) & 15u);
    std::array<float, 10> w{}; // b0 to b9: the words centre - 5 to centre + 4
    for (int i = 0; i < 10; ++i)
        w[static_cast<std::size_t>(i)] = s.mem(centre - 5 + i);
    float const h = (0.6328125f * (w[5] + w[4]) + -0.052734375f * (w[8] + w[1])) +
                    ((-0.2109375f * (w[6] + w[3]) + 0.10546875f * (w[7] + w[2])) + 0.0263671875f * (w[9] + w[0]));
    if (f < 8)
        return h * static_cast<float>(f) + w[5] * static_cast<float>(8 - f);
    return h * static_cast<float>(16 - f) + w[4] * static_cast<float>(f - 8);
}

// The network of all twenty: the input at W(-102), the right output from program LFO A, the left from B,
// each scaled by the program's sign.
output_pair<float> flange_chorus(auto const& s, auto const& u, float x, float sign)
{
    s.store(-102, x);
    float const a = sixteenth_read(s, -102, u.program_lfo_out[0]);
    float const b = sixteenth_read(s, -102, u.program_lfo_out[1]);
    return {b * sign, a * sign};
}

TEST(mv2_float_flange_chorus_reference, every_flange_and_chorus_runs_bit_for_bit_as_its_steps)
{
    juce::ScopedNoDenormals flushed;
    // The longest read, a chorus of integer part 3 at 150 %, trails the input by some 1530 device samples.
    auto const noise = reference_run::noise(4096);
    for (int program = 50; program <= 69; ++program) {
        bool const negated = program <= 58 && program % 2 == 0;
        float const sign = negated ? -0.125f : 0.125f;
        for (float size : {100.0f, 150.0f}) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", size " << size);
            auto const r = mv2_float_steps::compare(
                {.program = program, .size = size}, noise,
                [sign](auto const& s, auto const& u, float x) { return flange_chorus(s, u, x, sign); });
            EXPECT_EQ(r.first_difference, r.frames) << r;
            EXPECT_TRUE(r.memories_agree) << r;
            EXPECT_TRUE(r.moved);
        }
        reference_run::expect_program_agrees_at_range_ends<qelm::sarvek::device::mv2>(
            program,
            mv2_float_steps::reference_of(
                [sign](auto const& s, auto const& u, float x) { return flange_chorus(s, u, x, sign); }),
            {8}, {0});
    }
}

} // namespace
