#pragma once

// A plate reverb of the figure-eight tank kind: the input, summed to mono, freed of DC, low-passed and
// smeared by four all-passes, enters a ring of two halves (modulated all-pass, delay, damping, decay
// gain, all-pass, delay); each output is formed from seven taps inside the tank. Lengths are given at
// 29761 Hz; two slow sine LFOs plus a share of fractal noise sweep the modulated all-passes.

#include "effects/dragonfly/fv3/allpass.h"
#include "effects/dragonfly/fv3/delay.h"
#include "effects/dragonfly/fv3/filters.h"
#include "effects/dragonfly/fv3/lfo_noise.h"
#include "effects/dragonfly/fv3/revbase.h"

namespace fv3 {

class strev_f : public revbase_f {
public:
    static constexpr long allpCo[8] = {142, 107, 379, 277, 672, 908, 1800, 2656};
    static constexpr long delayCo[4] = {4453, 3720, 4217, 3163};
    static constexpr long idxLCo[7] = {266, 2974, 1913, 1996, 1990, 187, 1066};
    static constexpr long idxRCo[7] = {353, 3627, 1228, 2673, 2111, 335, 121};
    static constexpr long allpM_EXCURSION = 32;

    // Allocates the noise table.
    strev_f();

    void setFsFactors() override;
    void mute() override;
    void processreplace(float* inL, float* inR, float* outL, float* outR, long numsamples) override;

    void setrt60(float t);
    void setdccutfreq(float f);
    void setidiffusion1(float g);
    void setidiffusion2(float g);
    void setdiffusion1(float g);
    void setdiffusion2(float g);
    void setinputdamp(float f);
    void setdamp(float f);
    void setoutputdamp(float f);
    void setspin(float v);
    void setspindiff(float v);
    void setspinlimit(float f);
    void setwander(float w);
    void setmodulationnoise1(float v) { modulationnoise1 = v; }
    void setmodulationnoise2(float v) { modulationnoise2 = v; }
    void setAutoDiff(bool on) { AutoDiff = on; }
    // As srand(s) for the modulation noise: two tanks seeded alike and fed alike give the same output.
    void seedNoise(unsigned s) noexcept { noise.seed(s); }

    float getrt60() const { return rt60; }
    float getdccutfreq() const { return inUse(dccutfreq); }
    float getidiffusion1() const { return idiffusion1; }
    float getidiffusion2() const { return idiffusion2; }
    float getdiffusion1() const { return diffusion1; }
    float getdiffusion2() const { return diffusion2; }
    float getspin() const { return inUse(spin); }
    float getspindiff() const { return inUse(spindiff); }
    float getspinlimit() const { return inUse(spinlimit); }
    float getwander() const { return wander; }
    float getmodulationnoise1() const { return modulationnoise1; }
    float getmodulationnoise2() const { return modulationnoise2; }
    float getinputdamp() const { return inUse(inputdamp); }
    float getdamp() const { return inUse(damp); }
    float getoutputdamp() const { return inUse(outputdamp); }
    bool getAutoDiff() const { return AutoDiff; }

    float getdecay() const noexcept { return decay; }
    long getLoopLength() const noexcept { return loopLength; }
    long getTapL(int i) const noexcept { return tapL[i]; }
    long getTapR(int i) const noexcept { return tapR[i]; }
    allpass_f const& getInputAllpass(int i) const noexcept { return inputAllpass[i]; }
    allpass_f const& getTankAllpass(int i) const noexcept { return tankAllpass[i]; }
    allpassm_f const& getModulatedAllpass(int i) const noexcept { return modulatedAllpass[i]; }
    delay_f const& getTankDelay(int i) const noexcept { return tankDelay[i]; }
    dccut_f const& getDcCut() const noexcept { return dcCut; }
    iir_1st_f const& getDampingLpf(int i) const noexcept { return dampingLpf[i]; }
    sinelfo_f const& getLfo(int i) const noexcept { return i == 0 ? lfo1 : lfo2; }

private:
    float rt60 = 1.0f;
    float decay = 0.0f;
    float dccutfreq = 10.0f, inputdamp = 10000.0f, damp = 4000.0f, outputdamp = 10000.0f;
    float diffusion1 = 0.7f, diffusion2 = 0.5f, idiffusion1 = 0.75f, idiffusion2 = 0.625f;
    float spin = 1.0f, spindiff = 0.1f, spinlimit = 10.0f, wander = 0.1f;
    float modulationnoise1 = 0.05f, modulationnoise2 = 0.03f;
    bool AutoDiff = true;
    allpass_f inputAllpass[4];
    allpass_f tankAllpass[2];
    allpassm_f modulatedAllpass[2];
    delay_f tankDelay[4];
    dccut_f dcCut;
    iir_1st_f inputLpf, dampingLpf[2], modulationLpf[2], outputLpfL, outputLpfR;
    sinelfo_f lfo1, lfo2;
    fractalnoise_f noise;
    long tapL[7] = {}, tapR[7] = {};
    long loopLength = 0;
};

} // namespace fv3
