#include "effects/modulation/ze_little_chorus.h"

#include <algorithm>
#include <xmmintrin.h>
#include <emmintrin.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace qelm::ferrowisp {

namespace {

constexpr double echo_coefficient = 0.7;
constexpr double idle_level = 1e-4;
constexpr double hold_decay = 0.99;
constexpr int control_samples = 8;
// What the sections' largest poles may let their states grow by over a glide that leaves them unstable.
constexpr double largest_glide_growth = std::numbers::sqrt2;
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

using pair = lanes<double, 2>;

// cos w by its Taylor series up to w^8.
pair taylor_cos(pair w) noexcept
{
    pair const w2 = w * w;
    return 1.0 - w2 / 2.0 * (1.0 - w2 / 12.0 * (1.0 - w2 / 30.0 * (1.0 - w2 / 56.0)));
}

pair smoothstep(pair phase) noexcept
{
    pair const t = phase <= 1.0 ? phase : 2.0 - phase;
    return t * t * (3.0 - 2.0 * t);
}

// peak >= held ? peak : held * hold_decay, without a branch that noise would mispredict.
double held_after(double peak, double held) noexcept
{
    __m128d const p = _mm_set_sd(peak);
    __m128d const rising = _mm_cmpge_sd(p, _mm_set_sd(held));
    __m128d const decayed = _mm_set_sd(held * hold_decay);
    return _mm_cvtsd_f64(_mm_or_pd(_mm_and_pd(rising, p), _mm_andnot_pd(rising, decayed)));
}

// The larger magnitude of the roots of z^2 + a1 z + r2, for 0 <= r2 < 1; 0 for a complex pair, which
// lies at sqrt r2, inside.
double largest_pole(double a1, double r2) noexcept
{
    double const d = a1 * a1 - 4.0 * r2;
    return d > 0.0 ? (std::abs(a1) + std::sqrt(d)) / 2.0 : 0.0;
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
    sweep_ = {};
    ladder_ = {};
    held_ = 0.0;
    last_out_[0] = last_out_[1] = 0.0;
    lp_ = q_ = out_ = pair{};
    auto const line_length = static_cast<std::size_t>(2.0 * fs_);
    std::size_t const size = 2 * (taps + echoes * line_length);
    if (pool_.size() < size)
        pool_.resize(size);
    std::fill(pool_.begin(), pool_.end(), 0.0f);
    float* next = pool_.data();
    echo_length_ = static_cast<std::uint32_t>(2.0 * fs_);
    echo_write_ = 0;
    echoes_ = {};
    for (int c = 0; c < 2; ++c) {
        channels_[c].tap = next;
        next += taps;
        for (auto& line : echoes_) {
            line.data[c] = next;
            next += echo_length_;
        }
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
    auto& phase = sweep_.phase;
    phase[0][1] = phase[0][0] + 0.5;
    phase[1][0] = phase[1][1] + 0.5;
    phase[2][0] = phase[2][1] + 0.5;
    phase[3][0] = phase[3][1] + 0.5;
    phase[4][1] = phase[4][0] + 0.5;
    phase[5][1] = phase[5][0] + 0.5;
    phase[6][0] = phase[6][1] + 0.5;

    auto const& g = type_gains[choice_of(type, 4)];
    gain_target_ = {g[0], g[1], g[2], g[3]};
    r2_ = r * r;
    hold_bursting_glide();
    dry_ = 1.0 - fb;

    int const kind = choice_of(feedback_type, 5);
    if (echo_length_ != 0) {
        for (int c = 0; c < 2; ++c) {
            for (int l = 0; l < echoes; ++l) {
                auto const delay = static_cast<std::uint32_t>(std::floor(echo_seconds[kind][c][l] * fs_));
                echoes_[l].read[c] =
                    static_cast<std::uint32_t>((4ull * echo_length_ + echo_write_ - delay) % echo_length_);
            }
        }
    }
}

// r^2 takes a new radius at once, while a1 glides on from where the old one put it: over the rest of
// the control step to the old radius's target, then over the next step to the new radius's. A section's
// poles, the roots of z^2 + a1 z + r^2, lie inside the unit circle while |a1| < 1 + r^2, and a glide
// from a wider radius to a narrow one may leave that for up to two control steps. Outside, the larger
// pole, of magnitude p > 1, lets its part of each section's state grow by p on every sample, so the
// glide lets it grow by the product of those p. Where that product stays within sqrt 2 (3 dB) the
// sections come back before anything builds up (the output keeps within 5 dB of its level before the
// change, as it does where the glide is held), and the glide is left exactly as it was. Beyond it the
// twenty sections in a row turned it into a burst that grew with the product, to some 15 times the
// level at a product of 5 and 1000 times at 50, so such a glide is held to |a1| <= 2 r, where the poles
// sit at the radius r as the sweep itself puts them.
void ze_little_scanner_chorus::hold_bursting_glide() noexcept
{
    auto& sw = sweep_;
    double const steps = sw.counter > 0.0 ? sw.counter : 0.0; // glide steps before the next control step
    double const stable = 1.0 + r2_;
    pair next_phase = sw.phase[lfo_count - 1] + increment_[lfo_count - 1];
    next_phase = next_phase >= 2.0 ? next_phase - 2.0 : next_phase;
    pair const next = sweep_coefficient(next_phase);
    for (int c = 0; c < 2; ++c) {
        double const from = sw.a1[c];
        double const step = sw.a1_step[c];
        double const to = from + steps * step;
        // A straight glide stays inside where both its ends do, and the next target lies within 2 r.
        if (std::abs(from) < stable && std::abs(to) < stable)
            continue;
        double growth = 1.0;
        for (double k = 1.0; k <= steps; k += 1.0)
            growth *= std::max(largest_pole(from + k * step, r2_), 1.0);
        double const next_step = (next[c] - to) / control_samples;
        for (int k = 1; k <= control_samples; ++k)
            growth *= std::max(largest_pole(to + k * next_step, r2_), 1.0);
        if (growth <= largest_glide_growth)
            continue;
        double const held = 2.0 * std::abs(r);
        double const held_from = std::clamp(from, -held, held);
        double const held_to = std::clamp(to, -held, held);
        sw.a1[c] = held_from;
        sw.a1_step[c] = steps > 0.0 ? (held_to - held_from) / steps : 0.0;
    }
}

// The sections' a1 for a phase of the sweep LFO.
ze_little_scanner_chorus::pair ze_little_scanner_chorus::sweep_coefficient(pair phase) const noexcept
{
    // std::min (a, b) is b < a ? b : a.
    pair const sweep_hz = f0 + (f1 - f0) * smoothstep(phase);
    pair const highest = broadcast<pair>(highest_sweep_hz_);
    pair const hz = highest < sweep_hz ? highest : sweep_hz;
    return -2.0 * r * taylor_cos(hz * two_pi_t_);
}

void ze_little_scanner_chorus::control() noexcept
{
    auto& sw = sweep_;
    sw.counter = control_samples;
    std::array<pair, lfo_count> shape;
    for (int i = 0; i < lfo_count; ++i) {
        pair p = sw.phase[i] + increment_[i];
        p = p >= 2.0 ? p - 2.0 : p;
        sw.phase[i] = p;
        shape[i] = smoothstep(p);
    }
    double const mix = lfo_mix;
    double const d = depth;
    std::array<pair, 3> const target{2.9 + d * (shape[0] + (shape[3] - shape[0]) * mix),
                                     19.001 - d * (shape[1] + (shape[4] - shape[1]) * mix),
                                     9.501 + d * (shape[2] + (shape[5] - shape[2]) * mix - 0.5)};
    for (int h = 0; h < 3; ++h)
        sw.head_step[h] = (target[h] - sw.head[h]) / control_samples;
    sw.a1_step = (sweep_coefficient(sw.phase[lfo_count - 1]) - sw.a1) / control_samples;
}

void ze_little_scanner_chorus::advance_sweeps() noexcept
{
    advance_moving_sweeps();
    auto& sw = sweep_;
    for (int g = 0; g < 4; ++g)
        sw.gain[g] += (gain_target_[g] - sw.gain[g]) * (1.0 / 16.0);
}

// Everything but the gains, which may have come to rest.
void ze_little_scanner_chorus::advance_moving_sweeps() noexcept
{
    auto& sw = sweep_;
    if (sw.counter <= 0.0)
        control();
    sw.counter -= 1.0;
    sw.a1 += sw.a1_step;
    for (int h = 0; h < 3; ++h)
        sw.head[h] += sw.head_step[h];
}

// Whether the gains' next step gives the gains' own bits: then, as the target stands, so does every
// step after it.
bool ze_little_scanner_chorus::gains_at_rest() const noexcept
{
    auto const& sw = sweep_;
    for (int g = 0; g < 4; ++g) {
        pair const next = sw.gain[g] + (gain_target_[g] - sw.gain[g]) * (1.0 / 16.0);
        if (std::memcmp(&next, &sw.gain[g], sizeof next) != 0)
            return false;
    }
    return true;
}

// Feedback: a band-limited copy of the last output through five echo all-passes, shortest first.
ze_little_scanner_chorus::pair ze_little_scanner_chorus::feedback() noexcept
{
    lp_ += (out_ - lp_) * lp_step_;
    q_ += cf_ * ((out_ - lp_) - q_);
    pair v = q_;
    std::uint32_t const length = echo_length_;
    std::uint32_t const write = echo_write_;
    for (int l = echoes - 1; l >= 0; --l) {
        auto& line = echoes_[l];
        pair const a = echo_coefficient * (v - line.last);
        pair const out = line.last + a;
        line.last = pair{line.data[0][line.read[0]], line.data[1][line.read[1]]};
        auto const written = __builtin_convertvector(v + a, lanes<float, 2>);
        line.data[0][write] = written[0];
        line.data[1][write] = written[1];
        for (auto& read : line.read)
            read = read + 1 == length ? 0 : read + 1;
        v = out;
    }
    echo_write_ = write + 1 == length ? 0 : write + 1;
    return v;
}

ze_little_scanner_chorus::feedback_state ze_little_scanner_chorus::saved_feedback() const noexcept
{
    return {lp_, q_, echoes_, echo_write_};
}

void ze_little_scanner_chorus::restore_feedback(feedback_state const& s) noexcept
{
    lp_ = s.lp;
    q_ = s.q;
    echoes_ = s.lines;
    echo_write_ = s.write;
}

// Whether no echo line reads within a chunk what the same chunk writes: every delay, and what the line
// holds beyond it, spans at least a chunk.
bool ze_little_scanner_chorus::echoes_clear_of_chunk() const noexcept
{
    std::uint32_t const write = echo_write_;
    for (auto const& line : echoes_) {
        for (std::uint32_t const read : line.read) {
            std::uint32_t const delay = write >= read ? write - read : write + echo_length_ - read;
            if (delay < chunk || echo_length_ - delay < chunk)
                return false;
        }
    }
    return true;
}

// The echo lines over a chunk whose band-limited feedback is known, stage by stage: a line reads only
// what earlier chunks wrote, so its frames do not wait on one another and run two at a time, channel
// by channel, with the arithmetic of feedback().
void ze_little_scanner_chorus::echoes_ahead(unsigned n) noexcept
{
    auto& ah = ahead_;
    std::uint32_t const length = echo_length_;
    std::uint32_t const write = echo_write_;
    bool const write_whole = write + n <= length;
    __m128d const k = _mm_set1_pd(echo_coefficient);
    for (int l = echoes - 1; l >= 0; --l) {
        auto& line = echoes_[l];
        for (int c = 0; c < 2; ++c) {
            float* const data = line.data[c];
            std::uint32_t const read = line.read[c];
            // The values the frames read, and the place they write, in one piece even where the line
            // wraps within the chunk.
            float got[chunk], put[chunk];
            float const* src = data + read;
            if (read + n > length) {
                std::uint32_t const first = length - read;
                std::copy_n(data + read, first, got);
                std::copy_n(data, n - first, got + first);
                src = got;
            }
            float* const dst = write_whole ? data + write : put;
            double* const v = ah.v[c].data();
            // Each frame takes the value read on the frame before.
            auto const pass = [&](unsigned i, __m128d e) {
                __m128d const x = _mm_load_pd(v + i);
                __m128d const a = _mm_mul_pd(k, _mm_sub_pd(x, e));
                _mm_store_pd(v + i, _mm_add_pd(e, a));
                _mm_storel_pi(reinterpret_cast<__m64*>(dst + i), _mm_cvtpd_ps(_mm_add_pd(x, a)));
            };
            double const before = line.last[c];
            unsigned i = 0;
            if (n >= 2) {
                pass(0, _mm_set_pd(static_cast<double>(src[0]), before));
                for (i = 2; i + 2 <= n; i += 2)
                    pass(i, _mm_cvtps_pd(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<__m64 const*>(src + i - 1))));
            }
            if (i < n) {
                double const e = i == 0 ? before : static_cast<double>(src[i - 1]);
                double const a = echo_coefficient * (v[i] - e);
                dst[i] = static_cast<float>(v[i] + a);
                v[i] = e + a;
            }
            line.last[c] = src[n - 1];
            line.read[c] = read + n >= length ? read + n - length : read + n;
            if (!write_whole) {
                std::uint32_t const first = length - write;
                std::copy_n(put, first, data + write);
                std::copy_n(put + first, n - first, data);
            }
        }
    }
    echo_write_ = write + n >= length ? write + n - length : write + n;
}

// Whether every tap of the chunk lies below 2^127 in size, so that no difference of two overflows.
bool ze_little_scanner_chorus::taps_bounded() const noexcept
{
    static_assert(sizeof ahead_.tap % sizeof(__m128) == 0);
    auto const* t = reinterpret_cast<float const*>(ahead_.tap.data());
    constexpr std::size_t count = sizeof ahead_.tap / sizeof(float);
    __m128 const magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 const bound = _mm_set1_ps(0x1p127f);
    __m128 ok = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (std::size_t i = 0; i < count; i += 4)
        ok = _mm_and_ps(ok, _mm_cmplt_ps(_mm_and_ps(_mm_loadu_ps(t + i), magnitude), bound));
    return _mm_movemask_ps(ok) == 0xf;
}

// The ladder: each section (r^2 + a1 z^-1 + z^-2) / (1 + a1 z^-1 + r^2 z^-2) feeds the next tap.
void ze_little_scanner_chorus::run_ladder(pair u) noexcept
{
    pair const a1 = sweep_.a1;
    pair const r2 = broadcast<pair>(r2_);
    for (int k = 0; k < sections; ++k) {
        auto& st = ladder_[k];
        pair const b = (st.s2 + u) * r2 + st.s1 * a1;
        pair const y = st.s2 + b;
        st.s2 = st.s1;
        st.s1 = u - b;
        u = y;
        channels_[0].tap[k] = static_cast<float>(u[0]);
        channels_[1].tap[k] = static_cast<float>(u[1]);
    }
}

// The three heads read the taps, `Stride` floats apart (the last one doubled, so a head just below the
// end has a neighbour).
template <int Stride, bool Moves, int Skipped>
[[gnu::always_inline]] inline
ze_little_scanner_chorus::pair ze_little_scanner_chorus::heads(float* tap0, float* tap1, std::array<pair, 3> const& head,
                                                               std::array<pair, 4> const& gain, pair u0,
                                                               pair x) const noexcept
{
    tap0[Stride * sections] = tap0[Stride * (sections - 1)];
    tap1[Stride * sections] = tap1[Stride * (sections - 1)];
    // std::clamp (x, -1, 1) is x < -1 ? -1 : 1 < x ? 1 : x; max (a, b) is a > b ? a : b and min (a, b)
    // a < b ? a : b.
    __m128d const clamped = _mm_min_pd(_mm_set1_pd(1.0), _mm_max_pd(_mm_set1_pd(-1.0), reinterpret_cast<__m128d>(x)));
    pair const xs = 9.0 + 8.0 * reinterpret_cast<pair>(clamped);
    pair y = gain[0] * u0;
    __m128d const last = _mm_set1_pd(static_cast<double>(sections) - 1e-9);
    for (int h = 0; h < 3; ++h) {
        if (Skipped & (1 << h))
            continue;
        // Without self modulation the product is a zero of either sign (the input and the heads are
        // finite where the heads stand still), which leaves the head's bits or turns a negative zero
        // into a positive one, and the line reads tap 0 at either.
        pair const moved = Moves ? head[h] + self_pm * (xs - head[h]) : head[h];
        // Within the line whatever the input was (NaN reads tap 0): std::min (p, last) is last < p ?
        // last : p.
        auto const p = reinterpret_cast<__m128d>(moved);
        __m128d const inside = _mm_and_pd(_mm_cmpgt_pd(p, _mm_setzero_pd()), _mm_min_pd(last, p));
        __m128i const i = _mm_cvttpd_epi32(inside);
        pair const f = reinterpret_cast<pair>(_mm_sub_pd(inside, _mm_cvtepi32_pd(i)));
        int const i0 = _mm_cvtsi128_si32(i);
        int const i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(i, _MM_SHUFFLE(1, 1, 1, 1)));
        __m128 const at = _mm_unpacklo_ps(_mm_load_ss(tap0 + Stride * i0), _mm_load_ss(tap1 + Stride * i1));
        __m128 const newer =
            _mm_unpacklo_ps(_mm_load_ss(tap0 + Stride * (i0 + 1)), _mm_load_ss(tap1 + Stride * (i1 + 1)));
        pair const slope = reinterpret_cast<pair>(_mm_cvtps_pd(_mm_sub_ps(newer, at)));
        y += gain[h + 1] * (reinterpret_cast<pair>(_mm_cvtps_pd(at)) + f * slope);
    }
    return y;
}

