#include "effects/dynamics/consoles.h"

#include "effects/effect_tail.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qelm::tessomar {

template class all_consoles<12>;

namespace {

using ext = long double;

constexpr double glide_floor = 350.0;
constexpr double glide_ceiling = 2500.0;
constexpr double console7_glide_floor = 64.0;
constexpr double inertia_decay = 0.9999;
constexpr double inertia_step = 0.01;

constexpr double reference_rate_inverse = 2.2675736961451248e-05; // 1 / 44100 Hz
constexpr double console5_correction_leak = 0.00441;              // per second of sample period
constexpr double console5_integrator_leak = 220.5;
constexpr double console5_correction_weight = 5e-7;
constexpr double near_half_pi = 1.57079633;

constexpr double console7_channel_boost = 1.272019649514069;
constexpr double console7_buss_boost = 1.03;
constexpr double console7_cutoff_hz = 20000.0;
// At 40 kHz and below 20 kHz reaches half the rate, where tan() of the design has its pole; held
// just below it the bilinear design stays stable and the filter nearly transparent.
constexpr double console7_highest_cutoff_fraction = 0.49;
constexpr ext channel_damping = 0.6180339887498948L;     // Q 1.618
constexpr ext buss_before_damping = 1.6180339887498947L; // Q 0.618
constexpr ext buss_after_damping = 2.0L;                 // Q 0.5
// Filter states below this are cleared: extended precision runs on the x87 unit, which the block's
// flush-to-zero mode does not reach, so a decaying state would otherwise end in slow denormals.
constexpr ext console7_state_floor = 1e-30L;

template <class T>
T clamp(T x, T low, T high) noexcept
{
    return std::min(std::max(x, low), high);
}

inline void store(float& out, ext y, bool add) noexcept
{
    if (add)
        out += static_cast<float>(y);
    else
        out = static_cast<float>(y);
}

// The Console5 drift correction: moves m towards zero by F, without crossing it.
inline double leak(double m, double f) noexcept
{
    if (m > 0.0)
        m -= f;
    if (m < 0.0)
        m += f;
    return m;
}

inline double console5_integrate(ext a, double m, double p) noexcept
{
    ext const clamped = clamp<ext>(a, -1.0L, 1.0L);
    ext const distance = std::fabs(clamped) - 1.0L;
    return static_cast<double>((1.0L - distance * distance * p) * (clamped + m * console5_correction_weight));
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Glides

void inertia_glide::begin(double target) noexcept
{
    if (target != last_target) {
        inertia *= 2.0;
        last_target = target;
    }
    inertia = std::min(inertia, glide_ceiling);
    if (gain < 0.0)
        gain = target;
}

double inertia_glide::step(double target) noexcept
{
    inertia = std::max(inertia * inertia_decay - inertia_step, glide_floor);
    gain = (gain * inertia + target) / (inertia + 1.0);
    return gain;
}

void console7_glide::begin(double target, unsigned samples) noexcept
{
    if (target != gain)
        inertia *= 2.0;
    inertia = std::min(inertia, static_cast<double>(samples));
    if (gain < 0.0)
        gain = target;
}

double console7_glide::step(double target) noexcept
{
    inertia = std::max(inertia * inertia_decay - inertia_step, console7_glide_floor);
    gain = (target + gain * inertia) / (inertia + 1.0);
    return gain;
}

void console7_lowpass::design(float sample_rate, ext damping) noexcept
{
    double const fraction = std::min(console7_cutoff_hz / static_cast<double>(sample_rate),
                                     console7_highest_cutoff_fraction);
    ext const k = std::tan(std::numbers::pi_v<ext> * fraction);
    ext const norm = 1.0L / (1.0L + damping * k + k * k);
    a0 = k * k * norm;
    a1 = 2.0L * a0;
    a2 = a0;
    b1 = (2.0L * k * k - 2.0L) * norm;
    b2 = (1.0L - damping * k + k * k) * norm;
}

long double console7_lowpass::run(std::array<long double, 4>& s, long double x) noexcept
{
    ext y = a0 * (x + s[1]) + a1 * s[0] - b1 * s[2] - b2 * s[3];
    if (std::fabs(y) < console7_state_floor)
        y = 0.0L;
    s[1] = s[0];
    s[0] = x;
    s[3] = s[2];
    s[2] = y;
    return y;
}

// ---------------------------------------------------------------------------------------------------
// Console4: the channel bends each source by x - x^3; the buss adds x^3 back, less of it the faster the
// sum moves (a slope of 1 per sample at 44.1 kHz takes all of it away).

void console4channel::reset(float sample_rate) noexcept
{
    glide_ = {};
    target_gain_ = 1.0f;
    sample_rate_ = sample_rate;
}

void console4channel::process(float* const* outs, float const* const* ins, unsigned n, bool add) noexcept
{
    double const target = target_gain_;
    glide_.begin(target);
    for (unsigned i = 0; i < n; ++i) {
        ext const gain = glide_.step(target);
        for (int side = 0; side < 2; ++side) {
            // Beyond full scale x - x^3 turns back through zero and runs away with the other sign (2
            // gives -6, and the buss cubes that again); the driven sample is held at +-1, where the
            // curve reaches 0, so an overloaded source folds to silence instead of exploding.
            ext const x = clamp<ext>(gain * ins[side][i], -1.0L, 1.0L);
            store(outs[side][i], x - x * x * x, add);
        }
    }
}

void console4buss::reset(float sample_rate) noexcept
{
    last_left_ = last_right_ = 0.0;
    glide_ = {};
    target_gain_ = 1.0f;
    sample_rate_ = sample_rate;
}

void console4buss::process(float* const* outs, float const* const* ins, unsigned n) noexcept
{
    double const target = target_gain_;
    ext const rate_factor = static_cast<double>(sample_rate_) * reference_rate_inverse;
    glide_.begin(target);
    double* const last[2] = {&last_left_, &last_right_};
    for (unsigned i = 0; i < n; ++i) {
        ext const gain = glide_.step(target);
        for (int side = 0; side < 2; ++side) {
            ext const x = gain * ins[side][i];
            ext const slope = std::fabs(x - *last[side]) * rate_factor;
            ext const y = x + (1.0L - std::min<ext>(1.0L, slope)) * x * x * x;
            *last[side] = static_cast<double>(x);
            outs[side][i] = static_cast<float>(y);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Console5: the channel integrates the arcsines of the (negated) sample differences and hands out the
// sine of the sum, which inverts a source's polarity; the buss differentiates the arcsines of the sum
// and restores it. Both integrators leak, and a slow correction keeps them from drifting.

void console5channel::reset(float sample_rate) noexcept
{
    left_ = right_ = {};
    glide_ = {};
    target_gain_ = 1.0f;
    sample_rate_ = sample_rate;
}

void console5channel::process(float* const* outs, float const* const* ins, unsigned n, bool add) noexcept
{
    double const target = target_gain_;
    double const f = console5_correction_leak / static_cast<double>(sample_rate_);
    double const p = console5_integrator_leak / static_cast<double>(sample_rate_);
    glide_.begin(target);
    console5_side* const sides[2] = {&left_, &right_};
    for (unsigned i = 0; i < n; ++i) {
        ext const gain = glide_.step(target);
        for (int side = 0; side < 2; ++side) {
            auto& s = *sides[side];
            ext const x = gain * ins[side][i];
            ext const d = clamp<ext>(s.last - x, -1.0L, 1.0L);
            ext const a = s.integrator + std::asin(d);
            s.last = static_cast<double>(x);
            double const m = leak(static_cast<double>(x + s.correction - a), f);
            s.correction = m;
            store(outs[side][i], std::sin(clamp<ext>(a, -near_half_pi, near_half_pi)), add);
            s.integrator = console5_integrate(a, m, p);
        }
    }
}

double console5_tail_seconds(double rate) noexcept
{
    if (!(rate > 0.0))
        return 0.0;
    double const p = console5_integrator_leak / rate;
    double const c = console5_correction_weight;
    double const trace = 1.0 + (1.0 - p) * (1.0 - c);
    double const determinant = 1.0 - p;
    double const discriminant = trace * trace - 4.0 * determinant;
    double const radius = discriminant < 0.0 ? std::sqrt(determinant) : 0.5 * (trace + std::sqrt(discriminant));
    return radius_tail_seconds(radius, rate);
}

void console5buss::reset(float sample_rate) noexcept
{
    left_ = right_ = {};
    glide_ = {};
    target_gain_ = 1.0f;
    sample_rate_ = sample_rate;
}

void console5buss::process(float* const* outs, float const* const* ins, unsigned n) noexcept
{
    double const target = target_gain_;
    double const f = console5_correction_leak / static_cast<double>(sample_rate_);
    double const p = console5_integrator_leak / static_cast<double>(sample_rate_);
    glide_.begin(target);
    console5_side* const sides[2] = {&left_, &right_};
    for (unsigned i = 0; i < n; ++i) {
        ext const gain = glide_.step(target);
        for (int side = 0; side < 2; ++side) {
            auto& s = *sides[side];
            ext const x = gain * ins[side][i];
            ext const arc = std::asin(clamp<ext>(x, -1.0L, 1.0L));
            ext const d = s.last - arc;
            s.last = static_cast<double>(arc);
            ext const v = s.integrator + std::sin(clamp<ext>(d, -near_half_pi, near_half_pi));
            double const m = leak(static_cast<double>(arc + s.correction - v), f);
            s.correction = m;
            s.integrator = console5_integrate(v, m, p);
            outs[side][i] = static_cast<float>(v);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Console6: the channel folds each source with 1 - (1 - x)^2; the buss applies the exact inverse
// 1 - sqrt(1 - x), so one source within +-1 passes unchanged.

void console6channel::reset(float) noexcept
{
    gain_ = 1.0f;
}

void console6channel::process(float* const* outs, float const* const* ins, unsigned n, bool add) noexcept
{
    ext const gain = gain_;
    for (unsigned i = 0; i < n; ++i) {
        for (int side = 0; side < 2; ++side) {
            ext const x = gain * ins[side][i];
            ext y;
            if (x > 1.0L)
                y = 1.0L;
            else if (x > 0.0L)
                y = 1.0L - (1.0L - x) * (1.0L - x);
            else if (x >= -1.0L)
                y = (x + 1.0L) * (x + 1.0L) - 1.0L;
            else
                y = -1.0L;
            store(outs[side][i], y, add);
        }
    }
}

void console6buss::reset(float) noexcept
{
    gain_ = 1.0f;
}

void console6buss::process(float* const* outs, float const* const* ins, unsigned n) noexcept
{
    ext const gain = gain_;
    for (unsigned i = 0; i < n; ++i) {
        for (int side = 0; side < 2; ++side) {
            ext const x = gain * ins[side][i];
            ext y;
            if (x > 1.0L)
                y = 1.0L;
            else if (x > 0.0L)
                y = 1.0L - std::sqrt(1.0L - x);
            else if (x < -1.0L)
                y = -1.0L;
            else if (x < 0.0L)
                y = std::sqrt(x + 1.0L) - 1.0L;
            else
                y = 0.0L;
            outs[side][i] = static_cast<float>(y);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Console7: a 20 kHz low-pass ahead of each stage; the channel saturates with a blend of sin(z) and
// sin(z|z|)/|z|, the buss expands with the matching blend of arcsines and low-passes again.

void console7channel::reset(float sample_rate) noexcept
{
    glide_ = {};
    lowpass_ = {};
    target_gain_ = 1.0f;
    sample_rate_ = sample_rate;
}

void console7channel::process(float* const* outs, float const* const* ins, unsigned n, bool add) noexcept
{
    double const target = static_cast<double>(target_gain_) * console7_channel_boost;
    lowpass_.design(sample_rate_, channel_damping);
    glide_.begin(target, n);
    for (unsigned i = 0; i < n; ++i) {
        ext const y_left = lowpass_.run(lowpass_.left, ins[0][i]);
        ext const y_right = lowpass_.run(lowpass_.right, ins[1][i]);
        ext const gain = glide_.step(target);
        bool const unity = gain == 1.0L;
        ext const drive = unity ? 1.0L : gain * gain * gain;
        ext const y[2] = {y_left, y_right};
        for (int side = 0; side < 2; ++side) {
            ext const z = clamp<ext>(y[side] * drive, -1.097L, 1.097L);
            ext const magnitude = z == 0.0L ? 1.0L : std::fabs(z);
            ext w = 0.2L * std::sin(z) + 0.8L * std::sin(z * std::fabs(z)) / magnitude;
            if (!unity && gain != 0.0L)
                w /= gain;
            store(outs[side][i], w, add);
        }
    }
}

void console7buss::reset(float sample_rate) noexcept
{
    glide_ = {};
    before_ = {};
    after_ = {};
    target_gain_ = 1.0f;
    sample_rate_ = sample_rate;
}

void console7buss::process(float* const* outs, float const* const* ins, unsigned n) noexcept
{
    double const target = static_cast<double>(target_gain_) * console7_buss_boost;
    before_.design(sample_rate_, buss_before_damping);
    after_.design(sample_rate_, buss_after_damping);
    glide_.begin(target, n);
    for (unsigned i = 0; i < n; ++i) {
        ext const y_left = before_.run(before_.left, ins[0][i]);
        ext const y_right = before_.run(before_.right, ins[1][i]);
        ext const gain = glide_.step(target);
        ext const s = gain == 1.0L ? 1.0L : std::sqrt(gain);
        ext const y[2] = {y_left, y_right};
        for (int side = 0; side < 2; ++side) {
            ext const z = clamp<ext>(y[side] * s, -1.0L, 1.0L);
            ext const magnitude = z == 0.0L ? 1.0L : std::fabs(z);
            ext const w = 0.381966011250105L * std::asin(z) + 0.6180339887498949L * std::asin(z * std::fabs(z)) / magnitude;
            auto& state = side == 0 ? after_.left : after_.right;
            outs[side][i] = static_cast<float>(s * after_.run(state, w));
        }
    }
}

} // namespace qelm::tessomar
