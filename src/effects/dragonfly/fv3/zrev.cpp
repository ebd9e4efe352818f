/*
 * Tunes and runs a feedback delay network one stereo frame at a time. Each setter keeps the
 * requested value and derives coefficients from it at the operating rate, so setFsFactors can
 * replay them all after a rate change. In processreplace the delays' previous outputs join the
 * DC-blocked input, pass the all-passes and the mix, and re-enter the delays through the dampers,
 * while two mixed lines feed the output.
 */
#include "effects/dragonfly/fv3/zrev.h"

#include <algorithm>
#include <cmath>

namespace fv3 {

namespace {

// log2(0.001): a fall of 60 dB.
constexpr float log2_of_minus_60_db = -9.965784f;
// 1 / sqrt(8) makes the unscaled Hadamard matrix orthogonal.
constexpr float hadamard_scale = 0.35355338f;

} // namespace

zrev_f::zrev_f()
{
    dccutL.seta(0.9999f);
    dccutR.seta(0.9999f);
    // Virtual dispatch stops at this class during construction, so a derived core has to call its
    // own setFsFactors again.
    setFsFactors();
}

void zrev_f::setFsFactors()
{
    revbase_f::setFsFactors();
    // Sizing comes before setrt60 because the line gains are computed from the buffer sizes.
    sizeNetwork(getResampledRate(), getOperatingRate(), line_sizing::resize);
    setrt60(rt60);
    setapfeedback(apfeedback);
    setloopdamp(loopdamp);
    setoutputlpf(outputlpf);
    setoutputhpf(outputhpf);
    setdccutfreq(dccutfreq);
    setlfo1freq(lfo1freq);
    setlfo2freq(lfo2freq);
}

void zrev_f::sizeNetwork(float R, float F, line_sizing how)
{
    long const excursion = f_(delay_EXCURSION, F);
    for (int k = 0; k < lines; ++k)
        size_line(networkDelay[k], how, p_(delayLengthReal[k] - delayLengthDiff[k], R), excursion);
    for (int k = 0; k < lines; ++k)
        size_line(networkAllpass[k], how, p_(delayLengthDiff[k], R), excursion);
}

void zrev_f::reserveLines(float factor)
{
    revbase_f::reserveLines(factor);
    sizeNetwork(getSampleRate() * factor, getOperatingRate(), line_sizing::reserve);
}

void zrev_f::mute()
{
    revbase_f::mute();
    for (int k = 0; k < lines; ++k) {
        networkAllpass[k].mute();
        networkDelay[k].mute();
        loopDamp[k].mute();
    }
    lfo1.reset();
    lfo2.reset();
    lfo1Lpf.mute();
    lfo2Lpf.mute();
    dccutL.mute();
    dccutR.mute();
    outLpfL.mute();
    outLpfR.mute();
    outHpfL.mute();
    outHpfR.mute();
}

void zrev_f::set_line_gains(float seconds, float scale) noexcept
{
    // Log2 of the gain per sample. At 48000 Hz and 2 s it is about -0.0001038, so a 7350-sample
    // line gets exp2(-0.763), about 0.589, before `scale`.
    float const c = seconds > 0.0f ? log2_of_minus_60_db / (getOperatingRate() * seconds) : 0.0f;
    // With c at 0 exp2 gives 1, so this zero is what silences the feedback when there is no decay
    // time.
    float const g = seconds > 0.0f ? scale : 0.0f;
    for (int k = 0; k < lines; ++k) {
        auto const L = static_cast<float>(networkAllpass[k].getsize() + networkDelay[k].getsize());
        networkDelay[k].setfeedback(std::exp2(L * c) * g);
    }
}

void zrev_f::setrt60(float seconds)
{
    rt60 = seconds;
    set_line_gains(seconds, hadamard_scale);
}

void zrev_f::setapfeedback(float g) noexcept
{
    apfeedback = g;
    for (int k = 0; k < lines; ++k)
        networkAllpass[k].setfeedback(k % 2 == 0 ? g : -g);
}

void zrev_f::setloopdamp(float hz)
{
    loopdamp = hz;
    // Only the local value is limited; the stored request stays intact for a later, higher rate.
    float const fc = limFs2(hz);
    for (auto& f : loopDamp)
        f.setLPF_BW(fc, getOperatingRate());
}

void zrev_f::setoutputlpf(float hz)
{
    outputlpf = hz;
    float const fc = limFs2(hz);
    outLpfL.setLPF_BW(fc, getOperatingRate());
    outLpfR.setLPF_BW(fc, getOperatingRate());
}

void zrev_f::setoutputhpf(float hz)
{
    outputhpf = hz;
    float const fc = limFs2(hz);
    outHpfL.setHPF_BW(fc, getOperatingRate());
    outHpfR.setHPF_BW(fc, getOperatingRate());
}

void zrev_f::setdccutfreq(float hz)
{
    dccutfreq = hz;
    float const fc = limFs2(hz);
    dccutL.setCutOnFreq(fc, getOperatingRate());
    dccutR.setCutOnFreq(fc, getOperatingRate());
}

void zrev_f::setlfo1freq(float hz)
{
    lfo1freq = hz;
    float const f = limFs2(hz);
    lfo1.run_at(f, getOperatingRate());
    lfo1Lpf.setLPF_BW(f, getOperatingRate());
}

void zrev_f::setlfo2freq(float hz)
{
    lfo2freq = hz;
    float const f = limFs2(hz);
    lfo2.run_at(f, getOperatingRate());
    lfo2Lpf.setLPF_BW(f, getOperatingRate());
}

void zrev_f::processreplace(float* inputL, float* inputR, float* outputL, float* outputR, long numsamples)
{
    for (long i = 0; i < numsamples; ++i) {
        // Both inputs are read before finish_frame writes, which keeps in-place buffers working.
        float const xL = inputL[i];
        float const xR = inputR[i];
        float l1, l2;
        step_lfos(l1, l2);
        float const dL = dccutL.process(xL);
        float const dR = dccutR.process(xR);
        // Still the value from the frame before, since the delays advance only after the mix; this
        // closes the loop without a circular dependency.
        auto const z = [this](int k) { return networkDelay[k].output(); };

        std::array<float, lines> h{
            networkAllpass[0].process(z(0) + dL, l1),  networkAllpass[1].process(z(1) + dL, -l1),
            networkAllpass[2].process(z(2) - dL, l1),  networkAllpass[3].process(z(3) - dL, -l1),
            networkAllpass[4].process(z(4) + dR, -l2), networkAllpass[5].process(z(5) + dR, l2),
            networkAllpass[6].process(z(6) - dR, -l2), networkAllpass[7].process(z(7) - dR, l2)};
        hadamard(h);

        float const m[lines] = {l2, l1, -l2, -l1, -l1, l2, -l1, -l2};
        for (int k = 0; k < lines; ++k)
            networkDelay[k].process(loopDamp[k].process(h[k]), m[k]);

        // Tapped ahead of damping and line gain. With h[1] = 0.5 and h[2] = 0.2, left gets 0.21
        // and right 0.09.
        auto const wL = static_cast<float>(0.3 * static_cast<double>(h[1] + h[2]));
        auto const wR = static_cast<float>(0.3 * static_cast<double>(h[1] - h[2]));
        finish_frame(wL, wR, xL, xR, outputL[i], outputR[i]);
    }
}

} // namespace fv3
