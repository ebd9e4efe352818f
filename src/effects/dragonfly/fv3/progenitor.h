#pragma once

// A figure-eight late-reverb tank: each input enters one half of a loop of modulated all-passes, nested
// all-passes and delays whose end feeds the other half. The feedback into each half is scaled by a loop
// gain from the reverb time, boosted in the bass by a low-passed copy, and low-passed per pass. Taps on
// the tank's lines form the two wet signals, which pass a modulated feed-forward line and a low-pass.
// Lengths are given at 34125 Hz and scaled to the rate times the RS factor (the all-passes' modulation
// excursion to the rate alone).

#include "effects/dragonfly/fv3/allpass.h"
#include "effects/dragonfly/fv3/comb.h"
#include "effects/dragonfly/fv3/delay.h"
#include "effects/dragonfly/fv3/filters.h"
#include "effects/dragonfly/fv3/lfo_noise.h"
#include "effects/dragonfly/fv3/revbase.h"

#include <algorithm>

namespace fv3 {

class progenitor_f : public revbase_f {
public:
    static constexpr long allpassLCo[8] = {239, 392, 1944, 612, 1212, 121, 816, 1264};
    static constexpr long allpassRCo[8] = {205, 329, 2032, 368, 1452, 5, 688, 1340};
    static constexpr long delayLCo[6] = {1, 2, 1055, 344, 1572, 0};
    static constexpr long delayRCo[6] = {1, 625, 835, 500, 16, 1460};
    static constexpr long allpM_EXCURSION = 32;
    static constexpr long idxOutCo[11] = {276, 468, 625, 312, 8, 24, 36, 40, 1, 192, 1572};
    // 1 / 34125 in single precision: one reference sample at the running rate.
    static constexpr float reference_scale = 2.9304028e-5f;
    // The settings the tank starts from, kept by an owner that moves none of them: the bases of its
    // decays, its diffusions, its DC cut and the bandwidths of its bass and output low-passes.
    static constexpr float default_decay0 = 0.237f;
    static constexpr float default_decay1 = 0.938f;
    static constexpr float default_decay2 = 0.844f;
    static constexpr float default_decay3 = 0.906f;
    static constexpr float default_diffusion1 = 0.375f;
    static constexpr float default_diffusion2 = 0.312f;
    static constexpr float default_diffusion3 = 0.406f;
    static constexpr float default_diffusion4 = 0.25f;
    static constexpr float default_dccutfreq = 5.0f;
    static constexpr float default_bassbw = 2.0f;
    static constexpr float default_outputdampbw = 2.0f;

    progenitor_f();

    void setFsFactors() override;
    void reserveLines(float factor) override;
    void mute() override;
    // In place is allowed.
    void processreplace(float* inputL, float* inputR, float* outputL, float* outputR, long numsamples) override;

    void setrt60(float v);
    void setdccutfreq(float f);
    void setdiffusion1(float v);
    void setdiffusion2(float v);
    void setdiffusion3(float v);
    void setdiffusion4(float v);
    void setinputdamp(float f);
    void setdamp(float f);
    void setoutputdamp(float f);
    void setoutputdampbw(float bw);
    void setspin(float f);
    void setspinlimit(float f);
    void setwander(float v);
    void setspin2wander(float ms);
    void setspin2(float f);
    void setspinlimit2(float f);
    void setwander2(float v);
    void setdecay0(float v);
    void setdecay1(float v);
    void setdecay2(float v);
    void setdecay3(float v);
    void setdecayf(float v);
    void setdamp2(float f);
    void setbassbw(float bw);
    void resetdecay();

    float getdccutfreq() const noexcept { return inUse(dccutfreq); }
    float getdiffusion1() const noexcept { return diffusion1; }
    float getdiffusion2() const noexcept { return diffusion2; }
    float getdiffusion3() const noexcept { return diffusion3; }
    float getdiffusion4() const noexcept { return diffusion4; }
    float getspin() const noexcept { return inUse(spin); }
    float getspinlimit() const noexcept { return inUse(spinlimit); }
    float getwander() const noexcept { return wander; }
    float getspin2() const noexcept { return inUse(spin2); }
    float getspin2wander() const noexcept { return spin2wander; }
    float getspinlimit2() const noexcept { return inUse(spinlimit2); }
    float getwander2() const noexcept { return wander2; }
    float getinputdamp() const noexcept { return inUse(inputdamp); }
    float getdamp() const noexcept { return inUse(damp); }
    float getdamp2() const noexcept { return inUse(damp2); }
    float getbassbw() const noexcept { return bassbw; }
    float getoutputdamp() const noexcept { return outputdampAt(currentfs); }
    float getoutputdampbw() const noexcept { return outputdampbw; }

