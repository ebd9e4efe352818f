// ":Pitch Rubberband" hands a new pitch to its library's stretcher, which sizes its windows, its input and
// output buffers and the window shapes and transforms it keeps for the pitch in force and grows them when a
// lower pitch needs more. The effect's creation makes them as large as the lowest pitch needs, so that
// handing a pitch over leaves the heap alone wherever it moves, as long as the stretcher keeps the length
// of its windows. It doubles them below some 34 semitones down at 32 to 48 kHz, below some 22 and 34 at
// 16 and 22.05 kHz, below some 10 and 22 at 8 and 11.025 kHz, and never changes them within the range at
// 88.2 kHz and above; for each new length it allocates its onset detector's store anew, which nothing can
// prepare. What the stretcher's resampler allocates in the block after a change is not counted here: it
// comes from processing, not from the hand-over.

#include "conformance/heap_counter.h"
#include "support/distortion_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace heap = conformance::heap;
namespace fam = qelm::parameters;

constexpr int rubberband = 48;

struct setting {
    float semitones, detune, mode, formant;
};

// The end of a stretch as the two settings give it, whole semitones of -36 to 36 with a detune of -1 to
// 1, inside the stretch.
setting end_of(float total, bool low, float mode, float formant)
{
    float const whole = std::clamp(low ? std::ceil(total) : std::floor(total), -36.0f, 36.0f);
    return {whole, std::round((total - whole) * 100.0f) / 100.0f, mode, formant};
}

// Sudden moves between the ends of a stretch of the range, then a walk over it drawn from a fixed
// generator (whole semitones and a detune in steps of 0.01); every mode and formant mode along the way,
// future choices included. The host hands semitones over before detune, so the shift a move passes
// through, the new semitones with the old detune, stays in the stretch too.
std::vector<setting> walk(float lowest, float highest, std::uint32_t seed, int steps)
{
    setting const low = end_of(lowest, true, 0.0f, 0.0f), high = end_of(highest, false, 3.0f, 1.0f);
    std::vector<setting> out = {low, high, low, high, low};
    out[2].mode = 1.0f;
    out[3].mode = 2.0f;
    out[4].mode = 12.0f;
    out[4].formant = 5.0f;
    auto draw = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto inside = [&](float shift) { return shift >= lowest && shift <= highest; };
    while (static_cast<int>(out.size()) < steps) {
        float const whole = static_cast<float>(static_cast<int>(draw(73)) - 36);
        float const detune = static_cast<float>(static_cast<int>(draw(201)) - 100) / 100.0f;
        if (inside(whole + detune) && inside(whole + out.back().detune))
            out.push_back({whole, detune, static_cast<float>(draw(5)), static_cast<float>(draw(3))});
    }
    return out;
}

struct run_case {
    std::uint32_t rate;
    std::uint32_t block;
    float lowest, highest; // semitones, within which the stretcher keeps its windows
};

TEST(rubberband_heap, after_its_creation_a_pitch_handed_over_allocates_only_where_the_windows_change_length)
{
    run_case const cases[] = {
        {48000, 128, -33.9f, 37.0f},  {48000, 128, -37.0f, -34.0f}, {48000, 2048, -37.0f, -34.0f},
        {44100, 64, -33.9f, 37.0f},   {44100, 64, -37.0f, -34.0f},  {22050, 128, -33.9f, -22.0f},
        {22050, 300, -37.0f, -34.0f}, {8000, 128, -21.8f, -10.0f},  {8000, 128, -37.0f, -22.0f},
        {96000, 512, -37.0f, 37.0f},  {192000, 128, -37.0f, 37.0f},
    };
    juce::ScopedNoDenormals flushed;
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, blocks of " << c.block << ", " << c.lowest << " to "
                                        << c.highest << " semitones");
        distortion_rig::slot_rig<rubberband> r(c.rate, 0, c.block);
        std::vector<float> const left(c.block, 0.25f), right(c.block, -0.25f);
        std::vector<float> out_l(c.block), out_r(c.block), spare(c.block);
        auto play = [&](int blocks) {
            for (int b = 0; b < blocks; ++b) {
                r.deliver();
                float* outs[8] = {out_l.data(), out_r.data(), spare.data(), spare.data(),
                                  spare.data(),  spare.data(),  spare.data(), spare.data()};
                float const* ins[2] = {left.data(), right.data()};
                r.effect->process(qelm::xspan<float*>(outs, 8), qelm::xspan<float const*>(ins, 2), c.block);
            }
        };
        auto set = [&](setting const& s) {
            r.parameters.set<fam::rubberband_semitones>(s.semitones);
            r.parameters.set<fam::rubberband_detune>(s.detune);
            r.parameters.set<fam::rubberband_mode>(s.mode);
            r.parameters.set<fam::rubberband_formant_mode>(s.formant);
        };
        // Into the stretch from the start settings at its top, a move that may change the windows' length;
        // the lower pitches, which ask for more, come in the walk.
        set(end_of(c.highest, false, 0.0f, 0.0f));
        play(4);

        std::int64_t allocations = 0;
        std::string first;
        auto const steps = walk(c.lowest, c.highest, c.rate + c.block, 80);
        for (std::size_t s = 0; s < steps.size(); ++s) {
            set(steps[s]);
            heap::counts used;
            {
                heap::counting_scope scope;
                r.deliver();
                used = scope.taken();
            }
            if (used.allocations > 0 && allocations == 0)
                first = "setting " + std::to_string(s) + " (" + std::to_string(steps[s].semitones)
                    + " semitones, detune " + std::to_string(steps[s].detune) + ")";
            allocations += used.allocations;
            play(3);
        }
        EXPECT_EQ(allocations, 0) << "the first in " << first;
    }
}

TEST(rubberband_heap, a_pitch_that_changes_the_windows_length_allocates_in_the_hand_over)
{
    // The count sees the library's allocations: the onset detector's store made anew for windows twice
    // as long, three octaves and a semitone down at 48 kHz, and back.
    distortion_rig::slot_rig<rubberband> r(48000, 0, 128);
    std::vector<float> const in(128, 0.25f);
    for (float const shift : {-37.0f, 0.0f}) {
        auto const s = end_of(shift, true, 0.0f, 0.0f);
        r.parameters.set<fam::rubberband_semitones>(s.semitones);
        r.parameters.set<fam::rubberband_detune>(s.detune);
        heap::counts used;
        {
            heap::counting_scope scope;
            r.deliver();
            used = scope.taken();
        }
        EXPECT_GT(used.allocations, 0) << shift << " semitones";
        r.render(in, in, 128);
    }
}

} // namespace
