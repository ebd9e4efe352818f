#include "effects/dragonfly/fv3/zrev2.h"

#include "effects/dragonfly/fv3/filter_lanes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <emmintrin.h>

namespace fv3 {

namespace {

// One biquad of four lines: per lane the products and sums of biquad_f::process in its order.
struct biquad_lanes {
    __m128 b0, b1, b2, a1, a2;
    __m128 x1, x2, y1, y2;

    biquad_lanes(biquad_f const* f, float const* x1s, float const* x2s, float const* y1s, float const* y2s) noexcept
        : b0(_mm_setr_ps(f[0].b0, f[1].b0, f[2].b0, f[3].b0)), b1(_mm_setr_ps(f[0].b1, f[1].b1, f[2].b1, f[3].b1)),
          b2(_mm_setr_ps(f[0].b2, f[1].b2, f[2].b2, f[3].b2)), a1(_mm_setr_ps(f[0].a1, f[1].a1, f[2].a1, f[3].a1)),
          a2(_mm_setr_ps(f[0].a2, f[1].a2, f[2].a2, f[3].a2)), x1(_mm_load_ps(x1s)), x2(_mm_load_ps(x2s)),
          y1(_mm_load_ps(y1s)), y2(_mm_load_ps(y2s))
    {
    }
    void store(float* x1s, float* x2s, float* y1s, float* y2s) const noexcept
    {
        _mm_store_ps(x1s, x1);
        _mm_store_ps(x2s, x2);
        _mm_store_ps(y1s, y1);
        _mm_store_ps(y2s, y2);
    }
    __m128 process(__m128 x) noexcept
    {
        __m128 const forward = _mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, x), _mm_mul_ps(b1, x1)), _mm_mul_ps(b2, x2));
        __m128 const y = _mm_sub_ps(forward, _mm_add_ps(_mm_mul_ps(a1, y1), _mm_mul_ps(a2, y2)));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

} // namespace

struct zrev2_f::shelf_lanes {
    biquad_lanes highFront, highBack, lowFront, lowBack;

    void store(shelf_state& high, shelf_state& low) const noexcept
    {
        highFront.store(high.x1, high.x2, high.y1, high.y2);
        highBack.store(high.x1 + 4, high.x2 + 4, high.y1 + 4, high.y2 + 4);
        lowFront.store(low.x1, low.x2, low.y1, low.y2);
        lowBack.store(low.x1 + 4, low.x2 + 4, low.y1 + 4, low.y2 + 4);
    }
};

namespace {

// 1 / sqrt(8) makes the unscaled Hadamard matrix orthogonal.
constexpr float hadamard_scale = 0.35355338f;
// ln(0.001): a fall of 60 dB, as a natural logarithm.
constexpr float ln_of_minus_60_db = -6.9077554f;
// 20 / ln(10): nepers to decibels.
constexpr double db_per_neper = 8.68588951744621;
// 1 / 34125 in single precision: one reference sample at the running rate.
constexpr float reference_scale = 2.9304028e-5f;

// The shelf gain that turns a band's decay of `T` samples into one of `factor` x `T` for a pass
// through `L` samples: the difference of the two 60-dB-per-decay attenuations.
float band_shelf_db(float factor, float L, float T) noexcept
{
    float const nepers = (1.0f - factor) * ln_of_minus_60_db * L / (factor * T);
    return static_cast<float>(db_per_neper * static_cast<double>(nepers));
}

} // namespace

zrev2_f::zrev2_f()
{
    rt60 = 2.0f;
    setFsFactors();
}

void zrev2_f::setFsFactors()
{
    zrev_f::setFsFactors();
    sizeDiffusers(getResampledRate(), getOperatingRate(), line_sizing::resize);
    setrt60(rt60);
    setxover_low(xover_low);
    setxover_high(xover_high);
    setidiffusion1(idiffusion1);
    setwander(wander);
    setspin(spin);
}

void zrev2_f::sizeDiffusers(float R, float F, line_sizing how)
{
    float const r = R * reference_scale;
    long const excursion = p_(iAllpass_EXCURSION, F * reference_scale);
    for (int j = 0; j < diffusers; ++j) {
        size_line(diffuserL[j], how, p_(iAllpassLCo[j], r), excursion);
        size_line(diffuserR[j], how, p_(iAllpassRCo[j], r), excursion);
    }
}

