#pragma once

// The plate engine: the stereo input, band-limited by a first-order high-pass (low cut) and low-pass
// (high cut), feeds one of three complete reverb cores, "Simple" (nrev), "Nested" (nrevb) or "Tank"
// (strev). All three take every setting all the time, so a switch needs no set-up; the core that is
// left is muted, so a core always starts from silence. Output: input x dry level + core x wet level.

#include "effects/dragonfly/abstract_dsp.h"
#include "effects/dragonfly/input_band.h"
#include "effects/dragonfly/fv3/filters.h"
#include "effects/dragonfly/fv3/nrev.h"
#include "effects/dragonfly/fv3/nrevb.h"
#include "effects/dragonfly/fv3/strev.h"

#include <array>

namespace dragonfly::plate {

enum parameter : unsigned int { dry, wet, algorithm, width, predelay, decay, low_cut, high_cut, damp, parameter_count };

enum class algorithm_choice : unsigned int { simple = 0, nested = 1, tank = 2 };

inline constexpr std::array<float, parameter_count> defaults{80.0f, 20.0f, 1.0f, 100.0f, 0.0f,
                                                             0.4f,  200.0f, 16000.0f, 13000.0f};

// A comb/all-pass core with a first-order damping low-pass added after the one-pole low-pass in the
// middle of each chain.
template <class Core>
class damped_core : public Core {
public:
    damped_core()
    {
        dampFilterL.mute();
        dampFilterR.mute();
    }

    void setDampLpf(float hz)
    {
        dampLpf = hz;
        design_damping();
    }
    float getDampLpf() const noexcept { return this->inUse(dampLpf); }

    void setFsFactors() override
    {
        Core::setFsFactors();
        design_damping();
    }

    void mute() override
    {
        Core::mute();
        dampFilterL.mute();
        dampFilterR.mute();
    }

protected:
    // The one-pole low-pass of a chain followed by its damping filter; returns the new low-pass state.
    static float damped(float x, float& state, float keep, float take, fv3::iir_1st_f& filter) noexcept
    {
        state = filter.process(take * x + keep * state);
        return state;
    }

    // Any value in range before the first setDampLpf: the engine sets it before the first sample.
    float dampLpf = 10000.0f;
    fv3::iir_1st_f dampFilterL, dampFilterR;

private:
    void design_damping()
    {
        float const fc = this->limFs2(dampLpf);
        dampFilterL.setLPF_BW(fc, this->getProcessRate());
        dampFilterR.setLPF_BW(fc, this->getProcessRate());
    }
};

class NRev final : public damped_core<fv3::nrev_f> {
public:
    void processloop2(long numsamples, float* inputL, float* inputR, float* outputL, float* outputR) override;
};

class NRevB final : public damped_core<fv3::nrevb_f> {
public:
    void processloop2(long numsamples, float* inputL, float* inputR, float* outputL, float* outputR) override;
};

class DragonflyReverbDSP final : public AbstractDSP {
public:
    explicit DragonflyReverbDSP(double sampleRate);
    ~DragonflyReverbDSP() override = default;

    void setParameterValue(unsigned int index, float value) override { parameters.store(index, value); }
    float getParameterValue(unsigned int index) const noexcept { return parameters.pending(index); }
    void run(float const** inputs, float** outputs, unsigned int frames) override;
    void mute() override;

    void sampleRateChanged(double sampleRate);
    // Line memory for the largest value `largest` that parameter `index` will be given, at the current
    // rate, so that applying any value up to it later allocates nothing (allocates; parameters that
    // size no line are ignored).
    void reserveFor(unsigned int index, float largest);
    // The cores' tails and the input filters' states, all that a rate change keeps.
    void clear() noexcept;
    // Every parameter is applied again at the next run: after a failed resize some cores may miss a
    // value that already counts as applied.
    void reapplyParameters() noexcept { parameters.forget_applied(); }
    void setInputLPF(float hz) noexcept { inputBand.setHighCut(hz); }
    void setInputHPF(float hz) noexcept { inputBand.setLowCut(hz); }
    // As srand(s) for the tank's modulation noise.
    void seedNoise(unsigned s) noexcept { strev.seedNoise(s); }

    fv3::revbase_f const* active() const noexcept { return activeCore; }
    NRev const& simple() const noexcept { return nrev; }
    NRevB const& nested() const noexcept { return nrevb; }
    fv3::strev_f const& tank() const noexcept { return strev; }
    fv3::iir_1st_f const& inputLowPass(int channel) const noexcept { return inputBand.highCutFilter(channel); }
    fv3::iir_1st_f const& inputHighPass(int channel) const noexcept { return inputBand.lowCutFilter(channel); }

private:
    void apply(unsigned int index, float value);
    void select(float value);

    dragonfly::parameter_frame<parameter_count> parameters{defaults};
    float dryLevel = 0.0f;
    float wetLevel = 0.0f;
    input_band inputBand;
    fv3::revbase_f* activeCore = nullptr;
    NRev nrev;
    NRevB nrevb;
    fv3::strev_f strev;
    float bandL[block_frames] = {};
    float bandR[block_frames] = {};
    float coreL[block_frames] = {};
    float coreR[block_frames] = {};
};

} // namespace dragonfly::plate
