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

using half_samples = room_tail_parts::half;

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

// A decay base raised to RS / decay over a box: from the largest room and the shortest decay to the
// smallest room and the longest.
struct decay_span {
    double low, high;
};

decay_span decay_over(room_tail_box const& box, float base) noexcept
{
    double const most = ::dragonfly::size_factor(box.high.size_metres) / static_cast<double>(box.low.decay_seconds);
    double const least = ::dragonfly::size_factor(box.low.size_metres) / static_cast<double>(box.high.decay_seconds);
    return {std::pow(static_cast<double>(base), most), std::pow(static_cast<double>(base), least)};
}

constexpr double shake = static_cast<double>(tank::default_modulationnoise2);
constexpr double d1 = tank::default_diffusion1 + shake;
constexpr double d2 = tank::default_diffusion2 + shake;
constexpr double d3 = tank::default_diffusion3;
constexpr double d4 = tank::default_diffusion4;

} // namespace

void room_tail_parts::follow(room_tail_box const& box, double at) noexcept
{
    auto const fs = static_cast<float>(at);
    if (!(box.high.size_metres == size_metres && at == rate)) {
        // The longest lines are those of the largest room.
        size_metres = box.high.size_metres;
        double const rs = ::dragonfly::size_factor(size_metres);
        double const scaled = at * rs * static_cast<double>(tank::reference_scale);
        unscaled = at * static_cast<double>(tank::reference_scale);
        auto const line = [&](long reference) { return prime_line_samples(static_cast<double>(reference) * scaled); };
        excursion = prime_line_samples(static_cast<double>(tank::allpM_EXCURSION) * unscaled);
        left = samples_of(left_half, line);
        right = samples_of(right_half, line);
        longest_diffuser = line(std::max(tank::iAllpassLCo[0], tank::iAllpassRCo[0])) +
                           prime_line_samples(static_cast<double>(tank::input_excursion) * unscaled);
        longest_cross = line(std::max(tank::iAllpassCLCo[0], tank::iAllpassCRCo[0]));
        // The modulated all-passes' own loops ring at their feedbacks whatever the decay.
        modulated_rings = 0.0;
        for (half_samples const* h : {&left, &right}) {
            modulated_rings = std::max(modulated_rings, std::pow(d1, 1.0 / (h->modulated[0] + excursion)));
            modulated_rings = std::max(modulated_rings, std::pow(d2, 1.0 / (h->modulated[1] + excursion)));
        }
    }
    if (!(box.low.boost_hz == boost_hz && at == rate)) {
        // The bass branch's low-pass (its resonance below 0.67 for any corner: no peak) and all-pass.
        boost_hz = box.low.boost_hz;
        fv3::biquad_f low;
        low.setLPF_Tiver(half_rate_clamp(boost_hz, fs), tank::default_bassbw, fs, 0);
        low_b1 = low.b1;
        low_b2 = low.b2;
        low_a1 = low.a1;
        low_a2 = low.a2;
        fv3::biquad_f all;
        all.setAPF_Tiver(tank::default_bassapfreq, tank::default_bassapbw, fs, 0);
        auto const poles = circle_gain::poles_of(all.a1, all.a2);
        allpass_poles[0] = poles.first;
        allpass_poles[1] = poles.second;
        dc_cut_pole = std::abs(dragonfly::dc_cut_pole(tank::default_dccutfreq, at));
    }
    if (!(box.low.damp_hz == damp_low && box.high.damp_hz == damp_high && at == rate)) {
        // The output low-pass's poles nearest the circle at one end of the corners, where its damping
        // is least.
        damp_low = box.low.damp_hz;
        damp_high = box.high.damp_hz;
        output_pole = 0.0;
        for (float damp : {damp_low, damp_high}) {
            fv3::biquad_f out;
            out.setLPF_Tiver(half_rate_clamp(std::min(damp, 0.4f * fs), fs), tank::default_outputdampbw, fs, 0);
            auto const poles = circle_gain::poles_of(out.a1, out.a2);
            output_pole = std::max({output_pole, poles.first, poles.second});
        }
    }
    rate = at;
}