void zrev2_f::reserveLines(float factor)
{
    zrev_f::reserveLines(factor);
    sizeDiffusers(getSampleRate() * factor, getOperatingRate(), line_sizing::reserve);
}

long zrev2_f::wanderLength(float ms)
{
    auto const per_ms = static_cast<float>(static_cast<double>(getOperatingRate()) * 0.001);
    return p_(std::max(ms, 0.0f), per_ms);
}

void zrev2_f::reserveWander(float ms)
{
    long const n = wanderLength(ms);
    spinRingL.reserve(n);
    spinRingR.reserve(n);
}

void zrev2_f::mute()
{
    zrev_f::mute();
    for (int k = 0; k < lines; ++k) {
        lowShelf[k].mute();
        highShelf[k].mute();
    }
    highState = {};
    lowState = {};
    for (int j = 0; j < diffusers; ++j) {
        diffuserL[j].mute();
        diffuserR[j].mute();
    }
    spinLfo.reset();
    spinLpf.mute();
    spinRingL.mute();
    spinRingR.mute();
}

void zrev2_f::setrt60(float seconds)
{
    rt60 = seconds;
    set_line_gains(seconds, hadamard_scale);
    float const fs = getOperatingRate();
    bool const decays = seconds > 0.0f;
    float const T = fs * seconds;
    float const low = limFs2(xover_low);
    float const high = limFs2(xover_high);
    for (int k = 0; k < lines; ++k) {
        auto const L = static_cast<float>(networkAllpass[k].getsize() + networkDelay[k].getsize());
        float const low_db = decays ? band_shelf_db(rt60_factor_low, L, T) : 0.0f;
        float const high_db = decays ? band_shelf_db(rt60_factor_high, L, T) : 0.0f;
        lowShelf[k].setLSF_Tiver(low, low_db, 1.0f, fs);
        highShelf[k].setHSF_Tiver(high, high_db, 1.0f, fs);
    }
}

void zrev2_f::setloopdamp(float hz) { setxover_high(hz); }

void zrev2_f::setrt60_factor_low(float factor)
{
    rt60_factor_low = factor;
    setrt60(rt60);
}

void zrev2_f::setrt60_factor_high(float factor)
{
    rt60_factor_high = factor;
    setrt60(rt60);
}

void zrev2_f::setxover_low(float hz)
{
    xover_low = hz;
    setrt60(rt60);
}

void zrev2_f::setxover_high(float hz)
{
    zrev_f::setloopdamp(hz);
    xover_high = hz;
    setrt60(rt60);
}

void zrev2_f::setidiffusion1(float g) noexcept
{
    idiffusion1 = g;
    for (int j = 0; j < diffusers; ++j) {
        diffuserL[j].setfeedback(-g);
        diffuserR[j].setfeedback(-g);
    }
}

void zrev2_f::setwander(float ms)
{
    wander = std::max(ms, 0.0f);
    long const n = wanderLength(wander);
    spinRingL.setsize(n);
    spinRingR.setsize(n);
}

void zrev2_f::setspin(float hz)
{
    spin = hz;
    float const f = limFs2(hz);
    spinLfo.run_at(f, getOperatingRate());
    spinLpf.setLPF_BW(f, getOperatingRate());
}

