#include "effects/dragonfly/fv3/progenitor2.h"

#include <algorithm>
#include <cmath>

namespace fv3 {

progenitor2_f::progenitor2_f()
{
    noise.construct();
    setidiffusion1(idiffusion1);
    setodiffusion1(odiffusion1);
    setbassap(bassapfreq, bassapbw);
}

void progenitor2_f::setFsFactors()
{
    progenitor_f::setFsFactors();
    float const L = getScaledRate() * reference_scale;
    float const E = getProcessRate() * reference_scale;
    sizeDiffusers(L, E, line_sizing::resize);
    for (int k = 0; k < 20; ++k)
        outTap2[k] = f_(idxOutCo2[k], L);
    setidiffusion1(idiffusion1);
    setodiffusion1(odiffusion1);
    setbassap(bassapfreq, bassapbw);
}

void progenitor2_f::sizeDiffusers(float L, float E, line_sizing how)
{
    long const excursion = p_(input_excursion, E);
    for (int i = 0; i < 10; ++i) {
        size_line(iAllpassL[i], how, p_(iAllpassLCo[i], L), excursion);
        size_line(iAllpassR[i], how, p_(iAllpassRCo[i], L), excursion);
    }
    for (int k = 0; k < 4; ++k) {
        size_line(iAllpassCL[k], how, p_(iAllpassCLCo[k], L));
        size_line(iAllpassCR[k], how, p_(iAllpassCRCo[k], L));
    }
}

void progenitor2_f::reserveLines(float factor)
{
    progenitor_f::reserveLines(factor);
    sizeDiffusers(getSampleRate() * factor * reference_scale, getProcessRate() * reference_scale, line_sizing::reserve);
}

void progenitor2_f::mute()
{
    progenitor_f::mute();
    bassapL.mute();
    bassapR.mute();
    noise.mute();
    for (int i = 0; i < 10; ++i) {
        iAllpassL[i].mute();
        iAllpassR[i].mute();
    }
    for (int k = 0; k < 4; ++k) {
        iAllpassCL[k].mute();
        iAllpassCR[k].mute();
    }
}

void progenitor2_f::setidiffusion1(float v)
{
    idiffusion1 = v;
    for (int i = 0; i < 10; ++i) {
        iAllpassL[i].setfeedback(-v);
        iAllpassR[i].setfeedback(-v);
    }
}

void progenitor2_f::setodiffusion1(float v)
{
    odiffusion1 = v;
    for (int k = 0; k < 4; ++k) {
        iAllpassCL[k].setfeedback(v);
        iAllpassCR[k].setfeedback(v);
    }
}

// The cookbook all-pass in its bandwidth form.
void progenitor2_f::setbassap(float fc, float bw)
{
    bassapfreq = fc;
    bassapbw = bw;
    auto const w = static_cast<float>(2.0 * 3.141592653589793 * static_cast<double>(fc) / static_cast<double>(getProcessRate()));
    float const sw = std::sin(w);
    float const cw = std::cos(w);
    auto const alpha = static_cast<float>(
        std::sinh(static_cast<double>(w) * static_cast<double>(bw) * 0.34657359027997264 / static_cast<double>(sw)) *
        static_cast<double>(sw));
    auto const n = static_cast<float>(1.0 / (1.0 + static_cast<double>(alpha)));
    float const a1 = -2.0f * cw * n;
    float const a2 = (1.0f - alpha) * n;
    float const b2 = (1.0f + alpha) * n;
    bassapL.setCoefficients(a2, a1, b2, a1, a2);
    bassapR.setCoefficients(a2, a1, b2, a1, a2);
}

void progenitor2_f::processreplace(float* inputL, float* inputR, float* outputL, float* outputR, long numsamples)
{
    if (getReverbType() == plain_tank_type) {
        progenitor_f::processreplace(inputL, inputR, outputL, outputR, numsamples);
        return;
    }
    for (long base = 0; base < numsamples; base += run_frames) {
        long const n = std::min(numsamples - base, run_frames);
        float dL[run_frames], dR[run_frames], cL[run_frames], cR[run_frames];
        float m1s[run_frames], etas[run_frames];
        for (long j = 0; j < n; ++j) {
            dL[j] = dccutL.process(inputL[base + j]);
            dR[j] = dccutR.process(inputR[base + j]);
            float const nu = noise.next();
            float const y = std::clamp(lfo1.step(), -1.0f, 1.0f);
            m1s[j] = spinLpf1.process((y + modulationnoise1 * nu) * wander);
            etas[j] = nu * modulationnoise2;
        }
        diffuse(dL, dR, m1s, etas, n);
        std::copy_n(dL, n, cL);
        std::copy_n(dR, n, cR);
        for (int k = 0; k < 4; ++k)
            allpass_f::process_run_pair(iAllpassCL[k], cL, iAllpassCR[k], cR, n);
        // The tank's four modulated all-passes read at +-m1: their offsets worked out once per run.
        detail::offset_table<run_frames, 4> table;
        tank_reads const at{table.offsets(allpassmL1.getmodscale(), m1s, 1.0f, n),
                            table.offsets(allpassmL2.getmodscale(), m1s, -1.0f, n),
                            table.offsets(allpassmR1.getmodscale(), m1s, -1.0f, n),
                            table.offsets(allpassmR2.getmodscale(), m1s, 1.0f, n)};
        for (long j = 0; j < n; ++j)
            tank_frame(inputL, inputR, outputL, outputR, base + j, j, dL[j], dR[j], cL[j], cR[j], m1s[j], etas[j], at);
    }
}

// No feedback crosses the input diffusers, so each runs over the whole run before the next, the left
// and the right one side by side: the serial chain of twenty reads per sample becomes ten loops, each
// with two short chains that overlap.
void progenitor2_f::diffuse(float* dL, float* dR, float const* m1, float const* eta, long n) noexcept
{
    detail::offset_run<run_frames> minus, plus, right;
    for (int s = 0; s < 10; ++s) {
        float const sigma = (s % 2 == 0) ? -1.0f : 1.0f;
        auto& l = iAllpassL[s];
        auto& r = iAllpassR[s];
        float const gL = l.getfeedback();
        float const gR = r.getfeedback();
        allpassm_f::process_run_pair(
            l, dL, (s % 2 == 0 ? minus : plus).offsets(l.getmodscale(), m1, sigma, n),
            [gL, eta](long i) { return gL + eta[i]; }, r, dR, right.offsets(r.getmodscale(), m1, 1.0f, n),
            [gR, sigma, eta](long i) { return gR + sigma * eta[i]; }, n);
    }
}

void progenitor2_f::tank_frame(float const* inputL, float const* inputR, float* outputL, float* outputR, long i,
                               long j, float dL, float dR, float cL, float cR, float m1, float eta,
                               tank_reads const& at) noexcept
{
    float const fL = inputdampL.process(dL + crossfeed * cR);
    float const fR = inputdampR.process(dR + crossfeed * cL);

    float const bL = delayR4.peek();
    float const bR = delayL4.peek();
    float t = (bassL.process(bassapL.process(bL)) * bassboost + bL) * loopgain + fL;
    t = dampL.process(t);
    allpassmL1.curfeedback = allpassmL1.getfeedback() + eta;
    t = allpassmL1.process(t, at.L1[j]);
    t = delayL1.process(t);
    allpassmL2.curfeedback = allpassmL2.getfeedback() - eta;
    t = allpassmL2.process(t, at.L2[j]);
    t = delayL2.process(t);
    t = allpass2L.process(t);
    t = delayL3.process(t);
    t = allpass3L.process(t, m1);
    delayL4.process(t);

    float u = (bassR.process(bassapR.process(bR)) * bassboost + bR) * loopgain + fR;
    u = dampR.process(u);
    allpassmR1.curfeedback = allpassmR1.getfeedback() - eta;
    u = allpassmR1.process(u, at.R1[j]);
    u = delayR1.process(u);
    allpassmR2.curfeedback = allpassmR2.getfeedback() + eta;
    u = allpassmR2.process(u, at.R2[j]);
    u = delayR2.process(u);
    u = allpass2R.process(u);
    u = delayR3.process(u);
    u = allpass3R.process(u, -m1);
    delayR4.process(u);

    auto const o1 = [&](delay_f const& line, int k) { return line.tap(outTap[k]); };
    auto const o2 = [&](delay_f const& line, int k) { return line.tap(outTap2[k]); };
    float const A_L = o2(delayL4, 16);
    float const B_L = (o1(delayL3, 7) + o1(delayL3, 0)) - ((o1(delayR3, 9) + o2(delayR2, 0)) + o1(delayR3, 1));
    float const C_L = o1(delayL2, 8);
    float const D_L = allpass2L.tap1(outTap2[4]) + o1(delayL4, 10) + allpass2L.tap2(outTap2[6]) -
                      allpass2R.tap2(outTap2[8]) + allpass3L.tap1(outTap2[10]) + allpass3L.tap2(outTap2[12]) +
                      allpass3L.tap3(outTap2[14]) - allpass3R.tap2(outTap2[18]);
    float const A_R = o2(delayR4, 17);
    float const B_R = (o1(delayR3, 5) + o1(delayR3, 1)) -
                      (((o1(delayL3, 3) + o1(delayL4, 6)) + o2(delayL2, 1)) + o2(delayL3, 3));
    float const C_R = o1(delayR2, 2);
    float const D_R = allpass2R.tap1(outTap2[5]) + o1(delayR4, 4) + allpass2R.tap2(outTap2[7]) -
                      allpass2L.tap2(outTap2[9]) + allpass3R.tap1(outTap2[11]) + allpass3R.tap2(outTap2[13]) +
                      allpass3R.tap3(outTap2[15]) - allpass3L.tap2(outTap2[19]);
    auto const weigh = [](float a, float b, float c, float d) {
        return static_cast<float>((0.045 * static_cast<double>(a) +
                                   (0.219 * static_cast<double>(b) + 0.469 * static_cast<double>(c))) +
                                  0.064 * static_cast<double>(d));
    };

    float wL, wR;
    modulate_output(weigh(A_L, B_L, C_L, D_L), weigh(A_R, B_R, C_R, D_R), wL, wR);
    float const dryL = delayL.process(inputL[i]);
    outputL[i] = (dryL * dryr + wet1 * wL) + wet2 * wR;
    float const dryR = delayR.process(inputR[i]);
    outputR[i] = (dryR * dryr + wet2 * wL) + wet1 * wR;
}

} // namespace fv3
