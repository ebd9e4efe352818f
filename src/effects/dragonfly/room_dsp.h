#pragma once

// The room engine: the stereo input, band-limited by a first-order high-pass (low cut) and low-pass
// (high cut), feeds an early-reflection generator and, with the reflections scaled by the early send,
// the late core `progenitor2_f`, whose feedback gets a bass boost that follows size and decay.
// Output: input x dry level + reflections x early level + late reverb x late level.

#include "effects/dragonfly/abstract_dsp.h"
#include "effects/dragonfly/input_band.h"
#include "effects/dragonfly/fv3/earlyref.h"
#include "effects/dragonfly/fv3/filters.h"
#include "effects/dragonfly/fv3/progenitor2.h"

#include <array>

namespace dragonfly::room {

enum parameter : unsigned int {
    dry,
    early_level,
    early_send,
    late_level,
    size,
    width,
    predelay,
    decay,
    diffuse,
    spin,
    wander,
    high_cut,
    early_damp,
    late_damp,
    boost,
    boost_freq,
    low_cut,
    parameter_count
};

inline constexpr std::array<float, parameter_count> defaults{80.0f, 10.0f,   20.0f,    20.0f, 12.0f, 100.0f,
                                                             8.0f,  0.4f,    70.0f,    0.8f,  40.0f, 16000.0f,
                                                             10000.0f, 9400.0f, 50.0f, 600.0f, 4.0f};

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
    void setInputLPF(float hz) noexcept { inputBand.setHighCut(hz); }
    void setInputHPF(float hz) noexcept { inputBand.setLowCut(hz); }
    // Everything `mute` and a rate change leave alone: the input filters' and the early core's
    // output filters' state.
    void clearFilters() noexcept;
    // As srand(s) for the late core's noise.
    void seedNoise(unsigned s) noexcept { late.seedNoise(s); }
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
    fv3::progenitor2_f const& lateCore() const noexcept { return late; }
    float getEarlySend() const noexcept { return earlySend; }

private:
    void apply(unsigned int index, float value);
    void applyBassBoost() noexcept;

    dragonfly::parameter_frame<parameter_count> parameters{defaults};
    float dryLevel = 0.0f;
    float earlyLevel = 0.0f;
    float earlySend = 0.2f;
    float lateLevel = 0.0f;
    input_band inputBand;
    fv3::earlyref_f early;
    fv3::progenitor2_f late;
    float inputL[block_frames] = {};
    float inputR[block_frames] = {};
    float earlyL[block_frames] = {};
    float earlyR[block_frames] = {};
    float lateInL[block_frames] = {};
    float lateInR[block_frames] = {};
    float lateL[block_frames] = {};
    float lateR[block_frames] = {};
};

} // namespace dragonfly::room