void zrev2_f::processreplace(float* inputL, float* inputR, float* outputL, float* outputR, long numsamples)
{
    if (getReverbType() == plain_network_type) {
        zrev_f::processreplace(inputL, inputR, outputL, outputR, numsamples);
        return;
    }
    shelf_lanes shelves{{highShelf, highState.x1, highState.x2, highState.y1, highState.y2},
                        {highShelf + 4, highState.x1 + 4, highState.x2 + 4, highState.y1 + 4, highState.y2 + 4},
                        {lowShelf, lowState.x1, lowState.x2, lowState.y1, lowState.y2},
                        {lowShelf + 4, lowState.x1 + 4, lowState.x2 + 4, lowState.y1 + 4, lowState.y2 + 4}};
    for (long base = 0; base < numsamples; base += run_frames) {
        long const n = std::min(numsamples - base, run_frames);
        float l1[run_frames], l2[run_frames];
        float dL[run_frames], dR[run_frames];
        {
            // The oscillators and the filters on copies held in registers: kept in the core, each
            // frame's stores would send their states back to memory, each oscillator's two halves to be
            // read back as one.
            sinelfo_f a = lfo1, b = lfo2;
            iir_1st_f aLpf = lfo1Lpf, bLpf = lfo2Lpf;
            dccut_f cutL = dccutL, cutR = dccutR;
            float const depth = lfofactor;
            if (sinelfo_pair::fits(a, b)) {
                // Both oscillators and their smoothers as the two lanes of one vector.
                sinelfo_pair ab(a, b);
                detail::iir_1st_pair lpfs(aLpf, bLpf);
                __m128 const d = _mm_set1_ps(depth);
                for (long i = 0; i < n; ++i) {
                    __m128 const l = lpfs.process(_mm_mul_ps(clamp_unit_lanes(ab.step()), d));
                    l1[i] = detail::left_of(l);
                    l2[i] = detail::right_of(l);
                    dL[i] = cutL.process(inputL[base + i]);
                    dR[i] = cutR.process(inputR[base + i]);
                }
                ab.store(a, b);
                lpfs.store(aLpf, bLpf);
            } else {
                for (long i = 0; i < n; ++i) {
                    l1[i] = aLpf.process(std::clamp(a.step(), -1.0f, 1.0f) * depth);
                    l2[i] = bLpf.process(std::clamp(b.step(), -1.0f, 1.0f) * depth);
                    dL[i] = cutL.process(inputL[base + i]);
                    dR[i] = cutR.process(inputR[base + i]);
                }
            }
            lfo1 = a;
            lfo2 = b;
            lfo1Lpf = aLpf;
            lfo2Lpf = bLpf;
            dccutL = cutL;
            dccutR = cutR;
        }
        // No feedback crosses the diffusers, so each runs over the whole run before the next, the left
        // and the right one side by side: the serial chain of twenty reads per sample becomes ten
        // loops, each with two short chains that overlap.
        diffuse(dL, dR, l1, l2, n);

        // Each line's two reads move by one of +-l1, +-l2: their offsets are worked out once per run.
        detail::offset_table<run_frames, 2 * lines> table;
        float const mSign[lines] = {1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, -1.0f, 1.0f};
        float const* const mOf[lines] = {l1, l1, l1, l1, l2, l2, l2, l2};
        float const dSign[lines] = {1.0f, 1.0f, -1.0f, -1.0f, -1.0f, 1.0f, -1.0f, 1.0f};
        float const* const dOf[lines] = {l2, l1, l2, l1, l1, l2, l1, l2};
        network_reads at;
        for (int k = 0; k < lines; ++k) {
            at.allpass[k] = table.offsets(networkAllpass[k].getmodscale(), mOf[k], mSign[k], n);
            at.delay[k] = table.offsets(networkDelay[k].getmodscale(), dOf[k], dSign[k], n);
            at.allpassK[k] = table.range(at.allpass[k]);
            at.delayK[k] = table.range(at.delay[k]);
        }

        alignas(16) float h[lines][run_frames];
        if (delay_reads_clear(at, n))
            network_by_stages(shelves, at, dL, dR, h, n);
        else
            network_by_frames(shelves, at, dL, dR, h, n);
        output_run(inputL + base, inputR + base, outputL + base, outputR + base, h, n);
    }
    shelves.store(highState, lowState);
}

// Whether every delay's reads over the run reach nothing the run writes before them: one read at a
// modulation's far end (k of twice the excursion) takes the sample written just before it.
bool zrev2_f::delay_reads_clear(network_reads const& at, long n) const noexcept
{
    for (int k = 0; k < lines; ++k)
        if (!networkDelay[k].reads_clear_of_writes(at.delayK[k].kmin, at.delayK[k].kmax, n))
            return false;
    return true;
}

