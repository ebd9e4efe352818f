/*
 * Runs the plate tank one sample at a time and derives its line lengths, tap positions, loop gain
 * and filter coefficients from the current rates. The constructor only sets parameters; the tank
 * lines get their lengths in setFsFactors, reached through setSampleRate or setRSFactor, so one of
 * these has to come before processing. Setters store the asked value and push the derived one into
 * the filters, all-passes or LFOs, which lets setFsFactors replay them after a rate change.
 * processreplace then combines these with the base's wet, dry and predelay state.
 */
#include "effects/dragonfly/fv3/strev.h"

#include <algorithm>
#include <cmath>

namespace fv3 {

namespace {

// Multiplying a rate by this gives the length factor: 48000 Hz with RS factor 1 yields about
// 1.613, so the 142-sample all-pass becomes 229 samples.
constexpr float per_design_rate = 1.0f / 29761.0f;

} // namespace

strev_f::strev_f()
{
    noise.construct();
    lfo1.reset();
    lfo2.reset();
    // loopLength is still 0 here, so decay comes out as 1 until setFsFactors has measured the
    // lines and calls setrt60 again.
    setrt60(1.0f);
    setdccutfreq(10.0f);
    setidiffusion1(0.75f);
    setidiffusion2(0.625f);
    setdiffusion1(0.7f);
    setdiffusion2(0.5f);
    setinputdamp(10000.0f);
    setdamp(4000.0f);
    setoutputdamp(10000.0f);
    setspin(1.0f);
    setspindiff(0.1f);
    setspinlimit(10.0f);
    wander = 0.1f;
    modulationnoise1 = 0.05f;
    modulationnoise2 = 0.03f;
    AutoDiff = true;
}

void strev_f::setFsFactors()
{
    revbase_f::setFsFactors();
    float const factor = getResampledRate() * per_design_rate;
    // The sweep depth follows the sample rate alone, without the RS factor that scales the line
    // lengths.
    float const modfactor = getOperatingRate() * per_design_rate;
    for (int i = 0; i < 4; ++i)
        inputAllpass[i].setsize(f_(allpCo[i], factor));
    long const excursion = f_(allpM_EXCURSION, modfactor);
    modulatedAllpass[0].setsize(f_(allpCo[4], factor), excursion);
    modulatedAllpass[1].setsize(f_(allpCo[5], factor), excursion);
    tankAllpass[0].setsize(f_(allpCo[6], factor));
    tankAllpass[1].setsize(f_(allpCo[7], factor));
    long sum = 0;
    for (int i = 0; i < 4; ++i) {
        tankDelay[i].setsize(f_(delayCo[i], factor));
        sum += tankDelay[i].getsize();
    }
    for (int i = 0; i < 7; ++i) {
        tapL[i] = f_(idxLCo[i], factor);
        tapR[i] = f_(idxRCo[i], factor);
    }
    // One trip round the ring passes four decay gains, two in each half, so a quarter of the
    // summed delays is the average distance between gains. The all-pass lengths are not counted.
    loopLength = sum / 4;

    // Has to follow loopLength, from which it computes decay. With AutoDiff on it also replaces
    // diffusion2, and the setdiffusion2 call below then reapplies that new value.
    setrt60(rt60);
    setdccutfreq(dccutfreq);
    setidiffusion1(idiffusion1);
    setidiffusion2(idiffusion2);
    setdiffusion1(diffusion1);
    setdiffusion2(diffusion2);
    setinputdamp(inputdamp);
    setdamp(damp);
    setoutputdamp(outputdamp);
    setspin(spin);
    setspindiff(spindiff);
    setspinlimit(spinlimit);
    setwander(wander);
}

// Also called by the base's rate setters when muteOnChange is set, after the lines have their new
// sizes.
void strev_f::mute()
{
    revbase_f::mute();
    for (auto& a : inputAllpass)
        a.mute();
    for (auto& a : tankAllpass)
        a.mute();
    for (auto& d : tankDelay)
        d.mute();
    for (auto& a : modulatedAllpass)
        a.mute();
    dcCut.mute();
    inputLpf.mute();
    for (int i = 0; i < 2; ++i) {
        dampingLpf[i].mute();
        modulationLpf[i].mute();
    }
    outputLpfL.mute();
    outputLpfR.mute();
    lfo1.reset();
    lfo2.reset();
    noise.mute();
}

void strev_f::setrt60(float t)
{
    rt60 = t;
    float const r = getOperatingRate() * rt60;
    // The constant is log2(1000), a fall of 60 dB, spread over rt60 seconds. With loopLength 3888,
    // rate 29761 and t = 0.5, the exponent is about -2.604 and decay about 0.16. A time of zero or
    // below gives no feedback at all.
    decay = r > 0.0f ? std::exp2(static_cast<float>(loopLength) * -9.965784f / r) : 0.0f;
    if (AutoDiff) {
        float const d = static_cast<float>(static_cast<double>(decay) + 0.15);
        // Ties diffusion to decay: 0.16 gives about 0.31, while any decay from 0.35 up is held at
        // 0.5. A value set by hand therefore lasts only until the next setrt60 while AutoDiff is
        // on.
        diffusion2 = std::clamp(d, 0.25f, 0.5f);
        modulatedAllpass[0].setfeedback(diffusion2);
        modulatedAllpass[1].setfeedback(diffusion2);
    }
}

void strev_f::setdccutfreq(float f)
{
    dccutfreq = f;
    dcCut.setCutOnFreq(limFs2(f), getOperatingRate());
}

void strev_f::setidiffusion1(float g)
{
    idiffusion1 = g;
    inputAllpass[0].setfeedback(-g);
    inputAllpass[1].setfeedback(-g);
}

void strev_f::setidiffusion2(float g)
{
    idiffusion2 = g;
    inputAllpass[2].setfeedback(-g);
    inputAllpass[3].setfeedback(-g);
}

void strev_f::setdiffusion1(float g)
{
    diffusion1 = g;
    tankAllpass[0].setfeedback(-g);
    tankAllpass[1].setfeedback(-g);
}

void strev_f::setdiffusion2(float g)
{
    diffusion2 = g;
    modulatedAllpass[0].setfeedback(g);
    modulatedAllpass[1].setfeedback(g);
}

void strev_f::setinputdamp(float f)
{
    inputdamp = f;
    inputLpf.setLPF_BW(limFs2(f), getOperatingRate());
}

void strev_f::setdamp(float f)
{
    damp = f;
    float const fc = limFs2(f);
    dampingLpf[0].setLPF_BW(fc, getOperatingRate());
    dampingLpf[1].setLPF_BW(fc, getOperatingRate());
}

void strev_f::setoutputdamp(float f)
{
    outputdamp = f;
    float const fc = limFs2(f);
    outputLpfL.setLPF_BW(fc, getOperatingRate());
    outputLpfR.setLPF_BW(fc, getOperatingRate());
}

void strev_f::setspin(float v)
{
    // Stops only the sines; the noise share of the modulation carries on in processreplace.
    if (v <= 0.0f) {
        spin = 0.0f;
        lfo1.stop();
        lfo2.stop();
        return;
    }
    spin = v;
    float const f = limFs2(v);
    lfo1.run_at(f, getOperatingRate());
    // The second LFO runs faster by spindiff, 1.1 Hz against 1 Hz by default, so the two halves
    // drift in and out of step.
    lfo2.run_at(f + limFs2(spindiff), getOperatingRate());
}

void strev_f::setspindiff(float v)
{
    spindiff = v;
    // The offset takes effect only through setspin, which restarts both frequencies or, at spin 0,
    // leaves the LFOs stopped.
    setspin(spin);
}

void strev_f::setspinlimit(float f)
{
    // This cutoff smooths the summed LFO and noise signal, limiting how quickly the all-pass sweep
    // can move.
    spinlimit = f;
    float const fc = limFs2(f);
    modulationLpf[0].setLPF_BW(fc, getOperatingRate());
    modulationLpf[1].setLPF_BW(fc, getOperatingRate());
}

void strev_f::setwander(float w)
{
    wander = std::clamp(w, 0.0f, 1.0f);
}

void strev_f::processreplace(float* inL, float* inR, float* outL, float* outR, long numsamples)
{
    for (long i = 0; i < numsamples; ++i) {
        // Both inputs are read before either output is written, so the output buffers may be the
        // input buffers.
        float const xL = inL[i];
        float const xR = inR[i];
        float x = inputLpf.process(dcCut.process((xL + xR) * 0.5f));
        for (auto& a : inputAllpass)
            x = a.process(x);

        // The halves feed each other: the last delay of one enters the other. Both are read before
        // this sample writes to either line, so neither half sees the other's new value.
        float const feed1 = decay * tankDelay[3].peek();
        float const feed2 = decay * tankDelay[1].peek();
        float const n = noise.next();
        float const l1 = std::clamp(lfo1.step(), -1.0f, 1.0f);
        float const l2 = std::clamp(lfo2.step(), -1.0f, 1.0f);
        float const m1 = modulationLpf[0].process((l1 + modulationnoise1 * n) * wander);
        float const m2 = modulationLpf[1].process((l2 - modulationnoise1 * n) * wander);

        // Set anew for each sample from diffusion2. The same noise value is added here and
        // subtracted in the other half, pushing the two apart.
        modulatedAllpass[0].curfeedback = diffusion2 + modulationnoise2 * n;
        float h1 = tankDelay[0].process(modulatedAllpass[0].process(feed1 + x, m1));
        h1 = tankAllpass[0].process(dampingLpf[0].process(h1) * decay);
        tankDelay[1].process(h1);

        modulatedAllpass[1].curfeedback = diffusion2 - modulationnoise2 * n;
        float h2 = tankDelay[2].process(modulatedAllpass[1].process(feed2 + x, m2));
        h2 = tankAllpass[1].process(dampingLpf[1].process(h2) * decay);
        tankDelay[3].process(h2);

        auto const& d = tankDelay;
        auto const& a = tankAllpass;
        // Left adds taps from the second half's delays and subtracts the rest; right mirrors this
        // with the halves swapped. Each tap index belongs to one particular line, so reordering
        // the tables would read at the wrong depth.
        float const wetL = d[2].tap(tapL[0]) + d[2].tap(tapL[1]) + d[3].tap(tapL[3]) -
                           (a[1].tap(tapL[2]) + d[0].tap(tapL[4]) + a[0].tap(tapL[5]) + d[1].tap(tapL[6]));
        float const wetR = d[0].tap(tapR[0]) + d[0].tap(tapR[1]) + d[1].tap(tapR[3]) -
                           (a[0].tap(tapR[2]) + d[2].tap(tapR[4]) + a[1].tap(tapR[5]) + d[3].tap(tapR[6]));

        float const l = delayWL.process(outputLpfL.process(wetL));
        float const r = delayWR.process(outputLpfR.process(wetR));
        outL[i] = dryr * delayL.process(xL) + wet1 * l + wet2 * r;
        outR[i] = dryr * delayR.process(xR) + wet1 * r + wet2 * l;
    }
}

} // namespace fv3