ze_little_scanner_chorus::pair ze_little_scanner_chorus::finish(pair x, pair v) noexcept
{
    pair const u0 = dry_ * x + fb * v;
    run_ladder(u0);
    pair const y = heads<1, true, 0>(channels_[0].tap, channels_[1].tap, sweep_.head, sweep_.gain, u0, x);
    out_ = y;
    return y;
}

void ze_little_scanner_chorus::emit(float* out0, float* out1, unsigned i, pair y) noexcept
{
    double const fade = std::min(1000.0 * held_ - 0.1, 1.0);
    out0[i] = static_cast<float>(y[0] * fade);
    out1[i] = static_cast<float>(y[1] * fade);
    last_out_[0] = y[0];
    last_out_[1] = y[1];
}

void ze_little_scanner_chorus::run_frames(float* out0, float* out1, float const* in0, float const* in1, unsigned from,
                                          unsigned to) noexcept
{
    for (unsigned i = from; i < to; ++i) {
        double const l = in0[i];
        double const r_in = in1[i];
        out0[i] = static_cast<float>(l);
        out1[i] = static_cast<float>(r_in);
        double const peak = std::max({std::abs(l), std::abs(r_in), std::abs(last_out_[0]), std::abs(last_out_[1])});
        held_ = held_after(peak, held_);
        if (held_ > idle_level) {
            advance_sweeps();
            pair const v = feedback();
            emit(out0, out1, i, finish(pair{l, r_in}, v));
        } else {
            held_ = 0.0;
            last_out_[0] = last_out_[1] = 0.0;
        }
    }
}

