#include "effects/dynamics/transient_gate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qelm {

namespace {

constexpr unsigned chunk = 32;
constexpr double attack_fast_rate = 2000.0; // 1 / 0.5 ms
constexpr double attack_slow_rate = 200.0;  // 1 / 5 ms
// Gate release K = 0.001 * 2500^decay seconds; envelope release W = 10^(recovery - 1) seconds.
constexpr double ln_2500 = 7.824046010856293;
constexpr double ln_1000 = 6.907755278982138;
constexpr double ln_10 = 2.302585092994046;
constexpr double smoother_angular_hz = 785.3981633974482; // pi * 250 Hz
// Corners stay below half the rate: beyond it tan() turns negative and the one-pole unstable (a 1 kHz
// detector corner at a host rate of 1.2 kHz).
constexpr double highest_corner_angle = std::numbers::pi * 0.49;
constexpr double log_floor = 1e-17;                        // silence reads ln(1e-17), not -inf
// A nearly closed gate raised to a high power leaves products far below any audible level (1e-8 to
// the fifth is 1e-40); they are written as 0 rather than as float denormals.
constexpr double output_floor = 1e-30;

float to_output(double x) noexcept
{
    return std::abs(x) < output_floor ? 0.0f : static_cast<float>(x);
}

// One-pole trapezoidal coefficient g / (1 + g) with g = tan(pi f / fs).
double trapezoidal(double angle) noexcept
{
    double const g = std::tan(angle);
    return g / (1.0 + g);
}

double shaped(double a, std::int32_t shape) noexcept
{
    switch (shape) {
    case transient_gate_fx::squared:
        return a * a;
    case transient_gate_fx::cubic:
        return a * a * a;
    case transient_gate_fx::quadratic: {
        double const s = a * a;
        return s * s;
    }
    case transient_gate_fx::quintic: {
        double const s = a * a;
        return s * s * a;
    }
    default:
        return a;
    }
}

double follow(double state, double target, double rising, double falling) noexcept
{
    double const k = state < target ? rising : falling;
    return target + k * (state - target);
}

} // namespace

void transient_gate_fx::reset(plugin_context& context) noexcept
{
    period_ = static_cast<double>(1.0f / static_cast<float>(context.get_sample_rate()));
    high_pass_state_ = fast_ = slow_ = gate_ = gate_smoothed_ = {};
    smoother_ = trapezoidal(std::min(smoother_angular_hz * period_, highest_corner_angle));
    high_pass_hz_ = reset_high_pass_hz;
    recovery_ = reset_recovery;
    decay_ = reset_decay;
    compute_high_pass();
    compute_envelopes();
    compute_gate();
    decay_shape_ = linear;
    detect_shape_ = linear;
    detect_channels_ = stereo;
    tonal_ = false;
}

void transient_gate_fx::set_decay(float fraction) noexcept
{
    if (decay_ < fraction || decay_ > fraction) {
        decay_ = fraction;
        compute_gate();
    }
}

void transient_gate_fx::set_recovery(float fraction) noexcept
{
    if (recovery_ < fraction || recovery_ > fraction) {
        recovery_ = fraction;
        compute_envelopes();
    }
}

void transient_gate_fx::set_high_pass(float hz) noexcept
{
    if (high_pass_hz_ < hz || high_pass_hz_ > hz) {
        high_pass_hz_ = hz;
        compute_high_pass();
    }
}

void transient_gate_fx::compute_gate() noexcept
{
    double const k = std::exp(decay_ * ln_2500 - ln_1000);
    gate_attack_ = std::exp(-attack_fast_rate * period_);
    gate_release_ = std::exp(-period_ / k);
}

void transient_gate_fx::compute_envelopes() noexcept
{
    double const w = std::exp(recovery_ * ln_10 - ln_10);
    fast_attack_ = std::exp(-attack_fast_rate * period_);
    slow_attack_ = std::exp(-attack_slow_rate * period_);
    envelope_release_ = std::exp(-period_ / w);
}

void transient_gate_fx::compute_high_pass() noexcept
{
    high_pass_ = trapezoidal(std::min(std::numbers::pi * high_pass_hz_ * period_, highest_corner_angle));
}

void transient_gate_fx::run(pair* block, unsigned n) noexcept
{
    double const h = high_pass_;
    double const q = smoother_;
    std::int32_t const channels = detect_channels_;
    std::int32_t const detect_shape = detect_shape_;
    std::int32_t const decay_shape = decay_shape_;
    bool const tonal = tonal_;

    for (unsigned i = 0; i < n; ++i) {
        pair const v = block[i];

        // Trapezoidal one-pole split: what the low-pass does not keep is the detector's input.
        pair const w{(v.l - high_pass_state_.l) * h, (v.r - high_pass_state_.r) * h};
        pair const d{v.l - (high_pass_state_.l + w.l), v.r - (high_pass_state_.r + w.r)};
        high_pass_state_.l += 2.0 * w.l;
        high_pass_state_.r += 2.0 * w.r;

        pair a{std::abs(d.l), std::abs(d.r)};
        switch (channels) {
        case mid:
            a.l = a.r = 0.5 * (a.l + a.r);
            break;
        case left_only:
            a.r = a.l;
            break;
        case right_only:
            a.l = a.r;
            break;
        default:
            break;
        }
        pair const level{std::log(shaped(a.l, detect_shape) + log_floor), std::log(shaped(a.r, detect_shape) + log_floor)};

        fast_.l = follow(fast_.l, level.l, fast_attack_, envelope_release_);
        fast_.r = follow(fast_.r, level.r, fast_attack_, envelope_release_);
        slow_.l = follow(slow_.l, level.l, slow_attack_, envelope_release_);
        slow_.r = follow(slow_.r, level.r, slow_attack_, envelope_release_);

        // How far the fast envelope leads the slow one, relative to the fast one.
        double const fast_l = std::exp(fast_.l);
        double const fast_r = std::exp(fast_.r);
        pair const x{(fast_l - std::exp(slow_.l)) / fast_l, (fast_r - std::exp(slow_.r)) / fast_r};

        gate_.l = follow(gate_.l, x.l, gate_attack_, gate_release_);
        gate_.r = follow(gate_.r, x.r, gate_attack_, gate_release_);

        pair const u{(gate_.l - gate_smoothed_.l) * q, (gate_.r - gate_smoothed_.r) * q};
        pair const g{gate_smoothed_.l + u.l, gate_smoothed_.r + u.r};
        gate_smoothed_.l += 2.0 * u.l;
        gate_smoothed_.r += 2.0 * u.r;

        pair const p{v.l * shaped(g.l, decay_shape), v.r * shaped(g.r, decay_shape)};
        block[i] = tonal ? pair{v.l - p.l, v.r - p.r} : p;
    }
}

void transient_gate_fx::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    pair block[chunk];
    for (unsigned done = 0; done < samples;) {
        unsigned const n = std::min(samples - done, chunk);
        for (unsigned i = 0; i < n; ++i)
            block[i] = {ins[0][done + i], ins[1][done + i]};
        run(block, n);
        for (unsigned i = 0; i < n; ++i) {
            outs[0][done + i] = to_output(block[i].l);
            outs[1][done + i] = to_output(block[i].r);
        }
        done += n;
    }
}

} // namespace qelm
