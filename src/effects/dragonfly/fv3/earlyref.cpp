#include "effects/dragonfly/fv3/earlyref.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace fv3 {

namespace {

struct preset_table {
    long number;
    float const* delayL;
    float const* gainL;
    float const* delayR;
    float const* gainR;
    long sizeL, sizeR;
};

using p = earlyref_presets;

#define FV3_PRESET_SAME(n) {n, p::preset##n##_delayL, p::preset##n##_gainL, p::preset##n##_delayR, p::preset##n##_gainR, p::preset##n##_size, p::preset##n##_size}
#define FV3_PRESET(n) {n, p::preset##n##_delayL, p::preset##n##_gainL, p::preset##n##_delayR, p::preset##n##_gainR, p::preset##n##_sizeL, p::preset##n##_sizeR}

constexpr preset_table presets[] = {
    FV3_PRESET_SAME(0), FV3_PRESET_SAME(1), FV3_PRESET_SAME(2), FV3_PRESET(11), FV3_PRESET(12),
    FV3_PRESET(13),     FV3_PRESET(14),     FV3_PRESET(15),     FV3_PRESET(16), FV3_PRESET(17),
    FV3_PRESET(18),     FV3_PRESET(19),     FV3_PRESET(20),     FV3_PRESET(21), FV3_PRESET(22),
};

#undef FV3_PRESET
#undef FV3_PRESET_SAME

preset_table const& preset_or_default(long n) noexcept
{
    for (auto const& table : presets)
        if (table.number == n)
            return table;
    return presets[0];
}

// Longest tap in samples plus 10 for taps of `delays` seconds at `scaled_rate`; 10 for an empty side.
long tap_line_length(float const* delays, long count, float scaled_rate) noexcept
{
    if (count <= 0)
        return 10;
    float longest = 0.0f;
    for (long k = 0; k < count; ++k)
        longest = std::max(longest, scaled_rate * delays[k]);
    return static_cast<long>(longest + 10.0f);
}

} // namespace

earlyref_f::earlyref_f()
{
    setdryr(0.8f);
    setwetr(0.5f);
    setwidth(0.2f);
    sizeCrossDelays(static_cast<long>(static_cast<double>(currentfs) * 0.0003));
    setLRCrossApFreq(750.0f, 4.0f);
    setDiffusionApFreq(150.0f, 4.0f);
    currentPreset = 0;
    loadReflection(preset0_delayL, preset0_gainL, preset0_delayR, preset0_gainR, preset0_size, preset0_size);
    setoutputlpf(std::min(currentfs * 0.5f, 20000.0f));
    setoutputhpf(std::min(currentfs * 0.5f, 4.0f));
    earlyref_f::mute();
}

earlyref_f::~earlyref_f() { unloadReflection(); }

void earlyref_f::setFsFactors()
{
    revbase_f::setFsFactors();
    // 0.2 ms here against the constructor's 0.3 ms, whatever setLRDelay chose.
    sizeCrossDelays(static_cast<long>(static_cast<double>(currentfs) * 0.0002));
    setLRCrossApFreq(crossApFreq, crossApBw);
    setDiffusionApFreq(diffApFreq, diffApBw);
    // Designed for the new rate's half without giving up the stored setting.
    float const half = getProcessRate() * 0.5f;
    outLpfL.setLPF_BW(std::min(outputLpfFreq, half), currentfs);
    outLpfR.setLPF_BW(std::min(outputLpfFreq, half), currentfs);
    outHpfL.setHPF_BW(std::min(outputHpfFreq, half), currentfs);
    outHpfR.setHPF_BW(std::min(outputHpfFreq, half), currentfs);
    loadPresetReflection(currentPreset);
}

// A caller's table may be gone by now: only a preset's taps are reserved for.
void earlyref_f::reserveLines(float factor)
{
    revbase_f::reserveLines(factor);
    if (currentPreset < 0)
        return;
    auto const& table = preset_or_default(currentPreset);
    float const scaled_rate = getSampleRate() * factor;
    tapLineL.reserve(tap_line_length(table.delayL, table.sizeL, scaled_rate));
    tapLineR.reserve(tap_line_length(table.delayR, table.sizeR, scaled_rate));
}

void earlyref_f::mute()
{
    revbase_f::mute();
    tapLineL.mute();
    tapLineR.mute();
    crossDelayL.mute();
    crossDelayR.mute();
    crossApL.mute();
    diffApL.mute();
    crossApR.mute();
    diffApR.mute();
}

void earlyref_f::muteOutputFilters() noexcept
{
    outLpfL.mute();
    outLpfR.mute();
    outHpfL.mute();
    outHpfR.mute();
}

void earlyref_f::loadPresetReflection(long n)
{
    auto const& table = preset_or_default(n);
    currentPreset = table.number;
    loadReflection(table.delayL, table.gainL, table.delayR, table.gainR, table.sizeL, table.sizeR);
}

void earlyref_f::releaseTaps() noexcept
{
    delete[] tapGainL;
    delete[] tapDelayL;
    delete[] tapGainR;
    delete[] tapDelayR;
    tapGainL = tapDelayL = tapGainR = tapDelayR = nullptr;
    tapCountL = tapCountR = 0;
}

