#include "effects/modulation/ze_little_chorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qelm::ferrowisp {

namespace {

constexpr double echo_coefficient = 0.7;
constexpr double idle_level = 1e-4;
constexpr double hold_decay = 0.99;
constexpr int control_samples = 8;
// The eighth-order cosine below stays within [-1, 1] up to 0.9 pi; the sweep is held there, below half
// the rate, so that the sections keep their poles inside the unit circle at any rate.
constexpr double highest_sweep_fraction = 0.45; // of the rate

// Echo delays in seconds per feedback type, channel A then B, lines 1 to 5.
constexpr double echo_seconds[5][2][5] = {
    {{0.025, 0.023, 0.015, 0.012, 0.0095}, {0.026, 0.022, 0.017, 0.011, 0.0095}},
    {{0.069, 0.032, 0.015, 0.007, 0.004}, {0.067, 0.034, 0.015, 0.009, 0.003}},
    {{0.12, 0.054, 0.021, 0.009, 0.007}, {0.123, 0.051, 0.023, 0.008, 0.005}},
    {{0.55, 0.244, 0.011, 0.005, 0.004}, {0.45, 0.304, 0.013, 0.009, 0.002}},
    {{1.0, 0.125, 0.015625, 0.007, 0.003}, {0.75, 0.125, 0.015625, 0.006, 0.005}},
};

// Gains of the direct signal and heads 1 to 3 per type.
constexpr double type_gains[4][4] = {
    {0.0, 0.0, 0.0, 1.0},
    {0.7, 0.0, 0.0, 0.7},
    {0.4, 0.57, 0.0, 0.71},
    {0.48, 0.4, 0.5, 0.6},
};

// cos w by its Taylor series up to w^8.
double taylor_cos(double w) noexcept
{
    double const w2 = w * w;
    return 1.0 - w2 / 2.0 * (1.0 - w2 / 12.0 * (1.0 - w2 / 30.0 * (1.0 - w2 / 56.0)));
}

double smoothstep(double phase) noexcept
{
    double const t = phase <= 1.0 ? phase : 2.0 - phase;
    return t * t * (3.0 - 2.0 * t);
}

int choice_of(double v, int count) noexcept
{
    return v >= 0.0 && v < count ? static_cast<int>(v) : v >= count ? count - 1 : 0;
}

} // namespace

void ze_little_scanner_chorus::reset(plugin_context& context)
{
    context_ = &context;
    fs_ = context.get_sample_rate();
    period_ = 1.0 / fs_;
    // The feedback's high-pass step 2205 / fs passes 1 below 2205 Hz, where the one-pole turns into a
    // gain of up to 7 at half the rate and the feedback runs away; held at 1 (no feedback) there.
    lp_step_ = std::min(2205.0 / fs_, 1.0);
    two_pi_t_ = 2.0 * std::numbers::pi / fs_;
    ramp_a_ = 16.0 / fs_;
    ramp_a2_ = 18.08 / fs_;
    ramp_a3_ = 14.4 / fs_;
    highest_sweep_hz_ = highest_sweep_fraction * fs_;

    type = 1.0;
    feedback_type = 0.0;
    fb = 0.0;
    fb_lowpass = 1.0;
    f1 = 2500.0;
    f0 = 1000.0;
    r = 0.7;
    lfo_f = 0.125;
    lfo_a = 7.0;
    lfo_b = 3.25;
    lfo_mix = 0.2;
    depth = 8.0;
    self_pm = 0.0;

    channels_ = {};
    ladder_ = {};
    held_ = 0.0;
    last_out_[0] = last_out_[1] = 0.0;
    auto const line_length = static_cast<std::size_t>(2.0 * fs_);
    std::size_t const size = 2 * (taps + echoes * line_length);
    if (pool_.size() < size)
        pool_.resize(size);
    std::fill(pool_.begin(), pool_.end(), 0.0f);
    float* next = pool_.data();
    reset_lines(channels_[0], next);
    reset_lines(channels_[1], next);
}

