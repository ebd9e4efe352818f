// ":Pitch Soundtouch" hands its audio to a library whose stage buffers grow as audio arrives, to what
// the pitch, the anti-alias filter, the rate and the calls' lengths ask of them, and after a change
// to what the change leaves in them. The block that creates the effect makes them as large as any of
// that needs, so that no later block touches the heap but one that hands a new pitch or filter mode
// over (the library designs its anti-alias filter anew there, in arrays it allocates): not while audio
// runs at one setting, and not after a move between any two, the extremes and the sudden ones
// included. At rates from 8 kHz to above the library's highest, in host blocks of one frame to more
// than a sub-block of the mixer.

#include "conformance/heap_counter.h"
#include "support/distortion_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace heap = conformance::heap;
namespace fam = qelm::parameters;

constexpr int soundtouch = 49;

struct setting {
    float semitones, detune, mode; // mode: 0 "Normal", 1 to 3 "AA-8" to "AA-128", 5 an unnamed one
    double hold_seconds;
};

// First the moves that leave the most in the library: from three octaves and a semitone down (the
// longest input sequence) to fewer (its store of input turns into output at once), from down to up
// and back (the stages change places and hand their stores over), the longest filter at each end;
// then a walk drawn from a fixed generator over the whole range, holding each setting for a block to
// a second and a half.
std::vector<setting> walk(std::uint32_t seed, double seconds)
{
    std::vector<setting> steps = {
        {0.0f, 0.0f, 0.0f, 1.0},     {-36.0f, -1.0f, 3.0f, 1.5},  {-12.0f, 0.0f, 3.0f, 0.5},
        {-36.0f, -1.0f, 0.0f, 1.0},  {36.0f, 1.0f, 3.0f, 1.0},    {-36.0f, -1.0f, 1.0f, 0.7},
        {0.0f, 0.01f, 2.0f, 0.3},    {0.0f, -0.01f, 2.0f, 0.3},   {36.0f, 1.0f, 0.0f, 0.02},
        {-36.0f, -1.0f, 3.0f, 0.02}, {36.0f, 1.0f, 3.0f, 0.02},   {-36.0f, -1.0f, 3.0f, 1.5},
        {36.0f, 1.0f, 1.0f, 1.5},    {-1.0f, 0.0f, 3.0f, 0.4},    {1.0f, 0.0f, 3.0f, 0.4},
    };
    float const semitones[] = {-36.0f, -24.0f, -12.0f, -7.0f, -1.0f, 0.0f, 1.0f, 7.0f, 12.0f, 24.0f, 36.0f};
    float const detunes[] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
    float const modes[] = {0.0f, 1.0f, 2.0f, 3.0f, 5.0f};
    auto draw = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    double total = 0.0;
    for (auto const& s : steps)
        total += s.hold_seconds;
    while (total < seconds) {
        // Mostly short holds, some long ones.
        double const hold = draw(4) == 0 ? 0.3 + 1.2 * draw(1000) / 1000.0 : 0.001 + 0.1 * draw(1000) / 1000.0;
        steps.push_back({semitones[draw(std::size(semitones))], detunes[draw(std::size(detunes))],
                         modes[draw(std::size(modes))], hold});
        total += hold;
    }
    return steps;
}

struct run_case {
    std::uint32_t rate;
    int block; // host frames per call; the mixer hands the effect sub-blocks of at most 128 of them
    double seconds; // of the walk
};

TEST(soundtouch_heap, after_its_creation_only_a_block_that_hands_over_a_new_setting_allocates)
{
    run_case const cases[] = {
        {48000, 128, 30.0}, {48000, 1, 4.0},      {48000, 37, 12.0},    {48000, 1000, 30.0},
        {8000, 128, 30.0},  {22050, 300, 30.0},   {44100, 128, 30.0},   {96000, 512, 20.0},
        {192000, 128, 12.0}, {192000, 2048, 20.0}, {384000, 256, 6.0},
    };
    constexpr unsigned sub_block = 128;
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, blocks of " << c.block);
        distortion_rig::slot_rig<soundtouch> r(c.rate, 0, static_cast<std::uint32_t>(c.block));
        auto const steps = walk(c.rate + static_cast<std::uint32_t>(c.block), c.seconds);
        std::vector<float> left(static_cast<std::size_t>(c.block)), right(left.size());
        std::array<std::vector<float>, 8> out;
        for (auto& o : out)
            o.assign(left.size(), 0.0f);
        std::uint32_t noise = 5;
        auto fill = [&] {
            for (std::size_t i = 0; i < left.size(); ++i) {
                noise = noise * 1664525u + 1013904223u;
                left[i] = 0.5f * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
                noise = noise * 1664525u + 1013904223u;
                right[i] = 0.5f * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
            }
        };
        // One host block as the effect host runs it: the hand-over, then the sub-blocks.
        auto block = [&] {
            heap::counting_scope scope;
            r.deliver();
            for (unsigned at = 0; at < static_cast<unsigned>(c.block); at += sub_block) {
                unsigned const n = std::min(sub_block, static_cast<unsigned>(c.block) - at);
                float* outs[8];
                for (std::size_t k = 0; k < 8; ++k)
                    outs[k] = out[k].data() + at;
                float const* ins[2] = {left.data() + at, right.data() + at};
                r.effect->process(qelm::xspan<float*>(outs, 8), qelm::xspan<float const*>(ins, 2), n);
            }
            return scope.taken();
        };
        juce::ScopedNoDenormals flushed;

        std::int64_t allocations = 0;
        int allocating_blocks = 0;
        std::string first;
        for (std::size_t s = 0; s < steps.size(); ++s) {
            auto const& step = steps[s];
            r.parameters.set<fam::soundtouch_semitones>(step.semitones);
            r.parameters.set<fam::soundtouch_detune>(step.detune);
            r.parameters.set<fam::soundtouch_mode>(step.mode);
            auto const blocks = std::max<long>(1, static_cast<long>(step.hold_seconds * c.rate / c.block));
            for (long b = 0; b < blocks; ++b) {
                fill();
                auto const used = block();
                if (b == 0 || used.allocations == 0) // the first block hands the setting over
                    continue;
                allocations += used.allocations;
                if (allocating_blocks++ == 0)
                    first = "block " + std::to_string(b) + " after setting " + std::to_string(s) + " ("
                        + std::to_string(step.semitones) + " semitones, detune " + std::to_string(step.detune)
                        + ", mode " + std::to_string(step.mode) + ")";
            }
        }
        EXPECT_EQ(allocations, 0) << "in " << allocating_blocks << " blocks, the first " << first;
    }
}

} // namespace