void earlyref_f::loadReflection(float const* delayL, float const* gainL, float const* delayR, float const* gainR,
                                long sizeL, long sizeR)
{
    // A table of the same counts (the same preset again, as every new size or rate reloads it) is
    // written over the one in place.
    bool const same_counts = tapCountL == sizeL && tapCountR == sizeR && sizeL != 0 && sizeR != 0;
    if (!same_counts) {
        if (tapCountL != 0 && tapCountR != 0)
            releaseTaps();
        try {
            tapGainL = new float[static_cast<unsigned long>(sizeL)];
            tapDelayL = new float[static_cast<unsigned long>(sizeL)];
            tapGainR = new float[static_cast<unsigned long>(sizeR)];
            tapDelayR = new float[static_cast<unsigned long>(sizeR)];
        } catch (std::bad_alloc const&) {
            std::fputs("earlyref::loadReflection() bad_alloc\n", stderr);
            releaseTaps();
            throw;
        }
        tapCountL = sizeL;
        tapCountR = sizeR;
    }
    for (long k = 0; k < sizeL; ++k) {
        tapGainL[k] = gainL[k];
        tapDelayL[k] = getScaledRate() * delayL[k];
    }
    for (long k = 0; k < sizeR; ++k) {
        tapGainR[k] = gainR[k];
        tapDelayR[k] = getScaledRate() * delayR[k];
    }
    tapLineL.setsize(tap_line_length(delayL, sizeL, getScaledRate()));
    tapLineR.setsize(tap_line_length(delayR, sizeR, getScaledRate()));
    mute();
}

void earlyref_f::loadUserReflection(float const* delayL, float const* gainL, float const* delayR, float const* gainR,
                                    long sizeL, long sizeR)
{
    if (delayL == nullptr || gainL == nullptr || delayR == nullptr || gainR == nullptr || sizeL <= 0 || sizeR <= 0)
        return;
    currentPreset = -1;
    loadReflection(delayL, gainL, delayR, gainR, sizeL, sizeR);
}

void earlyref_f::unloadReflection() noexcept
{
    if (tapCountL != 0 && tapCountR != 0)
        releaseTaps();
}

float earlyref_f::maxDelay(float const* values, long n) noexcept
{
    float m = 0.0f;
    for (long k = 0; k < n; ++k)
        m = std::max(m, values[k]);
    return m;
}

void earlyref_f::sizeCrossDelays(long samples)
{
    lrDelaySamples = samples;
    crossDelayL.setsize(samples);
    crossDelayR.setsize(samples);
}

void earlyref_f::setLRDelay(float ms)
{
    sizeCrossDelays(static_cast<long>(ms * 0.001f * currentfs));
}

float earlyref_f::getLRDelay()
{
    return static_cast<float>(lrDelaySamples) * 1000.0f / currentfs;
}

void earlyref_f::setLRCrossApFreq(float fc, float bw) noexcept
{
    crossApFreq = fc;
    crossApBw = bw;
    crossApL.setAPF_Tiver(fc, bw, currentfs, 0);
    crossApR.setAPF_Tiver(fc, bw, currentfs, 0);
}

void earlyref_f::setDiffusionApFreq(float fc, float bw) noexcept
{
    diffApFreq = fc;
    diffApBw = bw;
    diffApL.setAPF_Tiver(fc, bw, currentfs, 0);
    diffApR.setAPF_Tiver(fc, bw, currentfs, 0);
}

void earlyref_f::setoutputlpf(float fc) noexcept
{
    outputLpfFreq = limFs2(fc);
    outLpfL.setLPF_BW(outputLpfFreq, currentfs);
    outLpfR.setLPF_BW(outputLpfFreq, currentfs);
}

void earlyref_f::setoutputhpf(float fc) noexcept
{
    outputHpfFreq = limFs2(fc);
    outHpfL.setHPF_BW(outputHpfFreq, currentfs);
    outHpfR.setHPF_BW(outputHpfFreq, currentfs);
}

void earlyref_f::processreplace(float* inputL, float* inputR, float* outputL, float* outputR, long numsamples)
{
    if (numsamples <= 0 || tapCountL == 0 || tapCountR == 0)
        return;
    long const common = std::min(tapCountL, tapCountR);
    for (long i = 0; i < numsamples; ++i) {
        float const xL = inputL[i];
        float const xR = inputR[i];
        outputL[i] = delayL.process(xL) * dryr;
        outputR[i] = delayR.process(xR) * dryr;

        tapLineL.delayline_f::process(xL);
        tapLineR.delayline_f::process(xR);
        // Both sides' sums side by side, each in its own order: two short chains that overlap.
        float sL = 0.0f;
        float sR = 0.0f;
        long k = 0;
        for (; k < common; ++k) {
            sL += tapGainL[k] * tapLineL.tap(static_cast<long>(tapDelayL[k]));
            sR += tapGainR[k] * tapLineR.tap(static_cast<long>(tapDelayR[k]));
        }
        for (long l = k; l < tapCountL; ++l)
            sL += tapGainL[l] * tapLineL.tap(static_cast<long>(tapDelayL[l]));
        for (long r = k; r < tapCountR; ++r)
            sR += tapGainR[r] * tapLineR.tap(static_cast<long>(tapDelayR[r]));
        sL = delayWL.process(sL);
        sR = delayWR.process(sR);

        float const cL = crossApL.process(crossDelayL.process(xR + sR));
        float const wL = wet1 * sL + wet2 * cL;
        outputL[i] += outLpfL.process(outHpfL.process(diffApL.process(wL)));

        float const cR = crossApR.process(crossDelayR.process(xL + sL));
        float const wR = wet1 * sR + wet2 * cR;
        outputR[i] += outLpfR.process(outHpfR.process(diffApR.process(wR)));
    }
}

} // namespace fv3