void ze_little_scanner_chorus::reset_lines(channel& ch, float*& next) noexcept
{
    ch.tap = next;
    next += taps;
    auto const length = static_cast<std::uint32_t>(2.0 * fs_);
    for (auto& line : ch.lines) {
        line = {next, length, 0, 0, 0.0};
        next += length;
    }
}

double ze_little_scanner_chorus::tail_seconds() const noexcept
{
    if (!(fs_ > 0.0))
        return 0.0;
    double const ladder = sections * loop_tail_seconds(1.0 / fs_, std::clamp(r, 0.0, 1.0));
    int const kind = choice_of(feedback_type, 5);
    double echoes_longest = 0.0;
    for (auto const& channel_echoes : echo_seconds[kind]) {
        double sum = 0.0;
        for (double seconds : channel_echoes)
            sum += seconds;
        echoes_longest = std::max(echoes_longest, sum);
    }
    double heads = 0.0;
    for (double g : type_gains[choice_of(type, 4)])
        heads += std::abs(g);
    if (!(std::abs(fb) > 0.0))
        return ladder;
    return capped_tail(ladder + loop_tail_seconds(echoes_longest + ladder, std::abs(fb) * heads));
}

void ze_little_scanner_chorus::update_parameters() noexcept
{
    double const k = 60000.0 * fb_lowpass * fb_lowpass / fs_;
    cf_ = k / (k + 1.0);
    depth = std::clamp(depth, 1.0, 19.0);

    increment_ = {lfo_a * ramp_a_, lfo_a * ramp_a2_, lfo_a * ramp_a3_, lfo_b * ramp_a_,
                  lfo_b * ramp_a2_, lfo_b * ramp_a3_, lfo_f * ramp_a_};
    // The channels run their LFOs a quarter cycle apart, alternating which one leads.
    auto& a = channels_[0].phase;
    auto& b = channels_[1].phase;
    b[0] = a[0] + 0.5;
    a[1] = b[1] + 0.5;
    a[2] = b[2] + 0.5;
    a[3] = b[3] + 0.5;
    b[4] = a[4] + 0.5;
    b[5] = a[5] + 0.5;
    a[6] = b[6] + 0.5;

    auto const& g = type_gains[choice_of(type, 4)];
    gain_target_ = {g[0], g[1], g[2], g[3]};
    r2_ = r * r;
    dry_ = 1.0 - fb;

    int const kind = choice_of(feedback_type, 5);
    for (int c = 0; c < 2; ++c) {
        for (int l = 0; l < echoes; ++l) {
            auto& line = channels_[c].lines[l];
            if (line.length == 0)
                continue;
            auto const delay = static_cast<std::uint32_t>(std::floor(echo_seconds[kind][c][l] * fs_));
            line.read = static_cast<std::uint32_t>((4ull * line.length + line.write - delay) % line.length);
        }
    }
}

void ze_little_scanner_chorus::control(channel& ch) noexcept
{
    ch.counter = control_samples;
    std::array<double, lfo_count> shape;
    for (int i = 0; i < lfo_count; ++i) {
        double p = ch.phase[i] + increment_[i];
        if (p >= 2.0)
            p -= 2.0;
        ch.phase[i] = p;
        shape[i] = smoothstep(p);
    }
    double const mix = lfo_mix;
    double const d = depth;
    std::array<double, 3> const target{2.9 + d * (shape[0] + (shape[3] - shape[0]) * mix),
                                       19.001 - d * (shape[1] + (shape[4] - shape[1]) * mix),
                                       9.501 + d * (shape[2] + (shape[5] - shape[2]) * mix - 0.5)};
    for (int h = 0; h < 3; ++h)
        ch.head_step[h] = (target[h] - ch.head[h]) / control_samples;
    double const hz = std::min(f0 + (f1 - f0) * shape[6], highest_sweep_hz_);
    double const a1 = -2.0 * r * taylor_cos(hz * two_pi_t_);
    ch.a1_step = (a1 - ch.a1) / control_samples;
}