// The network one stage at a time over the run: the delays' reads (none reaches the run's writes),
// the shelves frame by frame, each all-pass over the run, the Hadamard mix four frames per
// instruction, then the delays' writes. Each line sees its operations in the order the frames make them.
void zrev2_f::network_by_stages(shelf_lanes& shelves, network_reads const& at, float const* dL, float const* dR,
                                float (*h)[run_frames], long n) noexcept
{
    // Frames four at a time: the rows padded past the run (what the pads hold is never kept).
    constexpr long padded = run_frames + 4;
    long const blocks = detail::padded_frames(n);
    // zr[k][j]: what line k's delay gives frame j, the value read during the frame before.
    alignas(16) float zr[lines][padded];
    for (int k = 0; k < lines; ++k)
        zr[k][0] = networkDelay[k].output();
    for (int k = 0; k < lines; k += 4) {
        delaym_f* const four[4] = {&networkDelay[k], &networkDelay[k + 1], &networkDelay[k + 2], &networkDelay[k + 3]};
        bool ahead = true;
        for (int q = 0; q < 4; ++q)
            ahead = ahead && four[q]->reads_ahead_clear(at.delayK[k + q], n);
        if (ahead) {
            detail::read_offset const* const offsets[4] = {at.delay[k], at.delay[k + 1], at.delay[k + 2],
                                                           at.delay[k + 3]};
            detail::offset_range const ranges[4] = {at.delayK[k], at.delayK[k + 1], at.delayK[k + 2],
                                                    at.delayK[k + 3]};
            float* const out[4] = {zr[k] + 1, zr[k + 1] + 1, zr[k + 2] + 1, zr[k + 3] + 1};
            delaym_f::read_lines_four(four, offsets, ranges, n, out);
        } else {
            alignas(16) float z[run_frames][4];
            delaym_f::read_run_four(four, at.delay + k, n, &z[0][0], 4);
            for (long j = 0; j < n; ++j)
                for (int q = 0; q < 4; ++q)
                    zr[k + q][j + 1] = z[j][q];
        }
    }
    for (int k = 0; k < lines; ++k)
        for (long j = n + 1; j < padded; ++j)
            zr[k][j] = 0.0f;
    // The two halves' shelves, each on copies held in registers, four lines per instruction: the rows
    // turned into frames four by four, and the frames back into rows.
    auto const half = [&](int k, biquad_lanes& highLanes, biquad_lanes& lowLanes, float const* d) {
        biquad_lanes high = highLanes, low = lowLanes;
        for (long j = 0; j < blocks; j += 4) {
            __m128 f0 = _mm_load_ps(zr[k] + j), f1 = _mm_load_ps(zr[k + 1] + j);
            __m128 f2 = _mm_load_ps(zr[k + 2] + j), f3 = _mm_load_ps(zr[k + 3] + j);
            _MM_TRANSPOSE4_PS(f0, f1, f2, f3);
            __m128 frames[4] = {f0, f1, f2, f3};
            long const m = std::min(n - j, 4L);
            for (long i = 0; i < m; ++i) {
                float const e = d[j + i];
                frames[i] = low.process(high.process(_mm_add_ps(frames[i], _mm_setr_ps(e, e, -e, -e))));
            }
            _MM_TRANSPOSE4_PS(frames[0], frames[1], frames[2], frames[3]);
            for (int q = 0; q < 4; ++q)
                _mm_store_ps(h[k + q] + j, frames[q]);
        }
        highLanes = high;
        lowLanes = low;
    };
    half(0, shelves.highFront, shelves.lowFront, dL);
    half(4, shelves.highBack, shelves.lowBack, dR);
    // Where no all-pass's reads reach the run's writes, all eight read first, four side by side, and
    // then each takes its inputs four frames per instruction; else they run in pairs frame by frame.
    bool ahead = true;
    for (int k = 0; k < lines; ++k)
        ahead = ahead && networkAllpass[k].reads_ahead_clear(at.allpassK[k], n);
    if (ahead) {
        alignas(16) float z[lines][run_frames];
        for (int k = 0; k < lines; k += 4) {
            allpassm_f* const four[4] = {&networkAllpass[k], &networkAllpass[k + 1], &networkAllpass[k + 2],
                                         &networkAllpass[k + 3]};
            detail::read_offset const* const offsets[4] = {at.allpass[k], at.allpass[k + 1], at.allpass[k + 2],
                                                           at.allpass[k + 3]};
            detail::offset_range const ranges[4] = {at.allpassK[k], at.allpassK[k + 1], at.allpassK[k + 2],
                                                    at.allpassK[k + 3]};
            float* const out[4] = {z[k], z[k + 1], z[k + 2], z[k + 3]};
            allpassm_f::read_ahead(four, offsets, ranges, n, out);
        }
        for (int k = 0; k < lines; ++k) {
            float const g = networkAllpass[k].curfeedback;
            networkAllpass[k].process_read_run(z[k], h[k], n, [g](long) { return g; });
        }
    } else {
        for (int k = 0; k < lines; k += 2)
            allpassm_f::process_run_pair(networkAllpass[k], h[k], at.allpass[k], at.allpassK[k], networkAllpass[k + 1],
                                         h[k + 1], at.allpass[k + 1], at.allpassK[k + 1], n);
    }
    long j = 0;
    for (; j + 4 <= n; j += 4) {
        __m128 v[lines];
        for (int k = 0; k < lines; ++k)
            v[k] = _mm_load_ps(h[k] + j);
        // The butterflies of spans 1, 2 and 4 spelt out: as loops they were left rolled, the rows
        // kept in memory.
        auto const butterfly = [&v](int k, int span) {
            __m128 const a = v[k];
            __m128 const b = v[k + span];
            v[k] = _mm_add_ps(a, b);
            v[k + span] = _mm_sub_ps(a, b);
        };
        butterfly(0, 1);
        butterfly(2, 1);
        butterfly(4, 1);
        butterfly(6, 1);
        butterfly(0, 2);
        butterfly(1, 2);
        butterfly(4, 2);
        butterfly(5, 2);
        butterfly(0, 4);
        butterfly(1, 4);
        butterfly(2, 4);
        butterfly(3, 4);
        for (int k = 0; k < lines; ++k)
            _mm_store_ps(h[k] + j, v[k]);
    }
    for (; j < n; ++j) {
        std::array<float, lines> f{};
        for (int k = 0; k < lines; ++k)
            f[static_cast<std::size_t>(k)] = h[k][j];
        hadamard(f);
        for (int k = 0; k < lines; ++k)
            h[k][j] = f[static_cast<std::size_t>(k)];
    }
    for (int k = 0; k < lines; ++k)
        networkDelay[k].write_run(h[k], n);
}

