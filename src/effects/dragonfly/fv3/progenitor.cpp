/*
 * Runs the reverb tank and turns its settings into line lengths, gains and filter coefficients.
 * Setters store the setting, some of them limited to a valid range, and then update what depends
 * on it; frequencies are stored as asked and fitted to the rate only on use. That lets
 * setFsFactors size the lines and then replay the stored settings through the same setters after a
 * rate change. processreplace advances both halves of the tank together, one sample at a time, and
 * reads the wet signals from taps once both have moved.
 */
#include "effects/dragonfly/fv3/progenitor.h"

#include <algorithm>
#include <cmath>

namespace fv3 {

progenitor_f::progenitor_f()
{
    setrt60(2.0f);
    setdccutfreq(default_dccutfreq);
    setdiffusion1(default_diffusion1);
    setdiffusion2(default_diffusion2);
    setdiffusion3(default_diffusion3);
    setdiffusion4(default_diffusion4);
    setinputdamp(20000.0f);
    setdamp(9000.0f);
    setoutputdamp(10000.0f);
    setoutputdampbw(default_outputdampbw);
    setspin(0.5f);
    setspinlimit(20.0f);
    setwander(0.5f);
    setspin2wander(22.0f);
    setspin2(2.4f);
    setspinlimit2(12.0f);
    setwander2(0.3f);
    decay0 = default_decay0;
    decay1 = default_decay1;
    decay2 = default_decay2;
    decay3 = default_decay3;
    decayf = 1.0f;
    // The setrt60 call above computed the gains before these bases were assigned directly, so they
    // are computed again.
    resetdecay();
    setdamp2(500.0f);
    setbassbw(default_bassbw);
}

void progenitor_f::setFsFactors()
{
    revbase_f::setFsFactors();
    float const L = getScaledRate() * reference_scale;
    // The first argument follows the RS factor, the second does not. At 48000 Hz and a factor of 1
    // both are about 1.407, so the 1055-sample line asks for about 1484 samples before the step to
    // a prime; a larger factor lengthens the lines but leaves the modulation excursion as it was.
    sizeTank(L, getProcessRate() * reference_scale, line_sizing::resize);
    for (int k = 0; k < 11; ++k)
        outTap[k] = f_(idxOutCo[k], L);

    resetdecay();
    setdccutfreq(dccutfreq);
    setdiffusion1(diffusion1);
    setdiffusion2(diffusion2);
    setdiffusion3(diffusion3);
    setdiffusion4(diffusion4);
    setinputdamp(inputdamp);
    setdamp(damp);
    setoutputdamp(outputdamp);
    setoutputdampbw(outputdampbw);
    setspin(spin);
    setspinlimit(spinlimit);
    setwander(wander);
    setspin2wander(spin2wander);
    setspin2(spin2);
    setspinlimit2(spinlimit2);
    setwander2(wander2);
    setdamp2(damp2);
    setbassbw(bassbw);
}

void progenitor_f::mute()
{
    revbase_f::mute();
    for (delay_f* d : delays)
        d->mute();
    for (allpassm_f* a : allpassm)
        a->mute();
    allpass2L.mute();
    allpass2R.mute();
    allpass3L.mute();
    allpass3R.mute();
    combL.mute();
    combR.mute();
    dccutL.mute();
    dccutR.mute();
    inputdampL.mute();
    inputdampR.mute();
    dampL.mute();
    dampR.mute();
    bassL.mute();
    bassR.mute();
    outdampL.mute();
    outdampR.mute();
    spinLpf1.mute();
    spinLpf2.mute();
    lfo1.reset();
    lfo2.reset();
}

// 3.321928 is log2(10), which turns log10(x) into log2(x). For x = 0.237 and e = 0.5 the result is
// about 0.487. x must not be negative, or the logarithm is NaN; x = 0 with a positive e gives 0.
float progenitor_f::decay_power(float x, float e) noexcept
{
    return std::exp2(std::log10(x) * 3.321928f * e);
}

void progenitor_f::resetdecay()
{
    float const rs = getRSFactor();
    // The RS factor sits in the exponent because longer lines mean fewer passes per second, so
    // each pass must lose more. With rt60 = 2 and a factor of 1, decay0 = 0.237 gives a loop gain
    // of about 0.487. rt60 and decayf must stay positive: a negative exponent would turn bases
    // below 1 into gains above 1.
    loopgain = decay_power(decay0, rs / rt60);
    float const k = 1.0f / (decayf * rt60 / rs);
    float const g1 = decaygain[0] = decay_power(decay1, k);
    float const g2 = decaygain[1] = decay_power(decay2, k);
    float const g3 = decaygain[2] = decay_power(decay3, k);
    // The numbering does not follow the signal path: g1 drives the stages whose feedback is
    // diffusion4, g2 those of diffusion3 and also the first modulated all-passes, and g3 the
    // second modulated ones.
    allpass2L.setdecay1(g1);
    allpass2R.setdecay1(g1);
    allpass3L.setdecay1(g1);
    allpass3R.setdecay1(g1);
    allpass3L.setdecay2(g1);
    allpass3R.setdecay2(g1);
    allpassmL1.setdecay(g2);
    allpassmR1.setdecay(g2);
    allpass2L.setdecay2(g2);
    allpass2R.setdecay2(g2);
    allpass3L.setdecay3(g2);
    allpass3R.setdecay3(g2);
    allpassmL2.setdecay(g3);
    allpassmR2.setdecay(g3);
}

void progenitor_f::setrt60(float v)
{
    rt60 = v;
    resetdecay();
}

void progenitor_f::setdecay0(float v)
{
    decay0 = v;
    resetdecay();
}

void progenitor_f::setdecay1(float v)
{
    decay1 = v;
    resetdecay();
}

void progenitor_f::setdecay2(float v)
{
    decay2 = v;
    resetdecay();
}

void progenitor_f::setdecay3(float v)
{
    decay3 = v;
    resetdecay();
}

void progenitor_f::setdecayf(float v)
{
    decayf = v;
    resetdecay();
}

void progenitor_f::setdccutfreq(float f)
{
    dccutfreq = f;
    dccutL.setCutOnFreq(limFs2(f), getProcessRate());
    // Copying the coefficient keeps both channels' DC cuts identical; the left one must be set
    // first.
    dccutR.seta(dccutL.geta());
}

void progenitor_f::setdiffusion1(float v)
{
    diffusion1 = v;
    allpassmL1.setfeedback(v);
    allpassmR1.setfeedback(v);
}

void progenitor_f::setdiffusion2(float v)
{
    diffusion2 = v;
    allpassmL2.setfeedback(v);
    allpassmR2.setfeedback(v);
}

void progenitor_f::setdiffusion3(float v)
{
    diffusion3 = v;
    allpass2L.setfeedback2(v);
    allpass2R.setfeedback2(v);
    allpass3L.setfeedback3(v);
    allpass3R.setfeedback3(v);
}

void progenitor_f::setdiffusion4(float v)
{
    diffusion4 = v;
    allpass2L.setfeedback1(v);
    allpass2R.setfeedback1(v);
    allpass3L.setfeedback1(v);
    allpass3R.setfeedback1(v);
    allpass3L.setfeedback2(v);
    allpass3R.setfeedback2(v);
}

void progenitor_f::setinputdamp(float f)
{
    inputdamp = f;
    float const fc = limFs2(f);
    inputdampL.setLPF_BW(fc, getProcessRate());
    inputdampR.setLPF_BW(fc, getProcessRate());
}

void progenitor_f::setdamp(float f)
{
    damp = f;
    float const fc = limFs2(f);
    dampL.setLPF_BW(fc, getProcessRate());
    dampR.setLPF_BW(fc, getProcessRate());
}

float progenitor_f::outputdampAt(float rate) const noexcept
{
    // At 48000 Hz the ceiling is 19200, so a request for 10000 passes unchanged; at 22050 Hz it is
    // 8820 and replaces that request. The stored request stays as it was and returns at a higher
    // rate.
    double const ceiling = 0.4 * static_cast<double>(rate);
    float const f = ceiling < static_cast<double>(outputdamp) ? static_cast<float>(ceiling) : outputdamp;
    return halfRateClamp(f, rate);
}

void progenitor_f::setoutputdamp(float f)
{
    outputdamp = f;
    float const fc = outputdampAt(getProcessRate());
    outdampL.setLPF_Tiver(fc, outputdampbw, getProcessRate(), 0);
    outdampR.setLPF_Tiver(fc, outputdampbw, getProcessRate(), 0);
}

// Resizing and reserving share this one list, so a line added to the tank belongs here to be
// covered by both. The output lines combL and combR are not in it: setspin2wander sizes them from
// the process rate alone.
void progenitor_f::sizeTank(float L, float E, line_sizing how)
{
    long const excursion = p_(allpM_EXCURSION, E);
    size_line(allpassmL1, how, p_(allpassLCo[0], L), excursion);
    size_line(allpassmL2, how, p_(allpassLCo[1], L), excursion);
    size_line(allpassmR1, how, p_(allpassRCo[0], L), excursion);
    size_line(allpassmR2, how, p_(allpassRCo[1], L), excursion);
    size_line(allpass2L, how, p_(allpassLCo[2], L), p_(allpassLCo[3], L));
    size_line(allpass2R, how, p_(allpassRCo[2], L), p_(allpassRCo[3], L));
    size_line(allpass3L, how, p_(allpassLCo[4], L), p_(allpassLCo[5], L), p_(allpassLCo[6], L), p_(allpassLCo[7], L));
    size_line(allpass3R, how, p_(allpassRCo[4], L), p_(allpassRCo[5], L), p_(allpassRCo[6], L), p_(allpassRCo[7], L));
    size_line(delayL1, how, p_(delayLCo[1], L));
    size_line(delayL2, how, p_(delayLCo[2], L));
    size_line(delayL3, how, p_(delayLCo[3], L));
    size_line(delayL4, how, p_(delayLCo[4], L));
    size_line(delayR1, how, p_(delayRCo[0], L));
    size_line(delayR2, how, p_(delayRCo[5], L));
    size_line(delayR3, how, p_(delayRCo[3], L));
    size_line(delayR4, how, p_(delayRCo[4], L));
}

void progenitor_f::reserveLines(float factor)
{
    revbase_f::reserveLines(factor);
    sizeTank(getSampleRate() * factor * reference_scale, getProcessRate() * reference_scale, line_sizing::reserve);
}

void progenitor_f::setoutputdampbw(float bw)
{
    outputdampbw = std::max(bw, 0.0f);
    float const fc = outputdampAt(getProcessRate());
    outdampL.setLPF_Tiver(fc, outputdampbw, getProcessRate(), 0);
    outdampR.setLPF_Tiver(fc, outputdampbw, getProcessRate(), 0);
}

void progenitor_f::setspin(float f)
{
    spin = f;
    lfo1.run_at(limFs2(f), getProcessRate());
}

void progenitor_f::setspinlimit(float f)
{
    spinlimit = f;
    spinLpf1.setLPF_BW(limFs2(f), getProcessRate());
}

void progenitor_f::setwander(float v) { wander = std::clamp(v, 0.0f, 1.0f); }

void progenitor_f::setspin2wander(float ms)
{
    spin2wander = std::max(ms, 0.0f);
    // The time in milliseconds becomes a length in samples: 22 ms at 48000 Hz asks for 1056 before
    // the step to a prime. This sets the output lines' length, while wander2 sets how strongly
    // oscillator 2 acts on them.
    long const n = p_(spin2wander, getProcessRate() * 0.001f);
    combL.setsize(n);
    combR.setsize(n);
}

void progenitor_f::setspin2(float f)
{
    spin2 = f;
    lfo2.run_at(limFs2(f), getProcessRate());
}

void progenitor_f::setspinlimit2(float f)
{
    spinlimit2 = f;
    spinLpf2.setLPF_BW(limFs2(f), getProcessRate());
}

void progenitor_f::setwander2(float v) { wander2 = std::clamp(v, 0.0f, 1.0f); }

// The cut-off may sit at half the rate at very low host rates; the design stays finite there.
void progenitor_f::setdamp2(float f)
{
    damp2 = f;
    bassL.setLPF_Tiver(limFs2(f), bassbw, getProcessRate(), 0);
    bassR.setLPF_Tiver(limFs2(f), bassbw, getProcessRate(), 0);
}

void progenitor_f::setbassbw(float bw)
{
    // A zero or negative bandwidth becomes 1, not the default of 2.
    bassbw = bw > 0.0f ? bw : 1.0f;
    bassL.setLPF_Tiver(limFs2(damp2), bassbw, getProcessRate(), 0);
    bassR.setLPF_Tiver(limFs2(damp2), bassbw, getProcessRate(), 0);
}

void progenitor_f::processreplace(float* inputL, float* inputR, float* outputL, float* outputR, long numsamples)
{
    for (long i = 0; i < numsamples; ++i) {
        float const left = inputdampL.process(dccutL.process(inputL[i]));
        float const right = inputdampR.process(dccutR.process(inputR[i]));
        // Both ends are read before either line is processed below, so each half receives the
        // other's output from the same moment. Reading one later would make the two crossings
        // differ by a sample.
        float const fbL = delayR4.peek();
        float const fbR = delayL4.peek();
        float const bL = bassL.process(fbL);
        float const bR = bassR.process(fbR);
        // One modulation value serves the whole tank, with opposite signs between the halves and
        // between the two modulated all-passes of each half, so they do not all move together.
        float const m1 = spinLpf1.process(std::clamp(lfo1.step(), -1.0f, 1.0f) * wander);

        // The low-passed copy is added before the loop gain applies: with bassboost at 0.1 and a
        // loop gain of 0.487, lows that the filter passes unchanged return at about 0.536. Raising
        // bassboost therefore lengthens the bass decay.
        float t = (bL * bassboost + fbL) * loopgain + left;
        t = dampL.process(t);
        t = allpassmL1.process(t, m1);
        t = delayL1.process(t);
        t = allpassmL2.process(t, -m1);
        float u = (bR * bassboost + fbR) * loopgain + right;
        u = dampR.process(u);
        u = allpassmR1.process(u, -m1);
        u = delayR1.process(u);
        u = allpassmR2.process(u, m1);
        t = delayL2.process(t);
        t = allpass2L.process(t);
        t = delayL3.process(t);
        t = allpass3L.process(t, m1);
        // The result is dropped on purpose: the call only pushes the sample, and the right half
        // picks up the line's end through peek on the next pass.
        delayL4.process(t);
        u = delayR2.process(u);
        u = allpass2R.process(u);
        u = delayR3.process(u);
        u = allpass3R.process(u, -m1);
        delayR4.process(u);

        auto const tapL = [&](delay_f const& line, int k) { return line.tap(outTap[k]); };
        // The taps are read after both halves have advanced. Each side adds taps of its own half
        // and subtracts one from the other half's third delay; despite its name, tapL serves both
        // sides.
        float const aL = static_cast<float>(
            0.938 * static_cast<double>(tapL(delayL2, 8)) +
            0.438 * static_cast<double>(tapL(delayL3, 7) - tapL(delayR3, 9)) +
            0.125 * static_cast<double>(tapL(delayL4, 10)));
        float const aR = static_cast<float>(
            0.938 * static_cast<double>(tapL(delayR2, 2)) +
            0.438 * static_cast<double>(tapL(delayR3, 1) - tapL(delayL3, 3)) +
            0.125 * static_cast<double>(tapL(delayR4, 4)));

        float wL, wR;
        // Call this exactly once per sample, since it steps oscillator 2 and advances the output
        // filters and lines.
        modulate_output(aL, aR, wL, wR);
        // inputR[i] is read again after outputL[i] is written, so in-place use needs each output
        // to share its buffer with the input of the same side, not the opposite one.
        float const dryL = delayL.process(inputL[i]);
        outputL[i] = dryL * dryr + (wet2 * wR + wet1 * wL);
        float const dryR = delayR.process(inputR[i]);
        outputR[i] = dryR * dryr + (wet2 * wL + wet1 * wR);
    }
}

} // namespace fv3
