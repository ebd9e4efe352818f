#include "effects/dragonfly/fv3/progenitor2.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <emmintrin.h>

namespace fv3 {

struct progenitor2_f::replaced {
    // Delays L2, L3, L4, R2, R3, R4.
    float delay[6][run_frames];
    // The nested all-passes' lines: two of each allpass2, three of each allpass3, left then right.
    float nested2[2][2][run_frames];
    float nested3[2][3][run_frames];
};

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
        if (taps_after_run()) {
            replaced old;
            alignas(16) float aL[run_frames], aR[run_frames];
            tank_run(dL, dR, cL, cR, m1s, etas, at, old, n);
            taps_run(old, aL, aR, n);
            output_run(inputL + base, inputR + base, outputL + base, outputR + base, aL, aR, n);
        } else {
            for (long j = 0; j < n; ++j)
                tank_frame(inputL, inputR, outputL, outputR, base + j, j, dL[j], dR[j], cL[j], cR[j], m1s[j], etas[j],
                           at);
        }
    }
}

bool progenitor2_f::taps_after_run() const noexcept
{
    for (delay_f const* d : {&delayL2, &delayL3, &delayL4, &delayR2, &delayR3, &delayR4})
        if (d->getsize() <= 0)
            return false;
    for (long k : outTap)
        if (k < 0)
            return false;
    // Taps of the nested all-passes, by line: outTap2 indexes and the line's length.
    auto const within = [this](std::initializer_list<int> taps, long size) {
        for (int t : taps)
            if (outTap2[t] < 0 || outTap2[t] > size)
                return false;
        return true;
    };
    for (int t : {0, 1, 3, 16, 17})
        if (outTap2[t] < 0)
            return false;
    return allpass2L.has_lines() && allpass2R.has_lines() && allpass3L.has_lines() && allpass3R.has_lines() &&
           allpass3L.taps1_follow_writes() && allpass3R.taps1_follow_writes() &&
           within({4}, allpass2L.getsize1()) && within({6, 9}, allpass2L.getsize2()) &&
           within({5}, allpass2R.getsize1()) && within({7, 8}, allpass2R.getsize2()) &&
           within({10}, allpass3L.getsize1()) && within({12, 19}, allpass3L.getsize2()) &&
           within({14}, allpass3L.getsize3()) && within({11}, allpass3R.getsize1()) &&
           within({13, 18}, allpass3R.getsize2()) && within({15}, allpass3R.getsize3());
}

// Frame by frame as tank_frame runs it, without the taps: each block's state in a register.
void progenitor2_f::tank_run(float const* dL, float const* dR, float const* cL, float const* cR, float const* m1,
                             float const* eta, tank_reads const& at, replaced& old, long n) noexcept
{
    iir_1st_f inL = inputdampL, inR = inputdampR, dpL = dampL, dpR = dampR;
    biquad_f apL = bassapL, apR = bassapR, bsL = bassL, bsR = bassR;
    auto mL1 = allpassmL1.hold(), mL2 = allpassmL2.hold(), mR1 = allpassmR1.hold(), mR2 = allpassmR2.hold();
    auto l1 = delayL1.hold(), l2 = delayL2.hold(), l3 = delayL3.hold(), l4 = delayL4.hold();
    auto r1 = delayR1.hold(), r2 = delayR2.hold(), r3 = delayR3.hold(), r4 = delayR4.hold();
    auto a2L = allpass2L.hold(), a2R = allpass2R.hold();
    auto a3L = allpass3L.hold(), a3R = allpass3R.hold();
    float const gL1 = allpassmL1.getfeedback(), gL2 = allpassmL2.getfeedback();
    float const gR1 = allpassmR1.getfeedback(), gR2 = allpassmR2.getfeedback();
    float const cross = crossfeed, boost = bassboost, gain = loopgain;
    for (long j = 0; j < n; ++j) {
        float const fL = inL.process(dL[j] + cross * cR[j]);
        float const fR = inR.process(dR[j] + cross * cL[j]);
        float const bL = r4.peek();
        float const bR = l4.peek();

        float t = (bsL.process(apL.process(bL)) * boost + bL) * gain + fL;
        t = dpL.process(t);
        t = mL1.process(t, at.L1[j], gL1 + eta[j]);
        t = l1.process(t);
        t = mL2.process(t, at.L2[j], gL2 - eta[j]);
        t = old.delay[0][j] = l2.process(t);
        t = a2L.process(t, old.nested2[0][0][j], old.nested2[0][1][j]);
        t = old.delay[1][j] = l3.process(t);
        t = a3L.process(t, m1[j], old.nested3[0][0][j], old.nested3[0][1][j], old.nested3[0][2][j]);
        old.delay[2][j] = l4.process(t);

        float u = (bsR.process(apR.process(bR)) * boost + bR) * gain + fR;
        u = dpR.process(u);
        u = mR1.process(u, at.R1[j], gR1 - eta[j]);
        u = r1.process(u);
        u = mR2.process(u, at.R2[j], gR2 + eta[j]);
        u = old.delay[3][j] = r2.process(u);
        u = a2R.process(u, old.nested2[1][0][j], old.nested2[1][1][j]);
        u = old.delay[4][j] = r3.process(u);
        u = a3R.process(u, -m1[j], old.nested3[1][0][j], old.nested3[1][1][j], old.nested3[1][2][j]);
        old.delay[5][j] = r4.process(u);
    }
    inputdampL = inL;
    inputdampR = inR;
    dampL = dpL;
    dampR = dpR;
    bassapL = apL;
    bassapR = apR;
    bassL = bsL;
    bassR = bsR;
    allpassmL1.release(mL1);
    allpassmL2.release(mL2);
    allpassmR1.release(mR1);
    allpassmR2.release(mR2);
    delayL1.release(l1);
    delayL2.release(l2);
    delayL3.release(l3);
    delayL4.release(l4);
    delayR1.release(r1);
    delayR2.release(r2);
    delayR3.release(r3);
    delayR4.release(r4);
    allpass2L.release(a2L);
    allpass2R.release(a2R);
    allpass3L.release(a3L);
    allpass3R.release(a3R);
}

