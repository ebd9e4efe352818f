#include "effects/dynamics/transient_gate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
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
// Outputs below this are written as 0.
constexpr double output_floor = 1e-30;

// One-pole trapezoidal coefficient g / (1 + g) with g = tan(pi f / fs).
double trapezoidal(double angle) noexcept
{
    double const g = std::tan(angle);
    return g / (1.0 + g);
}

// Both sides at once, each lane as the one-channel products a, a a, (a a) a, (a a)(a a), ((a a)(a a)) a.
__m128d shaped(__m128d a, std::int32_t shape) noexcept
{
    switch (shape) {
    case transient_gate_fx::squared:
        return _mm_mul_pd(a, a);
    case transient_gate_fx::cubic:
        return _mm_mul_pd(_mm_mul_pd(a, a), a);
    case transient_gate_fx::quadratic: {
        __m128d const s = _mm_mul_pd(a, a);
        return _mm_mul_pd(s, s);
    }
    case transient_gate_fx::quintic: {
        __m128d const s = _mm_mul_pd(a, a);
        return _mm_mul_pd(_mm_mul_pd(s, s), a);
    }
    default:
        return a;
    }
}

// Both sides at once: each lane is target + k (state - target), k rising where the state lies below
// the target.
__m128d follow(__m128d state, __m128d target, __m128d rising, __m128d falling) noexcept
{
    __m128d const below = _mm_cmplt_pd(state, target);
    __m128d const k = _mm_or_pd(_mm_and_pd(below, rising), _mm_andnot_pd(below, falling));
    return _mm_add_pd(target, _mm_mul_pd(k, _mm_sub_pd(state, target)));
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

void transient_gate_fx::run(float const* const* in, float* const* out, unsigned n) noexcept
{
    double const h = high_pass_;
    double const q = smoother_;
    std::int32_t const channels = detect_channels_;
    std::int32_t const detect_shape = detect_shape_;
    std::int32_t const decay_shape = decay_shape_;
    bool const tonal = tonal_;

    // The chunk runs in three passes, both sides as the two lanes of one vector: the split and the
    // detector; the detector's logarithms with both envelopes; the envelopes' exponentials with the
    // gate, its smoother and the output. A pass's library calls take what the pass before left, so
    // they do not wait on each other, and its recursions run in their shadow. The followers' choice
    // of coefficient follows the noise, so it is made without a branch.
    alignas(16) double level[chunk][2];
    {
        __m128d const coefficient = _mm_set1_pd(h);
        __m128d const two = _mm_set1_pd(2.0);
        __m128d const half = _mm_set1_pd(0.5);
        __m128d const sign = _mm_set1_pd(-0.0);
        __m128d const lift = _mm_set1_pd(log_floor);
        __m128d state = _mm_set_pd(high_pass_state_.r, high_pass_state_.l);
        for (unsigned i = 0; i < n; ++i) {
            // Trapezoidal one-pole split: what the low-pass does not keep is the detector's input.
            __m128d const v = _mm_set_pd(in[1][i], in[0][i]);
            __m128d const w = _mm_mul_pd(_mm_sub_pd(v, state), coefficient);
            __m128d const d = _mm_sub_pd(v, _mm_add_pd(state, w));
            state = _mm_add_pd(state, _mm_mul_pd(two, w));
            __m128d a = _mm_andnot_pd(sign, d);
            switch (channels) {
            case mid:
                a = _mm_mul_pd(half, _mm_add_pd(a, _mm_shuffle_pd(a, a, 1)));
                break;
            case left_only:
                a = _mm_unpacklo_pd(a, a);
                break;
            case right_only:
                a = _mm_unpackhi_pd(a, a);
                break;
            default:
                break;
            }
            _mm_store_pd(level[i], _mm_add_pd(shaped(a, detect_shape), lift));
        }
        _mm_storel_pd(&high_pass_state_.l, state);
        _mm_storeh_pd(&high_pass_state_.r, state);
    }
    alignas(16) double fast[chunk][2];
    alignas(16) double slow[chunk][2];
    // Where one detector feeds both sides, both lanes hold the same level; envelopes that start the
    // chunk with equal bits on both sides then keep them through it, and so do their exponentials.
    bool const one_detector = channels == mid || channels == left_only || channels == right_only;
    bool const one_envelope = one_detector && std::bit_cast<std::uint64_t>(fast_.l) == std::bit_cast<std::uint64_t>(fast_.r) &&
                              std::bit_cast<std::uint64_t>(slow_.l) == std::bit_cast<std::uint64_t>(slow_.r);
    {
        __m128d const fast_attack = _mm_set1_pd(fast_attack_);
        __m128d const slow_attack = _mm_set1_pd(slow_attack_);
        __m128d const release = _mm_set1_pd(envelope_release_);
        __m128d f = _mm_set_pd(fast_.r, fast_.l);
        __m128d sl = _mm_set_pd(slow_.r, slow_.l);
        for (unsigned i = 0; i < n; ++i) {
            double const l0 = std::log(level[i][0]);
            double const l1 = one_detector ? l0 : std::log(level[i][1]);
            __m128d const l = _mm_set_pd(l1, l0);
            f = follow(f, l, fast_attack, release);
            sl = follow(sl, l, slow_attack, release);
            _mm_store_pd(fast[i], f);
            _mm_store_pd(slow[i], sl);
        }
        _mm_storel_pd(&fast_.l, f);
        _mm_storeh_pd(&fast_.r, f);
        _mm_storel_pd(&slow_.l, sl);
        _mm_storeh_pd(&slow_.r, sl);
    }

    // The gate follows how far the fast envelope leads the slow one, relative to the fast one, and
    // the smoother follows the gate.
    __m128d const gate_attack = _mm_set1_pd(gate_attack_);
    __m128d const gate_release = _mm_set1_pd(gate_release_);
    __m128d const smoother = _mm_set1_pd(q);
    __m128d const two = _mm_set1_pd(2.0);
    __m128d const sign = _mm_set1_pd(-0.0);
    __m128d const output_floor_lanes = _mm_set1_pd(output_floor);
    __m128d gate = _mm_set_pd(gate_.r, gate_.l);
    __m128d smoothed = _mm_set_pd(gate_smoothed_.r, gate_smoothed_.l);
    auto const gate_pass = [&]<bool OneEnvelope>() {
        for (unsigned i = 0; i < n; ++i) {
            double const f0 = std::exp(fast[i][0]);
            double const s0 = std::exp(slow[i][0]);
            double const f1 = OneEnvelope ? f0 : std::exp(fast[i][1]);
            double const s1 = OneEnvelope ? s0 : std::exp(slow[i][1]);
            __m128d const fast_level = _mm_set_pd(f1, f0);
            __m128d const lead = _mm_div_pd(_mm_sub_pd(fast_level, _mm_set_pd(s1, s0)), fast_level);
            gate = follow(gate, lead, gate_attack, gate_release);
            __m128d const u = _mm_mul_pd(_mm_sub_pd(gate, smoothed), smoother);
            __m128d const g = _mm_add_pd(smoothed, u);
            smoothed = _mm_add_pd(smoothed, _mm_mul_pd(two, u));
            // Read before the output is written: the wrapper runs the effect in place.
            __m128d const v = _mm_set_pd(in[1][i], in[0][i]);
            __m128d const p = _mm_mul_pd(v, shaped(g, decay_shape));
            __m128d const y = tonal ? _mm_sub_pd(v, p) : p;
            // A nearly closed gate raised to a high power leaves products far below any audible level
            // (1e-8 to the fifth is 1e-40); they are written as 0 rather than as float denormals.
            __m128d const tiny = _mm_cmplt_pd(_mm_andnot_pd(sign, y), output_floor_lanes);
            __m128 const f = _mm_cvtpd_ps(_mm_andnot_pd(tiny, y));
            _mm_store_ss(out[0] + i, f);
            _mm_store_ss(out[1] + i, _mm_shuffle_ps(f, f, 1));
        }
    };
    if (one_envelope)
        gate_pass.template operator()<true>();
    else
        gate_pass.template operator()<false>();
    _mm_storel_pd(&gate_.l, gate);
    _mm_storeh_pd(&gate_.r, gate);
    _mm_storel_pd(&gate_smoothed_.l, smoothed);
    _mm_storeh_pd(&gate_smoothed_.r, smoothed);
}

void transient_gate_fx::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    for (unsigned done = 0; done < samples;) {
        unsigned const n = std::min(samples - done, chunk);
        float const* in[2] = {ins[0] + done, ins[1] + done};
        float* out[2] = {outs[0] + done, outs[1] + done};
        run(in, out, n);
        done += n;
    }
}

} // namespace qelm
