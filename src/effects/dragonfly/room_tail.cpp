#include "effects/dragonfly/room_effect.h"

#include "effects/dragonfly/abstract_dsp.h"
#include "effects/dragonfly/fv3/progenitor2.h"
#include "effects/dragonfly/prime_lines.h"
#include "effects/dragonfly/tail_filters.h"
#include "effects/effect_tail.h"

#include <algorithm>
#include <cmath>

namespace qelm::dragonfly {

namespace {

using tank = fv3::progenitor2_f;
namespace gain = circle_gain;

// One half of the figure eight: its plain delays, its two modulated all-passes, its nested two and
// three, in reference samples.
struct half_lines {
    long delays[4];
    long modulated[2];
    long nested2[2];  // inner, outer
    long nested3[4];  // innermost and its modulation, middle, outer
};

constexpr half_lines left_half{{tank::delayLCo[1], tank::delayLCo[2], tank::delayLCo[3], tank::delayLCo[4]},
                               {tank::allpassLCo[0], tank::allpassLCo[1]},
                               {tank::allpassLCo[2], tank::allpassLCo[3]},
                               {tank::allpassLCo[4], tank::allpassLCo[5], tank::allpassLCo[6], tank::allpassLCo[7]}};
constexpr half_lines right_half{{tank::delayRCo[0], tank::delayRCo[5], tank::delayRCo[3], tank::delayRCo[4]},
                                {tank::allpassRCo[0], tank::allpassRCo[1]},
                                {tank::allpassRCo[2], tank::allpassRCo[3]},
                                {tank::allpassRCo[4], tank::allpassRCo[5], tank::allpassRCo[6], tank::allpassRCo[7]}};

// The same in samples at the running rate, found once: every radius tried takes them all.
struct half_samples {
    double delays[4];
    double modulated[2];
    double nested2[2];
    double nested3[4];
};

template <class Line>
half_samples samples_of(half_lines const& h, Line&& line) noexcept
{
    half_samples s{};
    for (int i = 0; i < 4; ++i) {
        s.delays[i] = line(h.delays[i]);
        s.nested3[i] = line(h.nested3[i]);
    }
    for (int i = 0; i < 2; ++i) {
        s.modulated[i] = line(h.modulated[i]);
        s.nested2[i] = line(h.nested2[i]);
    }
    return s;
}

} // namespace

double room_pole_radius(room_tail_settings const& s, double rate) noexcept
{
    double const decay = s.decay_seconds;
    double const rs = ::dragonfly::size_factor(s.size_metres);
    if (!(rate > 0.0) || !(decay > 0.0) || !(rs > 0.0))
        return 1.0;
    double const scaled = rate * rs * static_cast<double>(tank::reference_scale);
    double const unscaled = rate * static_cast<double>(tank::reference_scale);
    auto const line = [&](long reference) { return prime_line_samples(static_cast<double>(reference) * scaled); };
    double const excursion = prime_line_samples(static_cast<double>(tank::allpM_EXCURSION) * unscaled);
    half_samples const left = samples_of(left_half, line);
    half_samples const right = samples_of(right_half, line);

    // The loop gain and the all-passes' decays, each base raised to RS / decay.
    double const x = rs / decay;
    double const loop = std::pow(static_cast<double>(tank::default_decay0), x);
    double const g1 = std::pow(static_cast<double>(tank::default_decay1), x);
    double const g2 = std::pow(static_cast<double>(tank::default_decay2), x);
    double const g3 = std::pow(static_cast<double>(tank::default_decay3), x);
    double const boost = static_cast<double>(s.boost_percent) * 0.005 * static_cast<double>(s.size_metres) /
                         (decay * std::sqrt(decay));
    double const shake = static_cast<double>(tank::default_modulationnoise2);
    double const d1 = tank::default_diffusion1 + shake;
    double const d2 = tank::default_diffusion2 + shake;
    double const d3 = tank::default_diffusion3;
    double const d4 = tank::default_diffusion4;

    // The bass branch's low-pass (its resonance below 0.67 for any corner: no peak) and all-pass, and
    // the damping one-pole of each pass.
    auto const fs = static_cast<float>(rate);
    fv3::biquad_f low;
    low.setLPF_Tiver(half_rate_clamp(s.boost_hz, fs), tank::default_bassbw, fs, 0);
    fv3::biquad_f all;
    all.setAPF_Tiver(tank::default_bassapfreq, tank::default_bassapbw, fs, 0);
    auto const all_poles = gain::poles_of(all.a1, all.a2);
    auto const [damp_b, damp_pole] = damping_lowpass(s.damp_hz, rate);

    // The loop at its worst phases, on the circle |z| = r.
    auto const half = [&](half_samples const& h, double r) {
        double const log_r = std::log(r);
        auto const rho = [&](double samples) { return std::exp(-samples * log_r); };
        double plain = 0.0;
        for (double d : h.delays)
            plain += d;
        double const bass = 1.0 + boost * gain::section(low.b1, low.b2, low.a1, low.a2, 1.0, r) *
                                      gain::allpass_factor(all_poles.first, r) *
                                      gain::allpass_factor(all_poles.second, r);
        double const damping = gain::section(damp_b, 0.0, -damp_pole, 0.0, 1.0, r);
        double const first = gain::lossy_allpass(g2, d1, rho(h.modulated[0] + excursion));
        double const second = gain::lossy_allpass(g3, d2, rho(h.modulated[1] + excursion));
        double const two = gain::lossy_allpass(
            g2, d3, rho(h.nested2[1]) * gain::lossy_allpass(g1, d4, rho(h.nested2[0])));
        double const innermost = gain::lossy_allpass(g1, d4, rho(h.nested3[0] + h.nested3[1]));
        double const three = gain::lossy_allpass(
            g2, d3, rho(h.nested3[3]) * gain::lossy_allpass(g1, d4, rho(h.nested3[2]) * innermost));
        return loop * bass * damping * first * second * two * three * rho(plain);
    };
    if (!(half(left, 1.0) * half(right, 1.0) < 1.0))
        return 1.0;

    // Round a pass the lossy all-passes' phases run through every value as the modulation and the
    // frequencies go: over its phases an all-pass keeps log max(d, g) on average (Jensen's formula),
    // a nested one as much of what its inner one keeps. The slowest band is the lowest, where the
    // damping passes all and the bass boost adds all it has; a mean pass takes every line once.
    auto const kept = [](double decay, double feedback) { return std::max(std::abs(decay), std::abs(feedback)); };
    auto const mean_pass = [&](half_samples const& h, double& samples) {
        samples = excursion * 2.0;
        for (double d : h.delays)
            samples += d;
        for (double d : h.modulated)
            samples += d;
        for (double d : h.nested2)
            samples += d;
        for (double d : h.nested3)
            samples += d;
        return loop * (1.0 + boost) * kept(g2, d1) * kept(g3, d2) * kept(g2 * kept(g1, d4), d3) *
               kept(g2 * kept(g1 * kept(g1, d4), d4), d3);
    };
    double left_samples = 0.0, right_samples = 0.0;
    double const mean_gain = mean_pass(left, left_samples) * mean_pass(right, right_samples);
    double slowest = mean_gain < 1.0 ? std::pow(mean_gain, 1.0 / (left_samples + right_samples)) : 1.0;

    // Each all-pass's own loops ring at their feedbacks whatever the decay: the nested ones round what
    // their inner ones pass at worst.
    for (half_samples const* h : {&left, &right}) {
        slowest = std::max(slowest, std::pow(d1, 1.0 / (h->modulated[0] + excursion)));
        slowest = std::max(slowest, std::pow(d2, 1.0 / (h->modulated[1] + excursion)));
        slowest = std::max(slowest, gain::slowest_radius([&](double r) {
            double const log_r = std::log(r);
            auto const rho = [&](double samples) { return std::exp(-samples * log_r); };
            double const inner = gain::lossy_allpass(g1, d4, rho(h->nested2[0]));
            return std::max(d4 * rho(h->nested2[0]), d3 * rho(h->nested2[1]) * inner);
        }));
        slowest = std::max(slowest, gain::slowest_radius([&](double r) {
            double const log_r = std::log(r);
            auto const rho = [&](double samples) { return std::exp(-samples * log_r); };
            double const n1 = rho(h->nested3[0] + h->nested3[1]);
            double const innermost = gain::lossy_allpass(g1, d4, n1);
            double const middle = gain::lossy_allpass(g1, d4, rho(h->nested3[2]) * innermost);
            return std::max({d4 * n1, d4 * rho(h->nested3[2]) * innermost, d3 * rho(h->nested3[3]) * middle});
        }));
    }

    // In series with the tank: the input diffusers and the cross-feed's all-passes ring at their own
    // feedbacks, the DC cut ahead of the tank and the output low-pass behind it at their poles.
    double const diffusion = static_cast<double>(s.diffuse_percent) / 120.0;
    double const diffusers = std::min(std::abs(diffusion) + shake, 1.0);
    double const longest_diffuser = line(std::max(tank::iAllpassLCo[0], tank::iAllpassRCo[0])) +
                                    prime_line_samples(static_cast<double>(tank::input_excursion) * unscaled);
    slowest = std::max(slowest, std::pow(diffusers, 1.0 / longest_diffuser));
    double const longest_cross = line(std::max(tank::iAllpassCLCo[0], tank::iAllpassCRCo[0]));
    slowest = std::max(slowest, std::pow(std::min(std::abs(diffusion), 1.0), 1.0 / longest_cross));
    slowest = std::max(slowest, std::abs(dc_cut_pole(tank::default_dccutfreq, rate)));
    fv3::biquad_f out;
    out.setLPF_Tiver(half_rate_clamp(std::min(s.damp_hz, 0.4f * fs), fs), tank::default_outputdampbw, fs, 0);
    auto const out_poles = gain::poles_of(out.a1, out.a2);
    return std::max({slowest, out_poles.first, out_poles.second});
}

double room::tail_seconds() const noexcept
{
    room_tail_settings const now{handed(decay), handed(size), handed(boost), handed(boost_freq), handed(late_damp),
                                 handed(diffuse)};
    double const rate = sample_rate();
    if (!(now == cached_settings_) || rate != cached_rate_) {
        cached_settings_ = now;
        cached_rate_ = rate;
        cached_radius_ = room_pole_radius(now, rate);
    }
    double const onset = handed(predelay) * 0.001 + 2.0 * early_tail_seconds(handed(size));
    return capped_tail(onset + radius_tail_seconds(cached_radius_, rate));
}

} // namespace qelm::dragonfly