// The network frame by frame, for runs where a delay's read takes a sample the run wrote.
void zrev2_f::network_by_frames(shelf_lanes& shelves, network_reads const& at, float const* dL, float const* dR,
                                float (*h)[run_frames], long n) noexcept
{
    for (long j = 0; j < n; ++j) {
        alignas(16) float z[lines];
        for (int k = 0; k < lines; ++k)
            z[k] = networkDelay[k].output();
        float const d0 = dL[j];
        float const d1 = dR[j];
        __m128 const front = _mm_add_ps(_mm_load_ps(z), _mm_setr_ps(d0, d0, -d0, -d0));
        __m128 const back = _mm_add_ps(_mm_load_ps(z + 4), _mm_setr_ps(d1, d1, -d1, -d1));
        alignas(16) float x[lines];
        _mm_store_ps(x, shelves.lowFront.process(shelves.highFront.process(front)));
        _mm_store_ps(x + 4, shelves.lowBack.process(shelves.highBack.process(back)));
        std::array<float, lines> f{};
        for (int k = 0; k < lines; ++k)
            f[static_cast<std::size_t>(k)] = networkAllpass[k].process(x[k], at.allpass[k][j]);
        hadamard(f);
        for (int k = 0; k < lines; ++k) {
            networkDelay[k].process(f[static_cast<std::size_t>(k)], at.delay[k][j]);
            h[k][j] = f[static_cast<std::size_t>(k)];
        }
    }
}

