#pragma once

// A late-reverb core built as a feedback delay network of eight lines. Each line is a modulated
// all-pass followed by a modulated delay; the eight all-pass outputs are mixed by an unscaled 8 x 8
// Hadamard matrix, low-passed per line and fed back with a gain that falls 60 dB per reverb time
// (the 1/sqrt(8) that makes the matrix orthogonal sits in that gain). Two slow sine oscillators move
// every read position by up to one excursion. The inputs pass DC blockers; each output a high-pass and
// a low-pass.

#include "effects/dragonfly/fv3/allpass.h"
#include "effects/dragonfly/fv3/delay.h"
#include "effects/dragonfly/fv3/filters.h"
#include "effects/dragonfly/fv3/lfo_noise.h"
#include "effects/dragonfly/fv3/revbase.h"

#include <algorithm>
#include <array>

namespace fv3 {

class zrev_f : public revbase_f {
public:
    static constexpr int lines = 8;
    // Full length of each line (all-pass and delay), and of its all-pass, in seconds.
    static constexpr float delayLengthReal[lines] = {0.153129f, 0.210389f, 0.127837f, 0.256891f,
                                                     0.174713f, 0.192303f, 0.125f,    0.219991f};
    static constexpr float delayLengthDiff[lines] = {0.020346f, 0.024421f, 0.031604f, 0.027333f,
                                                     0.022904f, 0.029291f, 0.013458f, 0.019123f};
    // Modulation excursion of every all-pass and delay, seconds.
    static constexpr float delay_EXCURSION = 0.001f;

    zrev_f();

    void setFsFactors() override;
    void reserveLines(float factor) override;
    void mute() override;
    // In place is allowed.
    void processreplace(float* inputL, float* inputR, float* outputL, float* outputR, long numsamples) override;

    virtual void setrt60(float seconds);
    virtual void setloopdamp(float hz);

    float getrt60() const noexcept { return rt60; }
    void setapfeedback(float g) noexcept;
    float getapfeedback() const noexcept { return apfeedback; }
    float getloopdamp() const noexcept { return inUse(loopdamp); }
    void setoutputlpf(float hz);
    float getoutputlpf() const noexcept { return inUse(outputlpf); }
    void setoutputhpf(float hz);
    float getoutputhpf() const noexcept { return inUse(outputhpf); }
    void setdccutfreq(float hz);
    float getdccutfreq() const noexcept { return inUse(dccutfreq); }
    void setlfo1freq(float hz);
    float getlfo1freq() const noexcept { return inUse(lfo1freq); }
    void setlfo2freq(float hz);
    float getlfo2freq() const noexcept { return inUse(lfo2freq); }
    void setlfofactor(float depth) noexcept { lfofactor = depth; }
    float getlfofactor() const noexcept { return lfofactor; }

    // Read-only views for checks of the network's shape and gains.
    allpassm_f const& getNetworkAllpass(int k) const noexcept { return networkAllpass[k]; }
    delaym_f const& getNetworkDelay(int k) const noexcept { return networkDelay[k]; }

protected:
    // The network's lines at scaled rate R and rate F.
    void sizeNetwork(float R, float F, line_sizing how);
    // The eight line gains of one reverb time: 60 dB per `seconds` over each line's full buffer,
    // times `scale`; all 0 when `seconds` is not above 0.
    void set_line_gains(float seconds, float scale) noexcept;
    // Both smoothed oscillators, one step. These three run every sample, so they live here where the
    // cores' loops can inline them.
    void step_lfos(float& l1, float& l2) noexcept
    {
        l1 = lfo1Lpf.process(std::clamp(lfo1.step(), -1.0f, 1.0f) * lfofactor);
        l2 = lfo2Lpf.process(std::clamp(lfo2.step(), -1.0f, 1.0f) * lfofactor);
    }
    // In place, natural (Sylvester) order, unscaled.
    static void hadamard(std::array<float, lines>& a) noexcept
    {
        for (int span = 1; span < lines; span *= 2)
            for (int i = 0; i < lines; i += 2 * span)
                for (int j = i; j < i + span; ++j) {
                    float const x = a[j];
                    float const y = a[j + span];
                    a[j] = x + y;
                    a[j + span] = x - y;
                }
    }
    // Output filters, wet and dry lines and the wet/dry/width mix of one frame.
    void finish_frame(float wL, float wR, float dryInL, float dryInR, float& outL, float& outR) noexcept
    {
        wL = delayWL.process(outLpfL.process(outHpfL.process(wL)));
        wR = delayWR.process(outLpfR.process(outHpfR.process(wR)));
        float const dryL = delayL.process(dryInL);
        float const dryR = delayR.process(dryInR);
        outL = dryL * dryr + (wet1 * wL + wet2 * wR);
        outR = dryR * dryr + (wet1 * wR + wet2 * wL);
    }

    float rt60 = 2.0f;
    float apfeedback = 0.6f;
    float loopdamp = 3600.0f;
    float outputlpf = 10000.0f;
    float outputhpf = 4.0f;
    float dccutfreq = 2.5f;
    allpassm_f networkAllpass[lines];
    delaym_f networkDelay[lines];
    dccut_f dccutL, dccutR;
    iir_1st_f loopDamp[lines];
    iir_1st_f outLpfL, outLpfR;
    iir_1st_f outHpfL, outHpfR;
    float lfo1freq = 0.9f;
    float lfo2freq = 1.3f;
    float lfofactor = 0.31f;
    sinelfo_f lfo1, lfo2;
    iir_1st_f lfo1Lpf, lfo2Lpf;
};

} // namespace fv3