    // Written directly by the owner; no setter.
    float bassboost = 0.1f;

    // Read-only views for checks of the network's shape and gains.
    float getloopgain() const noexcept { return loopgain; }
    allpassm_f const& getAllpassM(int i) const noexcept { return *allpassm[i]; }
    allpass2_f const& getAllpass2(int side) const noexcept { return side == 0 ? allpass2L : allpass2R; }
    allpass3_f const& getAllpass3(int side) const noexcept { return side == 0 ? allpass3L : allpass3R; }
    delay_f const& getDelay(int i) const noexcept { return *delays[i]; }
    comb_f const& getOutputLine(int side) const noexcept { return side == 0 ? combL : combR; }
    long getOutTap(int k) const noexcept { return outTap[k]; }
    float getDecayGain(int k) const noexcept { return decaygain[k]; }

protected:
    // The tank's lines at scaled reference rate L and reference rate E (rates x 1/34125).
    void sizeTank(float L, float E, line_sizing how);
    // The output damping the output low-passes take at `rate`: the asked value, at most 0.4 x the
    // rate and half of it.
    float outputdampAt(float rate) const noexcept;
    // x ^ e as 2^(log10(x) x 3.321928 x e), single precision.
    static float decay_power(float x, float e) noexcept;
    // Oscillator 2, the modulated feed-forward lines, the output low-passes and the wet lines.
    void modulate_output(float aL, float aR, float& wL, float& wR) noexcept
    {
        float const m2 = spinLpf2.process(std::clamp(lfo2.step(), -1.0f, 1.0f) * wander2);
        combL.setfeedback(m2);
        combR.setfeedback(-m2);
        float const yL = combL.process_feedforward(aL);
        float const yR = combR.process_feedforward(aR);
        wL = delayWL.process(outdampL.process(yL));
        wR = delayWR.process(outdampR.process(yR));
    }

    float rt60 = 2.0f;
    float decay0 = default_decay0;
    float dccutfreq = default_dccutfreq;
    float inputdamp = 20000.0f;
    float damp = 9000.0f;
    float damp2 = 500.0f;
    float outputdamp = 10000.0f;
    float outputdampbw = default_outputdampbw;
    float decay1 = default_decay1;
    float decay2 = default_decay2;
    float decay3 = default_decay3;
    float decayf = 1.0f;
    float diffusion1 = default_diffusion1;
    float diffusion2 = default_diffusion2;
    float diffusion3 = default_diffusion3;
    float diffusion4 = default_diffusion4;
    float spin = 0.5f;
    float spinlimit = 20.0f;
    float wander = 0.5f;
    float spin2 = 2.4f;
    float spin2wander = 22.0f;
    float spinlimit2 = 12.0f;
    float wander2 = 0.3f;
    float bassbw = default_bassbw;
    float loopgain = 0.0f;
    float decaygain[3] = {}; // g1, g2, g3
    dccut_f dccutL, dccutR;
    iir_1st_f inputdampL, inputdampR;
    iir_1st_f dampL, dampR;
    biquad_f bassL, bassR;
    biquad_f outdampL, outdampR;
    delay_f delayL1, delayL2, delayL3, delayL4, delayR3, delayR1, delayR2, delayR4;
    allpassm_f allpassmL1, allpassmL2, allpassmR1, allpassmR2;
    allpass2_f allpass2L, allpass2R;
    allpass3_f allpass3L, allpass3R;
    sinelfo_f lfo1, lfo2;
    iir_1st_f spinLpf1, spinLpf2;
    comb_f combL, combR;
    long outTap[11] = {};

private:
    allpassm_f* const allpassm[4] = {&allpassmL1, &allpassmL2, &allpassmR1, &allpassmR2};
    delay_f* const delays[8] = {&delayL1, &delayL2, &delayL3, &delayL4, &delayR1, &delayR2, &delayR3, &delayR4};
};

} // namespace fv3
