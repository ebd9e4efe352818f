#include "effects/dragonfly/fv3/zrev2.h"

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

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
    for (int k = 0; k < lines; ++k) {
        auto const L = static_cast<float>(networkAllpass[k].getsize() + networkDelay[k].getsize());
        float const low_db = decays ? band_shelf_db(rt60_factor_low, L, T) : 0.0f;
        float const high_db = decays ? band_shelf_db(rt60_factor_high, L, T) : 0.0f;
        lowShelf[k].setLSF_Tiver(xover_low, low_db, 1.0f, fs);
        highShelf[k].setHSF_Tiver(xover_high, high_db, 1.0f, fs);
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
    xover_low = limFs2(hz);
    setrt60(rt60);
}

void zrev2_f::setxover_high(float hz)
{
    zrev_f::setloopdamp(hz);
    xover_high = limFs2(hz);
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
    spin = limFs2(hz);
    spinLfo.run_at(spin, getOperatingRate());
    spinLpf.setLPF_BW(spin, getOperatingRate());
}

void zrev2_f::processreplace(float* inputL, float* inputR, float* outputL, float* outputR, long numsamples)
{
    if (getReverbType() == plain_network_type) {
        zrev_f::processreplace(inputL, inputR, outputL, outputR, numsamples);
        return;
    }
    biquad_lanes highFront(highShelf, highState.x1, highState.x2, highState.y1, highState.y2);
    biquad_lanes highBack(highShelf + 4, highState.x1 + 4, highState.x2 + 4, highState.y1 + 4, highState.y2 + 4);
    biquad_lanes lowFront(lowShelf, lowState.x1, lowState.x2, lowState.y1, lowState.y2);
    biquad_lanes lowBack(lowShelf + 4, lowState.x1 + 4, lowState.x2 + 4, lowState.y1 + 4, lowState.y2 + 4);
    for (long base = 0; base < numsamples; base += run_frames) {
        long const n = std::min(numsamples - base, run_frames);
        float l1[run_frames], l2[run_frames];
        float dL[run_frames], dR[run_frames];
        for (long i = 0; i < n; ++i) {
            step_lfos(l1[i], l2[i]);
            dL[i] = dccutL.process(inputL[base + i]);
            dR[i] = dccutR.process(inputR[base + i]);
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
        detail::read_offset const* apAt[lines];
        detail::read_offset const* delayAt[lines];
        for (int k = 0; k < lines; ++k) {
            apAt[k] = table.offsets(networkAllpass[k].getmodscale(), mOf[k], mSign[k], n);
            delayAt[k] = table.offsets(networkDelay[k].getmodscale(), dOf[k], dSign[k], n);
        }

        for (long j = 0; j < n; ++j) {
            long const i = base + j;
            float const xL = inputL[i];
            float const xR = inputR[i];
            alignas(16) float z[lines];
            for (int k = 0; k < lines; ++k)
                z[k] = networkDelay[k].output();
            float const d0 = dL[j];
            float const d1 = dR[j];
            __m128 const front = _mm_add_ps(_mm_load_ps(z), _mm_setr_ps(d0, d0, -d0, -d0));
            __m128 const back = _mm_add_ps(_mm_load_ps(z + 4), _mm_setr_ps(d1, d1, -d1, -d1));
            alignas(16) float x[lines];
            _mm_store_ps(x, lowFront.process(highFront.process(front)));
            _mm_store_ps(x + 4, lowBack.process(highBack.process(back)));
            std::array<float, lines> h{};
            for (int k = 0; k < lines; ++k)
                h[static_cast<std::size_t>(k)] = networkAllpass[k].process(x[k], apAt[k][j]);
            hadamard(h);

            for (int k = 0; k < lines; ++k)
                networkDelay[k].process(h[static_cast<std::size_t>(k)], delayAt[k][j]);

            auto const tL = static_cast<float>(0.2 * static_cast<double>(h[0] - h[1] + h[2] - h[3]));
            auto const tR = static_cast<float>(0.2 * static_cast<double>(h[4] + h[5] - h[6] - h[7]));

            float const s = spinLpf.process(std::clamp(spinLfo.step(), -1.0f, 1.0f) * spinfactor);
            spinRingL.setfeedback(s);
            spinRingR.setfeedback(-s);
            float const wL = spinRingL.process_feedforward(tL);
            float const wR = spinRingR.process_feedforward(tR);
            finish_frame(wL, wR, xL, xR, outputL[i], outputR[i]);
        }
    }
    highFront.store(highState.x1, highState.x2, highState.y1, highState.y2);
    highBack.store(highState.x1 + 4, highState.x2 + 4, highState.y1 + 4, highState.y2 + 4);
    lowFront.store(lowState.x1, lowState.x2, lowState.y1, lowState.y2);
    lowBack.store(lowState.x1 + 4, lowState.x2 + 4, lowState.y1 + 4, lowState.y2 + 4);
}

// Left stage j reads at -l1 for even j and at l1 for odd j, right stage j at l2 and -l2. Both
// chains run side by side.
void zrev2_f::diffuse(float* dL, float* dR, float const* l1, float const* l2, long n) noexcept
{
    detail::offset_run<run_frames> evenL, oddL, evenR, oddR;
    for (int j = 0; j < diffusers; ++j) {
        auto& left = diffuserL[j];
        auto& right = diffuserR[j];
        bool const even = j % 2 == 0;
        detail::read_offset const* atL = (even ? evenL : oddL).offsets(left.getmodscale(), l1, even ? -1.0f : 1.0f, n);
        detail::read_offset const* atR = (even ? evenR : oddR).offsets(right.getmodscale(), l2, even ? 1.0f : -1.0f, n);
        allpassm_f::process_run_pair(left, dL, atL, right, dR, atR, n);
    }
}

} // namespace fv3