// The taps of every frame, read from the lines after the run; then each frame's sums in tank_frame's
// order, four frames per instruction, and the weighing in double, two frames per instruction.
void progenitor2_f::taps_run(replaced const& old, float* aL, float* aR, long n) const noexcept
{
    // One row per tap, in the order the sums take them.
    alignas(16) float tap[31][run_frames + 3];
    auto const d = [&](delay_f const& line, int line_index, long k, int row) {
        line.taps_of_run(k, old.delay[line_index], n, tap[row]);
    };
    enum : int { L2, L3, L4, R2, R3, R4 };
    // Left: A, B (5), C, D (8).
    d(delayL4, L4, outTap2[16], 0);
    d(delayL3, L3, outTap[7], 1);
    d(delayL3, L3, outTap[0], 2);
    d(delayR3, R3, outTap[9], 3);
    d(delayR2, R2, outTap2[0], 4);
    d(delayR3, R3, outTap[1], 5);
    d(delayL2, L2, outTap[8], 6);
    allpass2L.taps1_of_run(outTap2[4], old.nested2[0][0], n, tap[7]);
    d(delayL4, L4, outTap[10], 8);
    allpass2L.taps2_of_run(outTap2[6], old.nested2[0][1], n, tap[9]);
    allpass2R.taps2_of_run(outTap2[8], old.nested2[1][1], n, tap[10]);
    allpass3L.taps1_of_run(outTap2[10], old.nested3[0][0], n, tap[11]);
    allpass3L.taps2_of_run(outTap2[12], old.nested3[0][1], n, tap[12]);
    allpass3L.taps3_of_run(outTap2[14], old.nested3[0][2], n, tap[13]);
    allpass3R.taps2_of_run(outTap2[18], old.nested3[1][1], n, tap[14]);
    // Right: A, B (6), C, D (8).
    d(delayR4, R4, outTap2[17], 15);
    d(delayR3, R3, outTap[5], 16);
    d(delayR3, R3, outTap[1], 17);
    d(delayL3, L3, outTap[3], 18);
    d(delayL4, L4, outTap[6], 19);
    d(delayL2, L2, outTap2[1], 20);
    d(delayL3, L3, outTap2[3], 21);
    d(delayR2, R2, outTap[2], 22);
    allpass2R.taps1_of_run(outTap2[5], old.nested2[1][0], n, tap[23]);
    d(delayR4, R4, outTap[4], 24);
    allpass2R.taps2_of_run(outTap2[7], old.nested2[1][1], n, tap[25]);
    allpass2L.taps2_of_run(outTap2[9], old.nested2[0][1], n, tap[26]);
    allpass3R.taps1_of_run(outTap2[11], old.nested3[1][0], n, tap[27]);
    allpass3R.taps2_of_run(outTap2[13], old.nested3[1][1], n, tap[28]);
    allpass3R.taps3_of_run(outTap2[15], old.nested3[1][2], n, tap[29]);
    allpass3L.taps2_of_run(outTap2[19], old.nested3[0][1], n, tap[30]);
    // The last instruction's lanes past the run take zeros.
    for (auto& row : tap)
        std::fill(row + n, row + ((n + 3) & ~3L), 0.0f);

    __m128d const wa = _mm_set1_pd(0.045), wb = _mm_set1_pd(0.219), wc = _mm_set1_pd(0.469),
                  wd = _mm_set1_pd(0.064);
    auto const weigh = [&](__m128 a, __m128 b, __m128 c, __m128 dd, float* out) {
        __m128 const hi[4] = {_mm_movehl_ps(a, a), _mm_movehl_ps(b, b), _mm_movehl_ps(c, c), _mm_movehl_ps(dd, dd)};
        auto const half = [&](__m128 x, __m128 y, __m128 z, __m128 w) {
            __m128d const sum = _mm_add_pd(
                _mm_add_pd(_mm_mul_pd(wa, _mm_cvtps_pd(x)), _mm_add_pd(_mm_mul_pd(wb, _mm_cvtps_pd(y)),
                                                                       _mm_mul_pd(wc, _mm_cvtps_pd(z)))),
                _mm_mul_pd(wd, _mm_cvtps_pd(w)));
            return _mm_cvtpd_ps(sum);
        };
        __m128 const lo = half(a, b, c, dd);
        __m128 const up = half(hi[0], hi[1], hi[2], hi[3]);
        _mm_storeu_ps(out, _mm_movelh_ps(lo, up));
    };
    alignas(16) float wL[run_frames + 3], wR[run_frames + 3];
    for (long j = 0; j < n; j += 4) {
        auto const t = [&](int row) { return _mm_load_ps(tap[row] + j); };
        __m128 const bl = _mm_sub_ps(_mm_add_ps(t(1), t(2)), _mm_add_ps(_mm_add_ps(t(3), t(4)), t(5)));
        __m128 dl = _mm_add_ps(t(7), t(8));
        dl = _mm_add_ps(dl, t(9));
        dl = _mm_sub_ps(dl, t(10));
        dl = _mm_add_ps(dl, t(11));
        dl = _mm_add_ps(dl, t(12));
        dl = _mm_add_ps(dl, t(13));
        dl = _mm_sub_ps(dl, t(14));
        weigh(t(0), bl, t(6), dl, wL + j);
        __m128 const br = _mm_sub_ps(_mm_add_ps(t(16), t(17)),
                                     _mm_add_ps(_mm_add_ps(_mm_add_ps(t(18), t(19)), t(20)), t(21)));
        __m128 dr = _mm_add_ps(t(23), t(24));
        dr = _mm_add_ps(dr, t(25));
        dr = _mm_sub_ps(dr, t(26));
        dr = _mm_add_ps(dr, t(27));
        dr = _mm_add_ps(dr, t(28));
        dr = _mm_add_ps(dr, t(29));
        dr = _mm_sub_ps(dr, t(30));
        weigh(t(15), br, t(22), dr, wR + j);
    }
    std::copy_n(wL, n, aL);
    std::copy_n(wR, n, aR);
}

