/*
 * Runs a plate reverb: two per-sample loops for the comb and all-pass cores, and an engine that
 * feeds one of three cores and mixes its output with the dry input. Stored parameter values reach
 * the cores through `apply` at the start of `run`, which then works block by block through the
 * member scratch buffers. Filters, delay lines and the nested core's last outputs carry over from
 * sample to sample, so the stages of a chain must run once per sample and in order. The wrapper at
 * the end forwards its calls to an engine built at 44100 Hz.
 */
#include "effects/dragonfly/plate_dsp.h"

#include "effects/dragonfly/compile_firewall.h"

#include <cmath>

namespace dragonfly::plate {

void NRev::processloop2(long numsamples, float* inputL, float* inputR, float* outputL, float* outputR)
{
    for (long i = 0; i < numsamples; ++i) {
        // Both inputs are read before either output is written, so a caller may pass the same
        // buffers for input and output.
        float const xL = inputL[i];
        float const xR = inputR[i];
        float const d = inputDcCut.process(xL + xR);
        // The 0.05 scales the fed-back state as well as the new input, so this filter's pole lies
        // at -0.05 * damp3, while the nested core's lies at -damp3.
        inputFilterState = 0.05f * (oneMinusDamp3 * d - damp3 * inputFilterState);
        float const h = inputFilterState;

        float sL = 0.0f, sR = 0.0f;
        // Both banks get the same mono signal `h`; left and right differ only through their own
        // lines and the cross-mix at the end.
        for (int c = 0; c < 6; ++c) {
            sL += combL[c].process(h);
            sR += combR[c].process(h);
        }

        float l = allpassL[2].process_minus_input(allpassL[1].process_minus_input(allpassL[0].process_minus_input(sL)));
        // `damped` stores the damping filter's output as the new low-pass state, so that filter
        // sits inside the one-pole's feedback loop and shapes the decay, not just the output.
        l = damped(l, lowpassStateL, damp2, oneMinusDamp2, dampFilterL);
        l = allpassL[5].process_minus_input(allpassL[3].process_minus_input(l));
        float const wL = delayWL.process(outputDcCutL.process(l));

        float r = allpassR[2].process_minus_input(allpassR[1].process_minus_input(allpassR[0].process_minus_input(sR)));
        r = damped(r, lowpassStateR, damp2, oneMinusDamp2, dampFilterR);
        r = allpassR[6].process_minus_input(allpassR[3].process_minus_input(r));
        float const wR = delayWR.process(outputDcCutR.process(r));

        // `wet2` crosses the channels over: each output takes its own chain by `wet1` and the
        // other one by `wet2`. The dry term passes through its own delay line.
        outputL[i] = wet1 * wL + wet2 * wR + dryr * delayL.process(xL);
        outputR[i] = wet1 * wR + wet2 * wL + dryr * delayR.process(xR);
    }
}

// Wraps each whole chain in an outer feedback loop. `lastL` and `lastR` hold the chain outputs of
// the previous sample, which are both fed back and sent to the output.
void NRevB::processloop2(long numsamples, float* inputL, float* inputR, float* outputL, float* outputR)
{
    for (long i = 0; i < numsamples; ++i) {
        float const xL = inputL[i];
        float const xR = inputR[i];
        float const d = inputDcCut.process(xL + xR);
        inputFilterState = oneMinusDamp3 * d - damp3 * inputFilterState;
        float const h = inputFilterState;

        // An all-pass step whose delay element is the chain itself: `vL` enters the chain and `tL`
        // leaves for the output. With h = 0, lastL = 1 and feedback g, vL is g and tL is 1 - g *
        // g.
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
        // The outer loop's signal joins after the combs, so the feedback circulates through the
        // all-passes but never re-enters the combs.
        uL += vL;
        uR += vR;

        float l = allpassL[2].process(allpassL[1].process(allpassL[0].process(uL)));
        l = allpass2L[2].process(allpass2L[1].process(allpass2L[0].process(l)));
        l = damped(l, lowpassStateL, damp2, oneMinusDamp2, dampFilterL);
        float const yL = outputDcCutL.process(allpassL[5].process(allpassL[3].process(l)));

        float r = allpassR[2].process(allpassR[1].process(allpassR[0].process(uR)));
        r = allpass2R[2].process(allpass2R[1].process(allpass2R[0].process(r)));
        r = damped(r, lowpassStateR, damp2, oneMinusDamp2, dampFilterR);
        // The right chain ends in the left bank's all-pass 6, as in nrevb.
        float const yR = outputDcCutR.process(allpassL[6].process(allpassR[3].process(r)));

        // The product is formed in double and then narrowed; a plain 0.4f factor could round
        // differently in the last bit.
        float const wL = static_cast<float>(static_cast<double>(delayWL.process(tL)) * 0.4);
        float const wR = static_cast<float>(static_cast<double>(delayWR.process(tR)) * 0.4);
        outputL[i] = dryr * delayL.process(xL) + wet1 * wL + wet2 * wR;
        outputR[i] = dryr * delayR.process(xR) + wet1 * wR + wet2 * wL;
        // Stored last, because `vL`, `tL` and their right twins above need the values of the
        // sample before.
        lastL = yL;
        lastR = yR;
    }
}

DragonflyReverbDSP::DragonflyReverbDSP(double rate)
{
    float const f = static_cast<float>(rate);
    // Both comb cores are set up through their common base. The dry part is zero because `run`
    // adds the dry input itself.
    for (fv3::nrev_f* core : {static_cast<fv3::nrev_f*>(&nrev), static_cast<fv3::nrev_f*>(&nrevb)}) {
        core->setdryr(0.0f);
        core->setwet(0.0f);
        core->setMuteOnChange(false);
        if (f > 0.0f)
            core->setSampleRate(f);
    }
    strev.setdryr(0.0f);
    strev.setwet(0.0f);
    strev.setMuteOnChange(false);
    strev.setdccutfreq(6.0f);
    strev.setspinlimit(12.0f);
    strev.setspindiff(0.15f);
    if (f > 0.0f)
        strev.setSampleRate(f);
    // Matches the default algorithm value of 1, and must be set before the first `run`, which
    // calls through this pointer.
    activeCore = &nrevb;
    sampleRateChanged(rate);
}

// Silences the cores but leaves the input filters' state alone; `clear` resets that too.
void DragonflyReverbDSP::mute()
{
    nrev.mute();
    nrevb.mute();
    strev.mute();
}

void DragonflyReverbDSP::clear() noexcept
{
    nrev.mute();
    nrevb.mute();
    strev.mute();
    inputBand.mute();
}

void DragonflyReverbDSP::sampleRateChanged(double rate)
{
    float const f = static_cast<float>(rate);
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // rates; the engine then keeps its previous rate.
    if (!(f > 0.0f))
        return;
    inputBand.setSampleRate(rate);
    nrev.setSampleRate(f);
    nrevb.setSampleRate(f);
    strev.setSampleRate(f);
    // The corners are set again for the new rate from the stored values, which may be newer than
    // those the last `run` applied.
    setInputLPF(parameters.pending(high_cut));
    setInputHPF(parameters.pending(low_cut));
}

void DragonflyReverbDSP::reserveFor(unsigned int index, float largest)
{
    if (index != predelay)
        return;
    // All three cores reserve, since `apply` hands each one every new predelay, whichever is
    // active.
    strev.reservePreDelay(largest);
    nrev.reservePreDelay(largest);
    nrevb.reservePreDelay(largest);
}

void DragonflyReverbDSP::select(float value)
{
    // Truncation toward zero, in double so that no float value overflows an integer.
    double const k = std::trunc(static_cast<double>(value));
    fv3::revbase_f* chosen = nullptr;
    // 1.9 truncates to 1 and picks the nested core, and -0.5 becomes -0.0, which equals 0 and
    // picks the simple one. A value such as 3 or NaN matches nothing and leaves the choice as it
    // was.
    if (k == 0.0)
        chosen = &nrev;
    else if (k == 1.0)
        chosen = &nrevb;
    else if (k == 2.0)
        chosen = &strev;
    // Choosing the active core again returns here without muting, so applying the parameters anew
    // does not cut a sounding tail.
    if (chosen == nullptr || chosen == activeCore)
        return;
    fv3::revbase_f* const left = activeCore;
    activeCore = chosen;
    left->mute();
}

void DragonflyReverbDSP::apply(unsigned int index, float value)
{
    switch (index) {
    case dry:
        dryLevel = scaled(value, 0.01);
        break;
    case wet:
        wetLevel = scaled(value, 0.01);
        break;
    case algorithm:
        select(value);
        break;
    case width: {
        // v / 120: a width of 100 gives the cores 0.8333333.
        float const w = scaled(value, 0.008333333333333333);
        strev.setwidth(w);
        nrev.setwidth(w);
        nrevb.setwidth(w);
        break;
    }
    case predelay:
        strev.setPreDelay(value);
        nrev.setPreDelay(value);
        nrevb.setPreDelay(value);
        break;
    case decay:
        strev.setrt60(value);
        nrev.setrt60(value);
        nrevb.setrt60(value);
        break;
    case low_cut:
        setInputHPF(value);
        break;
    case high_cut:
        setInputLPF(value);
        break;
    case damp:
        nrev.setDampLpf(value);
        nrevb.setDampLpf(value);
        strev.setdamp(value);
        // The tank's output corner is twice the damping corner but at least 16000: 13000 gives
        // 26000, while 5000 gives 16000.
        strev.setoutputdamp(std::fmax(2.0f * value, 16000.0f));
        break;
    default:
        break;
    }
}

void DragonflyReverbDSP::run(float const** inputs, float** outputs, unsigned int frames)
{
    // Changes are taken once, before the first block, so the settings stay constant for the whole
    // call.
    parameters.apply_changes([this](unsigned int index, float value) { apply(index, value); });
    // `n` must not exceed `block_frames`, the length of the scratch buffers.
    for_each_block(frames, [&](unsigned int o, unsigned int n) {
        inputBand.process(inputs, o, n, bandL, bandR);
        activeCore->processreplace(bandL, bandR, coreL, coreR, static_cast<long>(n));
        for (unsigned int j = 0; j < n; ++j) {
            // The dry part is the raw input, not the band-limited one. With the defaults of 80 and
            // 20 this is 0.8 * input + 0.2 * core.
            outputs[0][o + j] = inputs[0][o + j] * dryLevel + coreL[j] * wetLevel;
            outputs[1][o + j] = inputs[1][o + j] * dryLevel + coreR[j] * wetLevel;
        }
    });
}

} // namespace dragonfly::plate

namespace qelm::dragonfly {

plate_compile_firewall::plate_compile_firewall() : owning_firewall(new ::dragonfly::plate::DragonflyReverbDSP(44100.0)) {}

// Changes the rate but leaves the tails sounding; `clear_state` is the call that silences them.
void plate_compile_firewall::reset(unsigned int sampleRate)
{
    static_cast<::dragonfly::plate::DragonflyReverbDSP*>(dsp)->sampleRateChanged(static_cast<double>(sampleRate));
}

void plate_compile_firewall::reserve_for(unsigned int index, float largest)
{
    static_cast<::dragonfly::plate::DragonflyReverbDSP*>(dsp)->reserveFor(index, largest);
}

void plate_compile_firewall::clear_state() noexcept
{
    static_cast<::dragonfly::plate::DragonflyReverbDSP*>(dsp)->clear();
}

void plate_compile_firewall::reapply_parameters() noexcept
{
    static_cast<::dragonfly::plate::DragonflyReverbDSP*>(dsp)->reapplyParameters();
}

void plate_compile_firewall::seed_noise(unsigned s) noexcept
{
    static_cast<::dragonfly::plate::DragonflyReverbDSP*>(dsp)->seedNoise(s);
}

} // namespace qelm::dragonfly