// The output taps of the mixed lines, four frames per instruction; then the spin rings and the output
// filters frame by frame, the oscillator and the rings on copies held in registers and both sides'
// filters as the two lanes of one vector.
void zrev2_f::output_run(float const* inputL, float const* inputR, float* outputL, float* outputR,
                         float const (*h)[run_frames], long n) noexcept
{
    // Each lane takes the scalar's float sums in order, then the product in double and its rounding.
    alignas(16) float tL[run_frames], tR[run_frames];
    __m128d const fifth = _mm_set1_pd(0.2);
    auto const weigh = [fifth](__m128 x) {
        __m128 const lo = _mm_cvtpd_ps(_mm_mul_pd(fifth, _mm_cvtps_pd(x)));
        __m128 const hi = _mm_cvtpd_ps(_mm_mul_pd(fifth, _mm_cvtps_pd(_mm_movehl_ps(x, x))));
        return _mm_movelh_ps(lo, hi);
    };
    long i = 0;
    for (; i + 4 <= n; i += 4) {
        auto const at = [&](int k) { return _mm_load_ps(h[k] + i); };
        _mm_store_ps(tL + i, weigh(_mm_sub_ps(_mm_add_ps(_mm_sub_ps(at(0), at(1)), at(2)), at(3))));
        _mm_store_ps(tR + i, weigh(_mm_sub_ps(_mm_sub_ps(_mm_add_ps(at(4), at(5)), at(6)), at(7))));
    }
    for (; i < n; ++i) {
        tL[i] = static_cast<float>(0.2 * static_cast<double>(h[0][i] - h[1][i] + h[2][i] - h[3][i]));
        tR[i] = static_cast<float>(0.2 * static_cast<double>(h[4][i] + h[5][i] - h[6][i] - h[7][i]));
    }
    sinelfo_f lfo = spinLfo;
    iir_1st_f lpf = spinLpf;
    auto ringL = spinRingL.hold(), ringR = spinRingR.hold();
    detail::iir_1st_pair hpf(outHpfL, outHpfR), lpfs(outLpfL, outLpfR);
    float const depth = spinfactor;
    alignas(16) float yL[run_frames], yR[run_frames];
    for (long j = 0; j < n; ++j) {
        float const s = lpf.process(std::clamp(lfo.step(), -1.0f, 1.0f) * depth);
        float const rL = ringL.process_feedforward(tL[j], s);
        float const rR = ringR.process_feedforward(tR[j], -s);
        __m128 const y = lpfs.process(hpf.process(detail::pair_of(rL, rR)));
        yL[j] = detail::left_of(y);
        yR[j] = detail::right_of(y);
    }
    spinLfo = lfo;
    spinLpf = lpf;
    spinRingL.release(ringL);
    spinRingR.release(ringR);
    hpf.store(outHpfL, outHpfR);
    lpfs.store(outLpfL, outLpfR);
    // The wet and dry lines a run at a time, then the mix four frames per instruction, each lane the
    // scalar's products and sums in order.
    alignas(16) float wL[run_frames], wR[run_frames], dryL[run_frames], dryR[run_frames];
    delayWL.process_run(yL, wL, n);
    delayWR.process_run(yR, wR, n);
    delayL.process_run(inputL, dryL, n);
    delayR.process_run(inputR, dryR, n);
    __m128 const dry = _mm_set1_ps(dryr), direct = _mm_set1_ps(wet1), cross = _mm_set1_ps(wet2);
    long j = 0;
    for (; j + 4 <= n; j += 4) {
        __m128 const l = _mm_load_ps(wL + j), r = _mm_load_ps(wR + j);
        _mm_storeu_ps(outputL + j, _mm_add_ps(_mm_mul_ps(_mm_load_ps(dryL + j), dry),
                                              _mm_add_ps(_mm_mul_ps(direct, l), _mm_mul_ps(cross, r))));
        _mm_storeu_ps(outputR + j, _mm_add_ps(_mm_mul_ps(_mm_load_ps(dryR + j), dry),
                                              _mm_add_ps(_mm_mul_ps(direct, r), _mm_mul_ps(cross, l))));
    }
    for (; j < n; ++j) {
        outputL[j] = dryL[j] * dryr + (wet1 * wL[j] + wet2 * wR[j]);
        outputR[j] = dryR[j] * dryr + (wet1 * wR[j] + wet2 * wL[j]);
    }
}

