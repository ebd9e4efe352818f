#include "effects/dragonfly/fv3/earlyref.h"

#include "effects/dragonfly/fv3/filter_lanes.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include <xmmintrin.h>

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

// Whether every tap of a side reads inside its line and short of the three places that three later
// writes take: the taps of four frames can then be read after all four writes.
bool taps_leave_room(long const* at, long count, long size) noexcept
{
    for (long k = 0; k < count; ++k)
        if (at[k] < 0 || at[k] > size - 4)
            return false;
    return true;
}

// tap(n) of a line as each of its last four writes left it, the latest in lane 0: the ring read at the
// last write's position + n + lane (n at most size - 4), in the ring's own order.
__m128 taps_of_four_latest_first(float const* b, long size, long last, long n) noexcept
{
    long a = last + n;
    if (a >= size)
        a -= size;
    if (a + 3 < size)
        return _mm_loadu_ps(b + a);
    float t[4];
    for (int j = 0; j < 4; ++j) {
        long at = a + j;
        if (at >= size)
            at -= size;
        t[j] = b[at];
    }
    return _mm_setr_ps(t[0], t[1], t[2], t[3]);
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
    // Designed for the new rate from the asked cut-offs.
    setoutputlpf(outputLpfFreq);
    setoutputhpf(outputHpfFreq);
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
    outputLpfFreq = fc;
    float const f = limFs2(fc);
    outLpfL.setLPF_BW(f, currentfs);
    outLpfR.setLPF_BW(f, currentfs);
}

void earlyref_f::setoutputhpf(float fc) noexcept
{
    outputHpfFreq = fc;
    float const f = limFs2(fc);
    outHpfL.setHPF_BW(f, currentfs);
    outHpfR.setHPF_BW(f, currentfs);
}

void earlyref_f::processreplace(float* inputL, float* inputR, float* outputL, float* outputR, long numsamples)
{
    if (numsamples <= 0 || tapCountL == 0 || tapCountR == 0)
        return;
    // The taps' delays as whole samples, truncated as tap() is given them, once per call.
    long atL[most_grouped_taps], atR[most_grouped_taps];
    bool grouped = tapCountL <= most_grouped_taps && tapCountR <= most_grouped_taps;
    if (grouped) {
        for (long k = 0; k < tapCountL; ++k)
            atL[k] = static_cast<long>(tapDelayL[k]);
        for (long k = 0; k < tapCountR; ++k)
            atR[k] = static_cast<long>(tapDelayR[k]);
        grouped = taps_leave_room(atL, tapCountL, tapLineL.getsize()) && taps_leave_room(atR, tapCountR, tapLineR.getsize());
    }
    for (long base = 0; base < numsamples; base += run_frames) {
        long const n = std::min(numsamples - base, run_frames);
        float const* xL = inputL + base;
        float const* xR = inputR + base;
        float* yL = outputL + base;
        float* yR = outputR + base;
        for (long i = 0; i < n; ++i) {
            yL[i] = delayL.process(xL[i]) * dryr;
            yR[i] = delayR.process(xR[i]) * dryr;
        }
        float sL[run_frames], sR[run_frames];
        long i = 0;
        if (grouped)
            for (; i + 4 <= n; i += 4)
                sum_four_frames(xL + i, xR + i, sL + i, sR + i, atL, atR);
        for (; i < n; ++i)
            sum_frame(xL[i], xR[i], sL[i], sR[i]);
        finish_run(xL, xR, sL, sR, yL, yR, n);
    }
}

// Both sides' sums side by side, each in its own order: two short chains that overlap.
void earlyref_f::sum_frame(float xL, float xR, float& outL, float& outR) noexcept
{
    tapLineL.delayline_f::process(xL);
    tapLineR.delayline_f::process(xR);
    long const common = std::min(tapCountL, tapCountR);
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
    outL = sL;
    outR = sR;
}

