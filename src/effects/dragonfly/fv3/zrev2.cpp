#include "effects/dragonfly/fv3/zrev2.h"

#include <algorithm>
#include <cmath>

namespace fv3 {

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
    for (long base = 0; base < numsamples; base += run_frames) {
        long const n = std::min(numsamples - base, run_frames);
        float l1[run_frames], l2[run_frames];
        float dL[run_frames], dR[run_frames];
        for (long i = 0; i < n; ++i) {
            step_lfos(l1[i], l2[i]);
            dL[i] = dccutL.process(inputL[base + i]);
            dR[i] = dccutR.process(inputR[base + i]);
        }
        // No feedback crosses the diffusers, so each runs over the whole run before the next: the
        // serial chain of twenty reads per sample becomes twenty loops with no chain between samples.
        diffuse(diffuserL, dL, l1, -1.0f, n);
        diffuse(diffuserR, dR, l2, 1.0f, n);

        for (long j = 0; j < n; ++j) {
            long const i = base + j;
            float const xL = inputL[i];
            float const xR = inputR[i];
            float const m1 = l1[j];
            float const m2 = l2[j];
            float const in[lines] = {dL[j], dL[j], -dL[j], -dL[j], dR[j], dR[j], -dR[j], -dR[j]};
            float const m[lines] = {m1, -m1, m1, -m1, -m2, m2, -m2, m2};
            std::array<float, lines> h{};
            for (int k = 0; k < lines; ++k) {
                float const x = lowShelf[k].process(highShelf[k].process(networkDelay[k].output() + in[k]));
                h[static_cast<std::size_t>(k)] = networkAllpass[k].process(x, m[k]);
            }
            hadamard(h);

            float const mDelay[lines] = {m2, m1, -m2, -m1, -m1, m2, -m1, m2};
            for (int k = 0; k < lines; ++k)
                networkDelay[k].process(h[static_cast<std::size_t>(k)], mDelay[k]);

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
}

// Stage j reads at sign x m for even j and at -sign x m for odd j.
void zrev2_f::diffuse(allpassm_f (&chain)[diffusers], float* x, float const* m, float sign, long n) noexcept
{
    detail::offset_run<run_frames> even, odd;
    for (int j = 0; j < diffusers; ++j) {
        auto& line = chain[j];
        detail::read_offset const* at = j % 2 == 0 ? even.offsets(line.getmodscale(), m, sign, n)
                                                   : odd.offsets(line.getmodscale(), m, -sign, n);
        line.process_run(x, at, n);
    }
}

} // namespace fv3
