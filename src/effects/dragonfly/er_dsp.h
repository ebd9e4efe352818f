#pragma once

// The early-reflections engine: the stereo input goes unfiltered into one early-reflection generator
// whose pattern a program chooses, stretched by the room size and band-limited by the generator's own
// output high-pass (low cut) and low-pass (high cut). Output: input x dry level + reflections x early
// level.

#include "effects/dragonfly/abstract_dsp.h"
#include "effects/dragonfly/fv3/earlyref.h"

#include <array>

namespace dragonfly::er {

enum parameter : unsigned int { dry, wet, program, size, width, low_cut, high_cut, parameter_count };

struct program_entry {
    char const* name;
    long preset; // of the early-reflection generator
};

inline constexpr std::array<program_entry, 8> programs{{
    {"Abrupt Echo", 2},
    {"Backstage Pass", 18},
    {"Concert Venue", 0},
    {"Damaged Goods", 19},
    {"Elevator Pitch", 1},
    {"Floor Thirteen", 13},
    {"Garage Band", 14},
    {"Home Studio", 21},
}};

inline constexpr std::array<float, parameter_count> defaults{80.0f, 20.0f, 2.0f, 20.0f, 100.0f, 50.0f, 10000.0f};

class DragonflyReverbDSP final : public AbstractDSP {
public:
    explicit DragonflyReverbDSP(double sampleRate);

    void setParameterValue(unsigned int index, float value) override { parameters.store(index, value); }
    void run(float const** inputs, float** outputs, unsigned int frames) override;
    void mute() override { early.mute(); }

    void sampleRateChanged(double sampleRate);
    // Line memory for the largest value `largest` that parameter `index` will be given, at the current
    // rate, so that applying any value up to it later allocates nothing (allocates; parameters that
    // size no line are ignored).
    void reserveFor(unsigned int index, float largest);
    // What a rate change leaves alone: the output filters' state.
    void clearOutputFilters() noexcept { early.muteOutputFilters(); }
    float getParameterValue(unsigned int index) const noexcept { return parameters.pending(index); }

    fv3::earlyref_f const& core() const noexcept { return early; }

private:
    void apply(unsigned int index, float value);

    dragonfly::parameter_frame<parameter_count> parameters{defaults};
    float dryLevel = 0.0f;
    float earlyLevel = 0.0f;
    fv3::earlyref_f early;
    float inputL[block_frames] = {};
    float inputR[block_frames] = {};
    float earlyL[block_frames] = {};
    float earlyR[block_frames] = {};
};

} // namespace dragonfly::er
