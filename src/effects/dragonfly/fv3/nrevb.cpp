/*
 * Extends the base reverb through its virtual methods: the setters, the sizing and the mute run
 * the base version first and then treat the second banks the same way. processloop2 instead
 * replaces the base loop outright while using the base's filters, lines and states. lastL and
 * lastR carry each channel's chain output into the next sample, where it feeds both the chain and
 * the wet signal.
 */
#include "effects/dragonfly/fv3/nrevb.h"

#include <cmath>

namespace fv3 {

nrevb_f::nrevb_f()
{
    // The base constructor has applied its own defaults, and its virtual calls could not reach the
    // second banks. The names here pick this class's 0.1 and 0.5; damp2 and damp3 keep the base's
    // values. The second combs get their feedback from the next setrt60 or setFsFactors.
    nrevb_f::setdamp(default_damp);
    nrevb_f::setfeedback(default_feedback);
    outputFeedback = default_output_feedback;
}

void nrevb_f::setFsFactors()
{
    nrev_f::setFsFactors();
    float const k = getScaledRate() * reference_scale;
    long const spread = f_(13L, k);
    for (int i = 0; i < 12; ++i) {
        comb2L[i].setsize(p_(combCo2[i], k));
        comb2R[i].setsize(p_(f_(combCo2[i], k) + spread, 1.0f));
    }
    for (int i = 0; i < 3; ++i) {
        allpass2L[i].setsize(p_(allpassCo2[i], k));
        allpass2R[i].setsize(p_(f_(allpassCo2[i], k) + spread, 1.0f));
    }
    // The base call already ran setrt60, but with the second combs still at their old lengths, so
    // their gains are worked out again here.
    setrt60(rt60);
}

void nrevb_f::mute()
{
    nrev_f::mute();
    // Left in place, these would feed sound from before the mute back into the chain.
    lastL = lastR = 0.0f;
    for (int i = 0; i < 12; ++i) {
        comb2L[i].mute();
        comb2R[i].mute();
    }
    for (int i = 0; i < 3; ++i) {
        allpass2L[i].mute();
        allpass2R[i].mute();
    }
}

void nrevb_f::setfeedback(float g)
{
    nrev_f::setfeedback(g);
    for (int i = 0; i < 3; ++i) {
        allpass2L[i].setfeedback(g);
        allpass2R[i].setfeedback(g);
    }
}

void nrevb_f::setdamp(float d)
{
    nrev_f::setdamp(d);
    for (int i = 0; i < 12; ++i) {
        comb2L[i].setdamp(d);
        comb2R[i].setdamp(d);
    }
}

void nrevb_f::setcombfeedback(float rtSamples, long sign)
{
    nrev_f::setcombfeedback(rtSamples, sign);
    float const per_sample = 1.0f / rtSamples;
    auto const gain = [&](comb_f const& c) { return comb_gain(c, per_sample, sign); };
    for (int i = 0; i < 12; ++i) {
        comb2L[i].setfeedback(gain(comb2L[i]));
        comb2R[i].setfeedback(gain(comb2R[i]));
    }
}

void nrevb_f::processloop4(long, float*, float*, float*, float*, float*, float*) {}

void nrevb_f::processloop2(long numsamples, float* inputL, float* inputR, float* outputL, float* outputR)
{
    if (numsamples < 1)
        return;
    for (long i = 0; i < numsamples; ++i) {
        float const xL = inputL[i];
        float const xR = inputR[i];
        float const d = inputDcCut.process(xL + xR);
        inputFilterState = oneMinusDamp3 * d - damp3 * inputFilterState;
        float const h = inputFilterState;

        // With outputFeedback as g, t equals (1 - g x g) x last - g x h. At g = 0.2, last = 1 and
        // h = 0 give v = 0.2 and t = 0.96; last = 0 and h = 1 give v = 1 and t = -0.2, so new
        // input shows in t before the chain has answered.
        float const vL = outputFeedback * lastL + h;
        float const tL = lastL - outputFeedback * vL;
        float const vR = outputFeedback * lastR + h;
        float const tR = lastR - outputFeedback * vR;

        float uL = 0.0f, uR = 0.0f;
        for (int c = 0; c < 6; ++c) {
            uL += combL[c].process(h);
            uR += combR[c].process(h);
        }
        for (int c = 0; c < 12; ++c) {
            uL += comb2L[c].process(h);
            uR += comb2R[c].process(h);
        }
        // v joins after the combs, so the fed-back output passes the all-passes and the low-pass
        // but not the combs, whose input is h alone.
        uL += vL;
        uR += vR;

        float l = allpassL[2].process(allpassL[1].process(allpassL[0].process(uL)));
        l = allpass2L[2].process(allpass2L[1].process(allpass2L[0].process(l)));
        lowpassStateL = oneMinusDamp2 * l + damp2 * lowpassStateL;
        float const yL = outputDcCutL.process(allpassL[5].process(allpassL[3].process(lowpassStateL)));

        float r = allpassR[2].process(allpassR[1].process(allpassR[0].process(uR)));
        r = allpass2R[2].process(allpass2R[1].process(allpass2R[0].process(r)));
        lowpassStateR = oneMinusDamp2 * r + damp2 * lowpassStateR;
        // The right chain ends in the left bank's all-pass 6, as in nrev.
        float const yR = outputDcCutR.process(allpassL[6].process(allpassR[3].process(lowpassStateR)));

        float const wL = static_cast<float>(static_cast<double>(delayWL.process(tL)) * 0.4);
        float const wR = static_cast<float>(static_cast<double>(delayWR.process(tR)) * 0.4);
        outputL[i] = dryr * delayL.process(xL) + wet1 * wL + wet2 * wR;
        outputR[i] = dryr * delayR.process(xR) + wet1 * wR + wet2 * wL;
        lastL = yL;
        lastR = yR;
    }
}

} // namespace fv3