// Both channels at once, stage by stage: each channel's arithmetic is its own and in its own order, but
// the two long dependency chains (echo all-passes, twenty ladder sections) run side by side.
std::array<double, 2> ze_little_scanner_chorus::tick(std::array<double, 2> const& x) noexcept
{
    for (auto& ch : channels_) {
        if (ch.counter <= 0.0)
            control(ch);
        ch.counter -= 1.0;
        ch.a1 += ch.a1_step;
        for (int h = 0; h < 3; ++h)
            ch.head[h] += ch.head_step[h];
        for (int g = 0; g < 4; ++g)
            ch.gain[g] += (gain_target_[g] - ch.gain[g]) * (1.0 / 16.0);
    }

    // Feedback: a band-limited copy of the last output through five echo all-passes, shortest first.
    std::array<double, 2> v;
    for (int c = 0; c < 2; ++c) {
        auto& ch = channels_[c];
        ch.lp += (ch.out - ch.lp) * lp_step_;
        ch.q += cf_ * ((ch.out - ch.lp) - ch.q);
        v[c] = ch.q;
    }
    for (int l = echoes - 1; l >= 0; --l) {
        for (int c = 0; c < 2; ++c) {
            auto& line = channels_[c].lines[l];
            double const a = echo_coefficient * (v[c] - line.last);
            double const out = line.last + a;
            line.last = line.data[line.read];
            line.data[line.write] = static_cast<float>(v[c] + a);
            if (++line.read == line.length)
                line.read = 0;
            if (++line.write == line.length)
                line.write = 0;
            v[c] = out;
        }
    }

    // The ladder: each section (r^2 + a1 z^-1 + z^-2) / (1 + a1 z^-1 + r^2 z^-2) feeds the next tap.
    std::array<double, 2> u0, u, a1;
    for (int c = 0; c < 2; ++c) {
        u0[c] = dry_ * x[c] + fb * v[c];
        u[c] = u0[c];
        a1[c] = channels_[c].a1;
    }
    for (int k = 0; k < sections; ++k) {
        auto& s1 = ladder_[k].s1;
        auto& s2 = ladder_[k].s2;
        for (int c = 0; c < 2; ++c) {
            double const b = (s2[c] + u[c]) * r2_ + s1[c] * a1[c];
            double const y = s2[c] + b;
            s2[c] = s1[c];
            s1[c] = u[c] - b;
            u[c] = y;
        }
        channels_[0].tap[k] = static_cast<float>(u[0]);
        channels_[1].tap[k] = static_cast<float>(u[1]);
    }

    std::array<double, 2> result;
    for (int c = 0; c < 2; ++c) {
        auto& ch = channels_[c];
        ch.tap[sections] = ch.tap[sections - 1];
        double const xs = 9.0 + 8.0 * std::clamp(x[c], -1.0, 1.0);
        double y = ch.gain[0] * u0[c];
        for (int h = 0; h < 3; ++h) {
            double p = ch.head[h] + self_pm * (xs - ch.head[h]);
            // Within the line whatever the input was (NaN reads tap 0).
            p = p > 0.0 ? std::min(p, static_cast<double>(sections) - 1e-9) : 0.0;
            auto const i = static_cast<int>(p);
            double const f = p - i;
            y += ch.gain[h + 1] * (ch.tap[i] + f * (ch.tap[i + 1] - ch.tap[i]));
        }
        ch.out = y;
        result[c] = y;
    }
    return result;
}

void ze_little_scanner_chorus::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    for (unsigned i = 0; i < samples; ++i) {
        double const l = ins[0][i];
        double const r_in = ins[1][i];
        outs[0][i] = static_cast<float>(l);
        outs[1][i] = static_cast<float>(r_in);
        double const peak = std::max({std::abs(l), std::abs(r_in), std::abs(last_out_[0]), std::abs(last_out_[1])});
        held_ = peak >= held_ ? peak : held_ * hold_decay;
        if (held_ > idle_level) {
            auto const [ya, yb] = tick({l, r_in});
            double const fade = std::min(1000.0 * held_ - 0.1, 1.0);
            outs[0][i] = static_cast<float>(ya * fade);
            outs[1][i] = static_cast<float>(yb * fade);
            last_out_[0] = ya;
            last_out_[1] = yb;
        } else {
            held_ = 0.0;
            last_out_[0] = last_out_[1] = 0.0;
        }
    }
}

} // namespace qelm::ferrowisp