// Left stage j reads at -l1 for even j and at l1 for odd j, right stage j at l2 and -l2. Both
// chains run side by side. A stage whose lines' reads over the run reach none of its writes reads
// ahead: the reads depend on what earlier runs wrote and on the modulation alone, so those of every
// such stage come first, four lines side by side, and each such stage then takes its inputs four
// frames per instruction. The other stages run frame by frame, two at once where two follow.
void zrev2_f::diffuse(float* dL, float* dR, float const* l1s, float const* l2s, long n) noexcept
{
    detail::offset_run<run_frames> evenL, oddL, evenR, oddR;
    auto const reads = [&](int j, int side) {
        allpassm_f const& b = side == 0 ? diffuserL[j] : diffuserR[j];
        auto& run = side == 0 ? (j % 2 == 0 ? evenL : oddL) : (j % 2 == 0 ? evenR : oddR);
        float const* const m = side == 0 ? l1s : l2s;
        float const sign = (side == 0) == (j % 2 == 0) ? -1.0f : 1.0f;
        detail::read_offset const* const at = run.offsets(b.getmodscale(), m, sign, n);
        return std::pair<detail::read_offset const*, detail::offset_range>{at, run.range()};
    };
    bool ahead[diffusers];
    alignas(16) float z[2 * diffusers][run_frames];
    {
        allpassm_f* group[4];
        detail::read_offset const* at[4];
        detail::offset_range k[4];
        float* out[4];
        int filled = 0;
        auto const flush_two = [&] {
            allpassm_f* const two[2] = {group[0], group[1]};
            detail::read_offset const* const twoAt[2] = {at[0], at[1]};
            detail::offset_range const twoK[2] = {k[0], k[1]};
            float* const twoOut[2] = {out[0], out[1]};
            allpassm_f::read_ahead(two, twoAt, twoK, n, twoOut);
            filled = 0;
        };
        int pending = 0;
        for (int j = 0; j < diffusers; ++j) {
            // A stage of the pending one's parity may work its offsets out anew where they are kept.
            if (filled == 2 && pending % 2 == j % 2)
                flush_two();
            auto const [atL, kL] = reads(j, 0);
            auto const [atR, kR] = reads(j, 1);
            ahead[j] = diffuserL[j].getsize() != 0 && diffuserR[j].getsize() != 0 &&
                       diffuserL[j].reads_ahead_clear(kL, n) && diffuserR[j].reads_ahead_clear(kR, n);
            if (!ahead[j])
                continue;
            group[filled] = &diffuserL[j];
            at[filled] = atL;
            k[filled] = kL;
            out[filled] = z[2 * j];
            group[filled + 1] = &diffuserR[j];
            at[filled + 1] = atR;
            k[filled + 1] = kR;
            out[filled + 1] = z[2 * j + 1];
            filled += 2;
            pending = j;
            if (filled == 4) {
                allpassm_f::read_ahead(group, at, k, n, out);
                filled = 0;
            }
        }
        if (filled == 2)
            flush_two();
    }
    for (int j = 0; j < diffusers;) {
        auto& l0 = diffuserL[j];
        auto& r0 = diffuserR[j];
        float const gL0 = l0.curfeedback, gR0 = r0.curfeedback;
        auto const fL0 = [gL0](long) { return gL0; };
        auto const fR0 = [gR0](long) { return gR0; };
        if (ahead[j]) {
            l0.process_read_run(z[2 * j], dL, n, fL0);
            r0.process_read_run(z[2 * j + 1], dR, n, fR0);
            ++j;
            continue;
        }
        auto const [atL0, kL0] = reads(j, 0);
        auto const [atR0, kR0] = reads(j, 1);
        if (j + 1 == diffusers || ahead[j + 1]) {
            allpassm_f::process_run_pair(l0, dL, atL0, kL0, fL0, r0, dR, atR0, kR0, fR0, n);
            ++j;
            continue;
        }
        // Stages j and j + 1 of both chains run together, j + 1 a frame behind.
        auto& l1 = diffuserL[j + 1];
        auto& r1 = diffuserR[j + 1];
        auto const [atL1, kL1] = reads(j + 1, 0);
        auto const [atR1, kR1] = reads(j + 1, 1);
        float const gL1 = l1.curfeedback, gR1 = r1.curfeedback;
        auto const fL1 = [gL1](long) { return gL1; };
        auto const fR1 = [gR1](long) { return gR1; };
        allpassm_f::process_run_two_pairs<true>(allpassm_f::run_part<decltype(fL0)>{l0, dL, atL0, kL0, fL0},
                                                allpassm_f::run_part<decltype(fR0)>{r0, dR, atR0, kR0, fR0},
                                                allpassm_f::run_part<decltype(fL1)>{l1, dL, atL1, kL1, fL1},
                                                allpassm_f::run_part<decltype(fR1)>{r1, dR, atR1, kR1, fR1}, n);
        j += 2;
    }
}

} // namespace fv3