void progenitor2_f::output_run(float const* inputL, float const* inputR, float* outputL, float* outputR,
                               float const* aL, float const* aR, long n) noexcept
{
    sinelfo_f lfo = lfo2;
    iir_1st_f lpf = spinLpf2;
    biquad_f odL = outdampL, odR = outdampR;
    auto cbL = combL.hold(), cbR = combR.hold();
    auto wl = delayWL.hold(), wr = delayWR.hold(), dl = delayL.hold(), dr = delayR.hold();
    float const depth = wander2, dry = dryr, direct = wet1, cross = wet2;
    for (long j = 0; j < n; ++j) {
        float const m2 = lpf.process(std::clamp(lfo.step(), -1.0f, 1.0f) * depth);
        float const yL = cbL.process_feedforward(aL[j], m2);
        float const yR = cbR.process_feedforward(aR[j], -m2);
        float const wL = wl.process(odL.process(yL));
        float const wR = wr.process(odR.process(yR));
        float const dryL = dl.process(inputL[j]);
        outputL[j] = (dryL * dry + direct * wL) + cross * wR;
        float const dryR = dr.process(inputR[j]);
        outputR[j] = (dryR * dry + cross * wL) + direct * wR;
    }
    lfo2 = lfo;
    spinLpf2 = lpf;
    outdampL = odL;
    outdampR = odR;
    combL.release(cbL);
    combR.release(cbR);
    delayWL.release(wl);
    delayWR.release(wr);
    delayL.release(dl);
    delayR.release(dr);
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
        auto& left = s % 2 == 0 ? minus : plus;
        detail::read_offset const* atL = left.offsets(l.getmodscale(), m1, sigma, n);
        detail::read_offset const* atR = right.offsets(r.getmodscale(), m1, 1.0f, n);
        allpassm_f::process_run_pair(
            l, dL, atL, left.range(), [gL, eta](long i) { return gL + eta[i]; }, r, dR, atR, right.range(),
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