double room_allpass_radius(double inner_low, double inner_high, room_tail_parts const& parts) noexcept
{
    if (!(parts.rate > 0.0) || !(parts.size_metres > 0.0f) || !(inner_low >= 0.0) || !(inner_high >= inner_low))
        return 1.0;
    auto const inner = [&](double rho) { return gain::lossy_allpass_over(inner_low, inner_high, d4, rho); };
    double slowest = 0.0;
    for (half_samples const* h : {&parts.left, &parts.right}) {
        slowest = std::max(slowest, gain::slowest_radius([&](double r) {
            double const log_r = std::log(r);
            auto const rho = [&](double samples) { return std::exp(-samples * log_r); };
            double const n0 = rho(h->nested2[0]);
            return std::max(d4 * n0, d3 * rho(h->nested2[1]) * inner(n0));
        }));
        slowest = std::max(slowest, gain::slowest_radius([&](double r) {
            double const log_r = std::log(r);
            auto const rho = [&](double samples) { return std::exp(-samples * log_r); };
            double const n1 = rho(h->nested3[0] + h->nested3[1]);
            double const innermost = inner(n1);
            double const n2 = rho(h->nested3[2]) * innermost;
            return std::max({d4 * n1, d4 * n2, d3 * rho(h->nested3[3]) * inner(n2)});
        }));
    }
    return slowest;
}

room_tail_box room_tail_box_around(room_tail_settings const& s) noexcept
{
    // Relative margins for the times, the length, the corner and the boost (none boosts nothing), a
    // few points for the diffusion.
    constexpr float decay_margin = 1.05f;
    constexpr float size_margin = 1.02f;
    constexpr float damp_margin = 1.05f;
    constexpr float boost_margin = 1.05f;
    constexpr float diffuse_points = 2.0f;
    room_tail_box box{s, s};
    auto const spread = [](float& low, float& high, float value, float margin) {
        low = std::min(value / margin, value * margin);
        high = std::max(value / margin, value * margin);
    };
    spread(box.low.decay_seconds, box.high.decay_seconds, s.decay_seconds, decay_margin);
    spread(box.low.size_metres, box.high.size_metres, s.size_metres, size_margin);
    spread(box.low.boost_percent, box.high.boost_percent, s.boost_percent, boost_margin);
    spread(box.low.damp_hz, box.high.damp_hz, s.damp_hz, damp_margin);
    box.low.diffuse_percent = s.diffuse_percent - diffuse_points;
    box.high.diffuse_percent = s.diffuse_percent + diffuse_points;
    // A setting that is not a number holds nowhere: its box holds nothing, and the radius is 1.
    return box;
}

room_inner_decay room_inner_decay_over(room_tail_box const& box) noexcept
{
    auto const span = decay_over(box, tank::default_decay1);
    return {span.low, span.high};
}

double room_pole_radius(room_tail_box const& box, double rate) noexcept
{
    room_tail_parts parts;
    parts.follow(box, rate);
    auto const inner = room_inner_decay_over(box);
    return room_pole_radius(box, parts, room_allpass_radius(inner.low, inner.high, parts));
}

