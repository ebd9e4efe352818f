#pragma once

// A stereo comb/all-pass reverb: the sum of both inputs passes a DC cut and a one-pole input filter,
// feeds two banks of six damped combs (one per output), and each bank's sum passes a chain of
// all-passes with a one-pole low-pass in its middle and a DC cut at its end. Lengths come from tables
// at 25641 Hz, rescaled and raised to primes at every rate or RS-factor change.

#include "effects/dragonfly/fv3/allpass.h"
#include "effects/dragonfly/fv3/comb.h"
#include "effects/dragonfly/fv3/filters.h"
#include "effects/dragonfly/fv3/revbase.h"

#include <cmath>

namespace fv3 {

class nrev_f : public revbase_f {
public:
    static constexpr long combCo[6] = {1433, 1601, 1867, 2053, 2251, 2399};
    static constexpr long allpassCo[9] = {347, 113, 37, 59, 53, 43, 37, 29, 19};
    // The settings the core starts from, kept by an owner that moves none of them.
    static constexpr float default_feedback = 0.7f;
    static constexpr float default_damp = 0.5f;
    static constexpr float default_damp2 = 0.5f;
    static constexpr float default_damp3 = 0.5f;
    static constexpr float default_dccutfreq = 8.0f;
    // The lengths' reference rate, 25641 Hz, as its inverse in single precision.
    static constexpr float reference_scale = 3.9000039e-05f;

    nrev_f();

    void setFsFactors() override;
    void mute() override;
    // In place is allowed.
    void processreplace(float* inputL, float* inputR, float* outputL, float* outputR, long numsamples) override;
    void printconfig() override;

    virtual void setfeedback(float g);
    virtual void setdamp(float d);
    // Each comb decays by 60 dB in rtSamples samples; sign 0 silences the feedback.
    virtual void setcombfeedback(float rtSamples, long sign);
    virtual void processloop2(long numsamples, float* inputL, float* inputR, float* outputL, float* outputR);

    void setrt60(float t);
    float getrt60() const noexcept { return rt60; }
    void setdamp2(float d) noexcept;
    void setdamp3(float d) noexcept;
    void setdccutfreq(float f);
    float getfeedback() const noexcept { return feedback; }
    float getdamp() const noexcept { return damp; }
    float getdamp2() const noexcept { return damp2; }
    float getdamp3() const noexcept { return damp3; }
    float getdccutfreq() const noexcept { return inUse(dccutfreq); }

    comb_f const& getCombL(int i) const noexcept { return combL[i]; }
    comb_f const& getCombR(int i) const noexcept { return combR[i]; }
    allpass_f const& getAllpassL(int i) const noexcept { return allpassL[i]; }
    allpass_f const& getAllpassR(int i) const noexcept { return allpassR[i]; }

protected:
    // 10^(-3 length / rtSamples) x sign, in single precision: 60 dB of decay in rtSamples samples.
    static float comb_gain(comb_f const& comb, float per_sample, long sign) noexcept
    {
        return std::exp2(static_cast<float>(comb.getsize()) * -9.965784f * per_sample) * static_cast<float>(sign);
    }

    float rt60 = 1.0f;
    float feedback = default_feedback;
    float damp = default_damp;
    float damp2 = default_damp2, oneMinusDamp2 = 1.0f - default_damp2;
    float damp3 = default_damp3, oneMinusDamp3 = 1.0f - default_damp3;
    float dccutfreq = default_dccutfreq;
    allpass_f allpassL[9], allpassR[9];
    comb_f combL[6], combR[6];
    dccut_f inputDcCut, outputDcCutL, outputDcCutR;
    float inputFilterState = 0.0f;
    float lowpassStateL = 0.0f, lowpassStateR = 0.0f;
};

} // namespace fv3
