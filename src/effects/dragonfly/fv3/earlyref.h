#pragma once

// The early-reflection generator: each input channel feeds a tap line read by a table of discrete
// reflections (a built-in preset or a caller's table, delays stretched by the RS factor); each side's
// tap sum is mixed with the other side's signal sent through a short delay and an all-pass, then
// diffused by a second all-pass and band-limited by a first-order high-pass and low-pass.

#include "effects/dragonfly/fv3/delay.h"
#include "effects/dragonfly/fv3/earlyref_presets.h"
#include "effects/dragonfly/fv3/filters.h"
#include "effects/dragonfly/fv3/revbase.h"

namespace fv3 {

class earlyref_f : public revbase_f, public earlyref_presets {
public:
    earlyref_f();
    ~earlyref_f() override;

    void setFsFactors() override;
    void reserveLines(float factor) override;
    // Clears the tap, cross and all-pass memory; the output filters keep their state.
    void mute() override;
    void muteOutputFilters() noexcept;
    // The outputs must not share memory with the inputs.
    void processreplace(float* inputL, float* inputR, float* outputL, float* outputR, long numsamples) override;

    // Presets 1, 2 and 11 to 22; every other number loads preset 0.
    void loadPresetReflection(long n);
    void loadReflection(float const* delayL, float const* gainL, float const* delayR, float const* gainR, long sizeL,
                        long sizeR);
    void loadUserReflection(float const* delayL, float const* gainL, float const* delayR, float const* gainR,
                            long sizeL, long sizeR);
    void unloadReflection() noexcept;
    long getCurrentPreset() const noexcept { return currentPreset; }
    static float maxDelay(float const* values, long n) noexcept;

    void setLRDelay(float ms);
    float getLRDelay();
    void setLRCrossApFreq(float fc, float bw) noexcept;
    float getLRCrossApFreq() const noexcept { return crossApFreq; }
    void setDiffusionApFreq(float fc, float bw) noexcept;
    float getDiffusionApFreq() const noexcept { return diffApFreq; }
    void setoutputlpf(float fc) noexcept;
    void setoutputhpf(float fc) noexcept;
    float getoutputlpf() const noexcept { return inUse(outputLpfFreq); }
    float getoutputhpf() const noexcept { return inUse(outputHpfFreq); }

    long getTapCountL() const noexcept { return tapCountL; }
    long getTapCountR() const noexcept { return tapCountR; }
    long getTapLineSizeL() const noexcept { return tapLineL.getsize(); }
    long getTapLineSizeR() const noexcept { return tapLineR.getsize(); }
    long getLRDelaySamples() const noexcept { return lrDelaySamples; }
    float const* getTapDelayL() const noexcept { return tapDelayL; }
    float const* getTapDelayR() const noexcept { return tapDelayR; }
    iir_1st_f const& getOutputLpfL() const noexcept { return outLpfL; }
    iir_1st_f const& getOutputHpfL() const noexcept { return outHpfL; }
    biquad_f const& getCrossApL() const noexcept { return crossApL; }

private:
    // The frames one pass of each stage takes.
    static constexpr long run_frames = 64;
    // Tables up to this many taps a side are read four frames at a time.
    static constexpr long most_grouped_taps = 32;
    void sum_frame(float xL, float xR, float& outL, float& outR) noexcept;
    void sum_four_frames(float const* xL, float const* xR, float* outL, float* outR, long const* atL,
                         long const* atR) noexcept;
    void finish_run(float const* xL, float const* xR, float const* sL, float const* sR, float* yL, float* yR,
                    long n) noexcept;
    void sizeCrossDelays(long samples);
    void releaseTaps() noexcept;

    delayline_f tapLineL, tapLineR;
    delay_f crossDelayR, crossDelayL;
    biquad_f crossApL, diffApL, crossApR, diffApR;
    iir_1st_f outLpfL, outLpfR, outHpfL, outHpfR;
    long currentPreset = 0;
    long tapCountL = 0, tapCountR = 0;
    long lrDelaySamples = 0;
    float crossApFreq = 0.0f, crossApBw = 0.0f;
    float diffApFreq = 0.0f, diffApBw = 0.0f;
    float outputLpfFreq = 0.0f, outputHpfFreq = 0.0f;
    float* tapGainL = nullptr;
    float* tapGainR = nullptr;
    float* tapDelayL = nullptr;
    float* tapDelayR = nullptr;
};

} // namespace fv3