double room_pole_radius(room_tail_box const& box, room_tail_parts const& parts, double allpass_radius) noexcept
{
    auto const& lo = box.low;
    auto const& hi = box.high;
    double const rate = parts.rate;
    double const rs_low = ::dragonfly::size_factor(lo.size_metres);
    double const rs_high = ::dragonfly::size_factor(hi.size_metres);
    if (!(rate > 0.0) || !(lo.decay_seconds > 0.0f) || !(rs_low > 0.0) || !(rs_high >= rs_low) ||
        !(hi.decay_seconds >= lo.decay_seconds) || !(hi.boost_percent >= lo.boost_percent) ||
        !(hi.damp_hz >= lo.damp_hz) || !(hi.diffuse_percent >= lo.diffuse_percent) ||
        !(parts.size_metres == hi.size_metres))
        return 1.0;
    double const excursion = parts.excursion;
    half_samples const& left = parts.left;
    half_samples const& right = parts.right;

    // The loop gain and the all-passes' decays, each base raised to RS / decay, over the box.
    double const loop = decay_over(box, tank::default_decay0).high;
    auto const g1 = decay_over(box, tank::default_decay1);
    auto const g2 = decay_over(box, tank::default_decay2);
    auto const g3 = decay_over(box, tank::default_decay3);
    // The boost's share, the most at the largest boost, the largest room and the shortest decay.
    double const shortest = lo.decay_seconds;
    double const boost = static_cast<double>(hi.boost_percent) * 0.005 * static_cast<double>(hi.size_metres) /
                         (shortest * std::sqrt(shortest));

    // The damping one-pole of each pass gains the most off the circle with the most of its input (the
    // highest corner) and its pole nearest the circle (the lowest).
    double const damp_b = damping_lowpass(hi.damp_hz, rate).b;
    double const damp_pole = damping_lowpass(lo.damp_hz, rate).pole;

    // The loop at its worst phases, on the unit circle (where every line's phase gains nothing): a loop
    // that holds its level there has no bound.
    {
        auto const over = [](decay_span g, double feedback) { return gain::lossy_allpass_over(g.low, g.high, feedback, 1.0); };
        double const bass = 1.0 + boost * gain::section(parts.low_b1, parts.low_b2, parts.low_a1, parts.low_a2, 1.0, 1.0) *
                                      gain::allpass_factor(parts.allpass_poles[0], 1.0) *
                                      gain::allpass_factor(parts.allpass_poles[1], 1.0);
        double const damping = gain::section(damp_b, 0.0, -damp_pole, 0.0, 1.0, 1.0);
        double const two = gain::lossy_allpass_over(g2.low, g2.high, d3, over(g1, d4));
        double const three = gain::lossy_allpass_over(
            g2.low, g2.high, d3, gain::lossy_allpass_over(g1.low, g1.high, d4, over(g1, d4)));
        double const half = loop * bass * damping * over(g2, d1) * over(g3, d2) * two * three;
        if (!(half * half < 1.0))
            return 1.0;
    }

    // Round a pass the lossy all-passes' phases run through every value as the modulation and the
    // frequencies go: over its phases an all-pass keeps log max(d, g) on average (Jensen's formula),
    // a nested one as much of what its inner one keeps. The slowest band is the lowest, where the
    // damping passes all and the bass boost adds all it has; a mean pass takes every line once. Where
    // nothing moves the lines (no wander, no spin) the phases stand still, and the modes where they
    // stand at their worst fall slower than the mean: by up to a ninth, measured over rooms of every
    // size, decay, damping and diffusion at 44.1 to 96 kHz (the still rooms of the measured-tail
    // table among them), so the mean's fall is taken a quarter slower.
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
        return loop * (1.0 + boost) * kept(g2.high, d1) * kept(g3.high, d2) * kept(g2.high * kept(g1.high, d4), d3) *
               kept(g2.high * kept(g1.high * kept(g1.high, d4), d4), d3);
    };
    constexpr double still_room_margin = 1.25;
    double left_samples = 0.0, right_samples = 0.0;
    double const mean_gain = mean_pass(left, left_samples) * mean_pass(right, right_samples);
    double slowest = mean_gain < 1.0 ? std::pow(mean_gain, 1.0 / (still_room_margin * (left_samples + right_samples)))
                                     : 1.0;

    // Each all-pass's own loops ring at their feedbacks whatever the decay: the nested ones round what
    // their inner ones pass at worst (room_allpass_radius).
    slowest = std::max({slowest, parts.modulated_rings, allpass_radius});

    // In series with the tank: the input diffusers and the cross-feed's all-passes ring at their own
    // feedbacks, the DC cut ahead of the tank and the output low-pass behind it at their poles.
    double const diffusion =
        std::max(std::abs(static_cast<double>(lo.diffuse_percent)), std::abs(static_cast<double>(hi.diffuse_percent))) / 120.0;
    double const diffusers = std::min(std::abs(diffusion) + shake, 1.0);
    slowest = std::max(slowest, std::pow(diffusers, 1.0 / parts.longest_diffuser));
    slowest = std::max(slowest, std::pow(std::min(std::abs(diffusion), 1.0), 1.0 / parts.longest_cross));
    return std::max({slowest, parts.dc_cut_pole, parts.output_pole});
}

double room::tail_seconds() const noexcept
{
    room_tail_settings const now{handed(decay), handed(size), handed(boost), handed(boost_freq), handed(late_damp),
                                 handed(diffuse)};
    double const rate = sample_rate();
    if (rate != cached_rate_ || !cached_box_.holds(now)) {
        cached_box_ = room_tail_box_around(now);
        cached_rate_ = rate;
        cached_parts_.follow(cached_box_, rate);
        // The nested all-passes' rings take most of the finding: found for inner decays widened to
        // steps of a grid, they hold until the decay or the room moves past those.
        auto const inner = room_inner_decay_over(cached_box_);
        double const low = std::floor(inner.low * inner_decay_steps) / inner_decay_steps;
        double const high = std::ceil(inner.high * inner_decay_steps) / inner_decay_steps;
        if (!(low == cached_inner_.low && high == cached_inner_.high &&
              cached_box_.high.size_metres == cached_allpass_size_ && rate == cached_allpass_rate_)) {
            cached_inner_ = {low, high};
            cached_allpass_size_ = cached_box_.high.size_metres;
            cached_allpass_rate_ = rate;
            cached_allpass_radius_ = room_allpass_radius(low, high, cached_parts_);
        }
        cached_radius_ = room_pole_radius(cached_box_, cached_parts_, cached_allpass_radius_);
    }
    double const onset = handed(predelay) * 0.001 + 2.0 * early_tail_seconds(handed(size));
    return capped_tail(onset + radius_tail_seconds(cached_radius_, rate));
}

} // namespace qelm::dragonfly
