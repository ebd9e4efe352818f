#pragma once

// The hall engine: the unfiltered stereo input feeds an early-reflection generator and, with the
// reflections scaled by the early send, the three-band late core `zrev2_f`. The low and high cuts act
// on both cores' output filters. Output: input x dry level + reflections x early level + late reverb
// x late level.

#include "effects/dragonfly/abstract_dsp.h"
#include "effects/dragonfly/fv3/earlyref.h"
#include "effects/dragonfly/fv3/zrev2.h"

#include <array>

namespace dragonfly::hall {

enum parameter : unsigned int {
    dry,
    early_level,
    late_level,
    size,
    width,
    predelay,
    diffuse,
    low_cut,
    low_xover,
    low_mult,
    high_cut,
    high_xover,
    high_mult,
    spin,
    wander,
    decay,
    early_send,
    modulation,
    parameter_count
};

inline constexpr std::array<float, parameter_count> defaults{80.0f,  10.0f,   20.0f,   24.0f, 100.0f, 4.0f,
                                                             90.0f,  4.0f,    500.0f,  1.3f,  7600.0f, 5500.0f,
                                                             0.5f,   3.3f,    15.0f,   1.3f,  20.0f,  15.0f};

class DragonflyReverbDSP final : public AbstractDSP {
public:
    explicit DragonflyReverbDSP(double sampleRate);

    void setParameterValue(unsigned int index, float value) override { parameters.store(index, value); }
    void run(float const** inputs, float** outputs, unsigned int frames) override;
    void mute() override
    {
        early.mute();
        late.mute();
    }

    void sampleRateChanged(double sampleRate);
    // Line memory for the largest value `largest` that parameter `index` will be given, at the current
    // rate, so that applying any value up to it later allocates nothing (allocates; parameters that
    // size no line are ignored).
    void reserveFor(unsigned int index, float largest);
    // What `mute` and a rate change leave alone: the early core's output filters' state.
    void clearFilters() noexcept { early.muteOutputFilters(); }
    // Applies every pending value again: rebuilds what a failed resize left half made.
    void reapplyAll()
    {
        parameters.forget_applied();
        parameters.apply_changes([this](unsigned int index, float value) { apply(index, value); });
    }
    // Has the next run apply every pending value, moved or not.
    void reapplyParameters() noexcept { parameters.forget_applied(); }
    float getParameterValue(unsigned int index) const noexcept { return parameters.pending(index); }

    fv3::earlyref_f const& earlyCore() const noexcept { return early; }
    fv3::zrev2_f const& lateCore() const noexcept { return late; }
    float getEarlySend() const noexcept { return earlySend; }

private:
    void apply(unsigned int index, float value);

    dragonfly::parameter_frame<parameter_count> parameters{defaults};
    float dryLevel = 0.0f;
    float earlyLevel = 0.0f;
    float earlySend = 0.2f;
    float lateLevel = 0.0f;
    fv3::earlyref_f early;
    fv3::zrev2_f late;
    float earlyL[block_frames] = {};
    float earlyR[block_frames] = {};
    float lateInL[block_frames] = {};
    float lateInR[block_frames] = {};
    float lateL[block_frames] = {};
    float lateR[block_frames] = {};
};

} // namespace dragonfly::hall