// Four frames written first, then each tap of all four read at once, one frame per lane: every
// frame's sum keeps its own order. No tap reaches the three places the later writes take.
void earlyref_f::sum_four_frames(float const* xL, float const* xR, float* outL, float* outR, long const* atL,
                                 long const* atR) noexcept
{
    for (int j = 0; j < 4; ++j) {
        tapLineL.delayline_f::process(xL[j]);
        tapLineR.delayline_f::process(xR[j]);
    }
    float const* const bL = tapLineL.samples();
    float const* const bR = tapLineR.samples();
    long const sizeL = tapLineL.getsize();
    long const sizeR = tapLineR.getsize();
    long const lastL = tapLineL.position();
    long const lastR = tapLineR.position();
    long const common = std::min(tapCountL, tapCountR);
    // The sums run with the latest frame in lane 0, as the ring holds the taps; they are turned into
    // frame order once at the end.
    __m128 sL = _mm_setzero_ps();
    __m128 sR = _mm_setzero_ps();
    long k = 0;
    for (; k < common; ++k) {
        sL = _mm_add_ps(sL, _mm_mul_ps(_mm_set1_ps(tapGainL[k]), taps_of_four_latest_first(bL, sizeL, lastL, atL[k])));
        sR = _mm_add_ps(sR, _mm_mul_ps(_mm_set1_ps(tapGainR[k]), taps_of_four_latest_first(bR, sizeR, lastR, atR[k])));
    }
    for (long l = k; l < tapCountL; ++l)
        sL = _mm_add_ps(sL, _mm_mul_ps(_mm_set1_ps(tapGainL[l]), taps_of_four_latest_first(bL, sizeL, lastL, atL[l])));
    for (long r = k; r < tapCountR; ++r)
        sR = _mm_add_ps(sR, _mm_mul_ps(_mm_set1_ps(tapGainR[r]), taps_of_four_latest_first(bR, sizeR, lastR, atR[r])));
    _mm_storeu_ps(outL, _mm_shuffle_ps(sL, sL, _MM_SHUFFLE(0, 1, 2, 3)));
    _mm_storeu_ps(outR, _mm_shuffle_ps(sR, sR, _MM_SHUFFLE(0, 1, 2, 3)));
}

// The wet and cross lines of a run a run at a time (nothing feeds back into them), then the cross
// paths' all-passes, diffusion and output filters frame by frame, the left and the right side as the
// two lanes of one vector.
void earlyref_f::finish_run(float const* xL, float const* xR, float const* sL, float const* sR, float* yL, float* yR,
                            long n) noexcept
{
    alignas(16) float tL[run_frames], tR[run_frames], uL[run_frames], uR[run_frames];
    delayWL.process_run(sL, tL, n);
    delayWR.process_run(sR, tR, n);
    // Each side's cross line takes the other side's input and wet tap.
    for (long i = 0; i < n; ++i) {
        uL[i] = xR[i] + tR[i];
        uR[i] = xL[i] + tL[i];
    }
    alignas(16) float cL[run_frames], cR[run_frames];
    crossDelayL.process_run(uL, cL, n);
    crossDelayR.process_run(uR, cR, n);
    detail::biquad_pair cross(crossApL, crossApR), diff(diffApL, diffApR);
    detail::iir_1st_pair hpf(outHpfL, outHpfR), lpf(outLpfL, outLpfR);
    __m128 const w1 = _mm_set1_ps(wet1);
    __m128 const w2 = _mm_set1_ps(wet2);
    for (long i = 0; i < n; ++i) {
        __m128 const t = detail::pair_of(tL[i], tR[i]);
        __m128 const c = cross.process(detail::pair_of(cL[i], cR[i]));
        __m128 const w = _mm_add_ps(_mm_mul_ps(w1, t), _mm_mul_ps(w2, c));
        __m128 const y = _mm_add_ps(detail::pair_of(yL[i], yR[i]), lpf.process(hpf.process(diff.process(w))));
        yL[i] = detail::left_of(y);
        yR[i] = detail::right_of(y);
    }
    cross.store(crossApL, crossApR);
    diff.store(diffApL, diffApR);
    hpf.store(outHpfL, outHpfR);
    lpf.store(outLpfL, outLpfR);
}

} // namespace fv3
