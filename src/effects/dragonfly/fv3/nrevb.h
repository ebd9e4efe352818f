#pragma once

// The nrev network with a second, larger comb bank and three more all-passes per channel, and an output
// stage that feeds each channel's previous output back into its chain: the wet signal comes from a
// first-order lattice around that loop, one sample late and scaled by 0.4.

#include "effects/dragonfly/fv3/nrev.h"

namespace fv3 {

class nrevb_f : public nrev_f {
public:
    static constexpr long combCo2[12] = {1257, 1333, 1499, 1501, 1535, 1637, 1738, 1904, 1999, 2020, 2120, 2509};
    static constexpr long allpassCo2[3] = {57, 87, 103};
    // The settings the core starts from, kept by an owner that moves none of them.
    static constexpr float default_feedback = 0.5f;
    static constexpr float default_damp = 0.1f;
    static constexpr float default_output_feedback = 0.2f;

    nrevb_f();

    void setFsFactors() override;
    void mute() override;
    void setfeedback(float g) override;
    void setdamp(float d) override;
    void setcombfeedback(float rtSamples, long sign) override;
    void processloop2(long numsamples, float* inputL, float* inputR, float* outputL, float* outputR) override;
    // An empty four-channel loop.
    virtual void processloop4(long numsamples, float*, float*, float*, float*, float*, float*);

    comb_f const& getComb2L(int i) const noexcept { return comb2L[i]; }
    comb_f const& getComb2R(int i) const noexcept { return comb2R[i]; }
    allpass_f const& getAllpass2L(int i) const noexcept { return allpass2L[i]; }
    allpass_f const& getAllpass2R(int i) const noexcept { return allpass2R[i]; }

protected:
    float outputFeedback = default_output_feedback;
    float lastL = 0.0f, lastR = 0.0f;
    allpass_f allpass2L[3], allpass2R[3];
    comb_f comb2L[12], comb2R[12];
};

} // namespace fv3
