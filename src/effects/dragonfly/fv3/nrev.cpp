/*
 * Renders the reverb sample by sample and keeps its coefficients in step with the rate.
 * setFsFactors sizes the lines first and then runs setrt60, since a comb's gain depends on its
 * length. setrt60 reaches the combs through the virtual setcombfeedback, and processreplace
 * reaches the loop through the virtual processloop2, so a subclass can extend either without
 * touching the callers. The loop's filter states last from block to block until mute clears them.
 */
#include "effects/dragonfly/fv3/nrev.h"

#include <cmath>
#include <cstdio>

namespace fv3 {

nrev_f::nrev_f()
{
    rt60 = 1.0f;
    setrt60(1.0f);
    nrev_f::setfeedback(default_feedback);
    nrev_f::setdamp(default_damp);
    setdamp2(default_damp2);
    setdamp3(default_damp3);
    setdccutfreq(default_dccutfreq);
}

void nrev_f::setFsFactors()
{
    revbase_f::setFsFactors();
    float const k = getScaledRate() * reference_scale; // 1 at 25641 Hz
    // At k = 1 the spread is 13, so the first right comb asks for 1446 samples where the left asks
    // for 1433. The factor 1.0f below leaves the already scaled length alone and keeps only the
    // step to a prime.
    long const spread = f_(13L, k);
    for (int i = 0; i < 6; ++i) {
        combL[i].setsize(p_(combCo[i], k));
        combR[i].setsize(p_(f_(combCo[i], k) + spread, 1.0f));
    }
    for (int i = 0; i < 9; ++i) {
        allpassL[i].setsize(p_(allpassCo[i], k));
        allpassR[i].setsize(p_(f_(allpassCo[i], k) + spread, 1.0f));
    }
    setrt60(rt60);
    setdccutfreq(dccutfreq);
}

void nrev_f::mute()
{
    revbase_f::mute();
    for (int i = 0; i < 9; ++i) {
        allpassL[i].mute();
        allpassR[i].mute();
    }
    for (int i = 0; i < 6; ++i) {
        combL[i].mute();
        combR[i].mute();
    }
    inputDcCut.mute();
    outputDcCutL.mute();
    outputDcCutR.mute();
    inputFilterState = lowpassStateL = lowpassStateR = 0.0f;
}

void nrev_f::processreplace(float* inputL, float* inputR, float* outputL, float* outputR, long numsamples)
{
    if (numsamples <= 0)
        return;
    processloop2(numsamples, inputL, inputR, outputL, outputR);
}

void nrev_f::printconfig()
{
    std::fprintf(stderr, "*** NRev config ***\n");
    std::fprintf(stderr, "roomsize %f damp %f damp2 %f damp3 %f\n", static_cast<double>(rt60),
                 static_cast<double>(damp), static_cast<double>(damp2), static_cast<double>(damp3));
}

// Sets the all-pass coefficient only; the combs' feedback comes from the reverb time through
// setcombfeedback.
void nrev_f::setfeedback(float g)
{
    feedback = g;
    for (int i = 0; i < 9; ++i) {
        allpassL[i].setfeedback(g);
        allpassR[i].setfeedback(g);
    }
}

void nrev_f::setdamp(float d)
{
    damp = d;
    for (int i = 0; i < 6; ++i) {
        combL[i].setdamp(d);
        combR[i].setdamp(d);
    }
}

void nrev_f::setcombfeedback(float rtSamples, long sign)
{
    // rtSamples must not be zero. With 25641 samples of decay, a 1433-sample comb gets
    // 2^(-9.965784 x 1433 / 25641), about 0.68; longer combs get less, so they all fade at the
    // same pace.
    float const per_sample = 1.0f / rtSamples;
    auto const gain = [&](comb_f const& c) { return comb_gain(c, per_sample, sign); };
    for (int i = 0; i < 6; ++i) {
        combL[i].setfeedback(gain(combL[i]));
        combR[i].setfeedback(gain(combR[i]));
    }
}

void nrev_f::setrt60(float t)
{
    rt60 = t;
    float const x = getProcessRate() * t;
    // A zero or negative time takes the other branch, where 1.0f keeps the division in
    // setcombfeedback finite and sign 0 turns the gains into 0.
    if (x > 0.0f)
        setcombfeedback(x, 1);
    else
        setcombfeedback(1.0f, 0);
}

void nrev_f::setdamp2(float d) noexcept
{
    damp2 = d;
    oneMinusDamp2 = 1.0f - d;
}

void nrev_f::setdamp3(float d) noexcept
{
    damp3 = d;
    oneMinusDamp3 = 1.0f - d;
}

void nrev_f::setdccutfreq(float f)
{
    dccutfreq = f;
    float const fc = limFs2(f);
    inputDcCut.setCutOnFreq(fc, getProcessRate());
    outputDcCutL.setCutOnFreq(fc, getProcessRate());
    outputDcCutR.setCutOnFreq(fc, getProcessRate());
}

void nrev_f::processloop2(long numsamples, float* inputL, float* inputR, float* outputL, float* outputR)
{
    for (long i = 0; i < numsamples; ++i) {
        float const xL = inputL[i];
        float const xR = inputR[i];
        float const d = inputDcCut.process(xL + xR);
        // The factor 0.05 also scales the stored state, so the recursion's coefficient is -0.05 x
        // damp3: with damp3 at 0.5, a steady d of 1 settles at 0.025 / 1.025, about 0.024.
        inputFilterState = 0.05f * (oneMinusDamp3 * d - damp3 * inputFilterState);
        float const h = inputFilterState;

        float sL = 0.0f, sR = 0.0f;
        for (int c = 0; c < 6; ++c) {
            sL += combL[c].process(h);
            sR += combR[c].process(h);
        }

        float l = allpassL[2].process_minus_input(allpassL[1].process_minus_input(allpassL[0].process_minus_input(sL)));
        lowpassStateL = oneMinusDamp2 * l + damp2 * lowpassStateL;
        l = allpassL[5].process_minus_input(allpassL[3].process_minus_input(lowpassStateL));
        float const wL = delayWL.process(outputDcCutL.process(l));

        // The left chain must stay off element 6 of its bank, which this chain runs once a sample;
        // sharing it would mix the two channels' states.
        float r = allpassR[2].process_minus_input(allpassR[1].process_minus_input(allpassR[0].process_minus_input(sR)));
        lowpassStateR = oneMinusDamp2 * r + damp2 * lowpassStateR;
        // The right chain ends in the left bank's all-pass 6.
        r = allpassL[6].process_minus_input(allpassR[3].process_minus_input(lowpassStateR));
        float const wR = delayWR.process(outputDcCutR.process(r));

        outputL[i] = wet1 * wL + wet2 * wR + dryr * delayL.process(xL);
        outputR[i] = wet1 * wR + wet2 * wL + dryr * delayR.process(xR);
    }
}

} // namespace fv3