// Step t runs section k0 + j on frame t - j; every section's input is its neighbour's output of the
// step before, so the sections of a step are independent. `wave` holds the group's inputs and takes
// its outputs, frame by frame.
void ze_little_scanner_chorus::run_group(int k0, pair* wave, unsigned n) noexcept
{
    // Four sections as named values, so that their states stay in registers through the chunk.
    static_assert(wavefront_group == 4);
    auto& ah = ahead_;
    pair const r2 = broadcast<pair>(r2_);
    auto& l0 = ladder_[k0];
    auto& l1 = ladder_[k0 + 1];
    auto& l2 = ladder_[k0 + 2];
    auto& l3 = ladder_[k0 + 3];
    pair a0 = l0.s1, b0 = l0.s2, a1 = l1.s1, b1 = l1.s2, a2 = l2.s1, b2 = l2.s2, a3 = l3.s1, b3 = l3.s2;
    pair y0{}, y1{}, y2{}, y3{};
    // Section k0 + j on frame i with input u and states s1, s2, giving y.
    auto section = [&](int j, unsigned i, pair u, pair& s1, pair& s2, pair& y) {
        pair const b = (s2 + u) * r2 + s1 * ah.a1[i];
        y = s2 + b;
        s2 = s1;
        s1 = u - b;
        // Both channels' taps in one store.
        _mm_storel_pi(reinterpret_cast<__m64*>(ah.tap[i][k0 + j].data()), _mm_cvtpd_ps(reinterpret_cast<__m128d>(y)));
    };
    // Later sections first, so that each still finds its neighbour's output of the step before.
    auto partial = [&](unsigned t) {
        if (t >= 3 && t - 3 < n)
            section(3, t - 3, y2, a3, b3, y3);
        if (t >= 2 && t - 2 < n)
            section(2, t - 2, y1, a2, b2, y2);
        if (t >= 1 && t - 1 < n)
            section(1, t - 1, y0, a1, b1, y1);
        if (t < n)
            section(0, t, wave[t], a0, b0, y0);
        if (t >= 3 && t - 3 < n)
            wave[t - 3] = y3;
    };
    unsigned const full_to = std::max(n, 3u);
    for (unsigned t = 0; t < 3; ++t)
        partial(t);
    for (unsigned t = 3; t < full_to; ++t) {
        section(3, t - 3, y2, a3, b3, y3);
        section(2, t - 2, y1, a2, b2, y2);
        section(1, t - 1, y0, a1, b1, y1);
        section(0, t, wave[t], a0, b0, y0);
        wave[t - 3] = y3;
    }
    for (unsigned t = full_to; t < n + 3; ++t)
        partial(t);
    l0 = {a0, b0};
    l1 = {a1, b1};
    l2 = {a2, b2};
    l3 = {a3, b3};
}

// Without feedback the ladder's input is the dry input alone, so the twenty sections can run as a
// wavefront over a chunk, every section on another frame, instead of one long chain per frame. The
// feedback still runs on every frame, after the outputs, and where its zero product would have
// changed the input's bits (a negative zero, a non-finite echo) the chunk falls back to the
// frame-by-frame order from that frame on. Returns false, having done nothing, when some frame of the chunk might rest.
bool ze_little_scanner_chorus::run_ahead(float* out0, float* out1, float const* in0, float const* in1,
                                         unsigned n) noexcept
{
    // A frame this loud keeps the held peak above the rest level, whatever it held before.
    constexpr float loud = static_cast<float>(2.0 * idle_level);
    constexpr float largest = std::numeric_limits<float>::max();
    bool every = true;
    for (unsigned i = 0; i < n; ++i) {
        float const a = std::abs(in0[i]);
        float const b = std::abs(in1[i]);
        every &= a <= largest && b <= largest && (a > loud || b > loud);
    }
    if (!every)
        return false;

    auto& ah = ahead_;
    sweep_state const sweeps = sweep_;
    ladder_states const ladder = ladder_;
    // Once the gains rest, one frame's copy serves the chunk.
    bool const resting = gains_at_rest();
    unsigned const gain_stride = resting ? 0 : 1;
    if (resting) {
        ah.gain[0] = sweep_.gain;
        for (unsigned i = 0; i < n; ++i) {
            advance_moving_sweeps();
            ah.a1[i] = sweep_.a1;
            ah.head[i] = sweep_.head;
            ah.x[i] = pair{in0[i], in1[i]};
            ah.u0[i] = dry_ * ah.x[i];
        }
    } else {
        for (unsigned i = 0; i < n; ++i) {
            advance_sweeps();
            ah.a1[i] = sweep_.a1;
            ah.head[i] = sweep_.head;
            ah.gain[i] = sweep_.gain;
            ah.x[i] = pair{in0[i], in1[i]};
            ah.u0[i] = dry_ * ah.x[i];
        }
    }

    // The sections run a few at a time, each group as a wavefront over the chunk with its states in
    // registers, passing its last section's outputs on to the next group in place of its inputs.
    std::array<pair, chunk> wave;
    std::copy_n(ah.u0.begin(), n, wave.begin());
    static_assert(sections % wavefront_group == 0);
    for (int k = 0; k < sections; k += wavefront_group)
        run_group(k, wave.data(), n);

    // The input as the ladder took it is the same on every frame whatever the feedback brings, so
    // long as its zero product keeps the bits: the outputs do not wait for the feedback's chain,
    // which then runs over the whole chunk and only decides whether the chunk may stay on this path.
    bool const still = self_pm == 0.0;
    auto const heads_at = [&]<bool Moves, int Skipped>(unsigned i) {
        pair const y = heads<2, Moves, Skipped>(&ah.tap[i][0][0], &ah.tap[i][0][1], ah.head[i],
                                                ah.gain[i * gain_stride], ah.u0[i], ah.x[i]);
        if constexpr (Skipped != 0) {
            // A head of zero gain adds a zero of either sign, which changes nothing but a zero sum.
            if (y[0] == 0.0 || y[1] == 0.0)
                return heads<2, Moves, 0>(&ah.tap[i][0][0], &ah.tap[i][0][1], ah.head[i], ah.gain[i * gain_stride],
                                          ah.u0[i], ah.x[i]);
        }
        return y;
    };
    // Heads of zero gain left out: their product is a zero so long as the taps they would read, and
    // the difference of two, are finite.
    int skipped = 0;
    if (resting && still && taps_bounded()) {
        auto const& g = sweep_.gain;
        bool const off1 = g[1][0] == 0.0 && g[1][1] == 0.0;
        bool const off2 = g[2][0] == 0.0 && g[2][1] == 0.0;
        skipped = off2 ? (off1 ? 3 : 2) : 0;
    }
    feedback_state const before = saved_feedback();
    pair const out_before = out_;
    if (echoes_clear_of_chunk()) {
        // The band limit's recursion beside the heads, which keep the units busy while it waits.
        pair lp = lp_, q = q_;
        pair in = out_;
        for (unsigned i = 0; i < n; ++i) {
            pair const y = skipped == 3   ? heads_at.template operator()<false, 3>(i)
                           : skipped == 2 ? heads_at.template operator()<false, 2>(i)
                           : still        ? heads_at.template operator()<false, 0>(i)
                                          : heads_at.template operator()<true, 0>(i);
            ah.y[i] = y;
            lp += (in - lp) * lp_step_;
            q += cf_ * ((in - lp) - q);
            ah.v[0][i] = q[0];
            ah.v[1][i] = q[1];
            in = y;
        }
        lp_ = lp;
        q_ = q;
        echoes_ahead(n);
    } else {
        for (unsigned i = 0; i < n; ++i)
            ah.y[i] = heads_at.template operator()<true, 0>(i);
        for (unsigned i = 0; i < n; ++i) {
            pair const v = feedback();
            ah.v[0][i] = v[0];
            ah.v[1][i] = v[1];
            out_ = ah.y[i];
        }
        out_ = out_before;
    }

    auto const hold = [this](pair x) {
        double const peak = std::max({std::abs(x[0]), std::abs(x[1]), std::abs(last_out_[0]), std::abs(last_out_[1])});
        held_ = held_after(peak, held_);
    };
    for (unsigned i = 0; i < n; ++i) {
        pair const x = ah.x[i];
        pair const u0 = dry_ * x + fb * pair{ah.v[0][i], ah.v[1][i]};
        if (std::memcmp(&u0, &ah.u0[i], sizeof u0) != 0) {
            // Replay the frames before this one in the plain order from the chunk's start; their
            // outputs stand.
            restore_feedback(before);
            out_ = out_before;
            for (unsigned j = 0; j < i; ++j) {
                hold(ah.x[j]);
                feedback();
                out_ = ah.y[j];
                emit(out0, out1, j, ah.y[j]);
            }
            sweep_ = sweeps;
            ladder_ = ladder;
            for (unsigned j = 0; j < i; ++j) {
                advance_sweeps();
                run_ladder(ah.u0[j]);
            }
            hold(x);
            pair const v = feedback();
            advance_sweeps();
            emit(out0, out1, i, finish(x, v));
            run_frames(out0, out1, in0, in1, i + 1, n);
            return true;
        }
    }
    for (unsigned i = 0; i < n; ++i) {
        hold(ah.x[i]);
        emit(out0, out1, i, ah.y[i]);
    }
    out_ = ah.y[n - 1];
    return true;
}

void ze_little_scanner_chorus::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    float* const out0 = outs[0];
    float* const out1 = outs[1];
    float const* const in0 = ins[0];
    float const* const in1 = ins[1];
    for (unsigned done = 0; done < samples; done += chunk) {
        unsigned const n = std::min(chunk, samples - done);
        if (fb == 0.0 && run_ahead(out0 + done, out1 + done, in0 + done, in1 + done, n))
            continue;
        run_frames(out0 + done, out1 + done, in0 + done, in1 + done, 0, n);
    }
}

} // namespace qelm::ferrowisp
