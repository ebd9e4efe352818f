#include "effects/dynamics/signal_crusher.h"

#include "effects/float_rounding.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <numbers>

namespace qelm::vindrel {

namespace {

// Damping of the eight sections of a 16th-order Butterworth low-pass: 2 sin((2k − 1) π / 32).
constexpr double damping[8] = {0.1960342806591212, 0.5805693545089247, 0.9427934736519953, 1.268786568327291,
                               1.546020906725474,  1.7638425286967099, 1.9138806714644179, 1.9903694533443936};

constexpr double highest_cutoff_hz = 20000.0;
// The cutoff stays below Nyquist: at ratio 1 the design asks for exactly half the rate, where the
// prewarp tan(π fc / fs) has its pole. 0.49 of the rate lies above 20 kHz at 44.1 kHz and up, so only
// rates under 40.8 kHz are limited by it.
constexpr double highest_cutoff_of_rate = 0.49;

// Presence envelope: attack 10^(−200 / fs), release 10^(−20 / (3 fs)), as powers of 2.
constexpr double attack_exponent = -664.3856189774724;
constexpr double release_exponent = -22.146187299249082;
constexpr double present = 0.00001;

// DC blocker pole, about 0.9 Hz at 48 kHz.
constexpr double dc_pole = 0.99988487;

// The dither draws rand()'s 0 to 2^31 − 1; r × 2^−30 − 1 spans [−1, 1).
constexpr double rand_scale = 1.0 / 1073741824.0;

typedef std::int64_t pair_bits __attribute__((vector_size(16)));

lanes<double, 2> abs_pair(lanes<double, 2> v) noexcept
{
    return std::bit_cast<lanes<double, 2>>(std::bit_cast<pair_bits>(v) & 0x7fffffffffffffff);
}

template <class T>
T named(double value, int highest) noexcept
{
    int const v = value > 0.0 ? static_cast<int>(std::min(value, static_cast<double>(highest))) : 0;
    return static_cast<T>(v);
}

// Both channels' cascades at once, section j taking sample t - j while section 0 takes sample t: each
// section still sees its samples in order with the same arithmetic, but the sixteen sections of one
// step do not wait for each other, where one sample's pass through eight sections is a chain of 40
// dependent operations.
template <class Cascade>
void filter_pair(Cascade (&c)[2], float* const (&x)[2], unsigned n) noexcept
{
    constexpr int sections = static_cast<int>(std::tuple_size_v<Cascade>);
    int const count = static_cast<int>(n);
    for (int t = 0; t < count + sections - 1; ++t) {
        int const first = std::max(0, t - count + 1);
        int const last = std::min(sections - 1, t);
        for (int ch = 0; ch < 2; ++ch) {
            for (int j = first; j <= last; ++j) {
                auto& s = c[ch][static_cast<std::size_t>(j)];
                float& v = x[ch][t - j];
                float const w = v + s.c1 * s.s1 + s.c2 * s.s2;
                v = s.gain * (w + 2.0f * s.s1 + s.s2);
                s.s2 = s.s1;
                s.s1 = w;
            }
        }
    }
}

} // namespace

double signal_crusher::tail_seconds() const noexcept
{
    return loop_tail_seconds(1.0 / sample_rate_, dc_pole);
}

void signal_crusher::reset(plugin_context& context)
{
    sample_rate_ = static_cast<double>(context.get_sample_rate());
    if (!(sample_rate_ > 0.0))
        sample_rate_ = 44100.0;
    down_mode = repeat_samples;
    down_filter = filter_pre;
    up_mode = up_off;
    up_filter = filter_off;
    ratio = 20.0;
    bits = 10.0;
    dither = 100.0;
    blank = 1.0;
    for (int c = 0; c < 2; ++c) {
        down_filters_[c] = {};
        up_filters_[c] = {};
        down_[c] = {};
        up_[c] = {};
        envelope_[c] = dc_in_[c] = dc_out_[c] = 0.0;
    }
    attack_ = std::exp2(attack_exponent / sample_rate_);
    release_ = std::exp2(release_exponent / sample_rate_);
    dither_source_.seed(context.random_seed());
    update_parameters();
}

void signal_crusher::update_parameters() noexcept
{
    down_kind_ = named<int>(down_mode, down_cosine);
    down_place_ = named<int>(down_filter, filter_post);
    up_kind_ = named<int>(up_mode, up_cosine);
    up_place_ = named<int>(up_filter, filter_post);
    blank_ = blank >= 1.0;
    hold_ratio_ = ratio >= 1.0 ? ratio : 1.0;

    step_ = std::exp2(-bits);
    dither_fraction_ = dither * 0.01;

    // Bilinear Butterworth at the rate the reduced signal can carry.
    double const fc = std::min({sample_rate_ * 0.5 / hold_ratio_, highest_cutoff_hz, highest_cutoff_of_rate * sample_rate_});
    double const k = std::tan(std::numbers::pi * fc / sample_rate_);
    for (int s = 0; s < 8; ++s) {
        double const d = damping[s];
        double const norm = 1.0 / (1.0 + k * k + d * k);
        auto const gain = static_cast<float>(k * k * norm);
        auto const c1 = static_cast<float>((2.0 - 2.0 * k * k) * norm);
        auto const c2 = static_cast<float>((d * k - 1.0 - k * k) * norm);
        for (cascade* bank : {&down_filters_[0], &down_filters_[1], &up_filters_[0], &up_filters_[1]}) {
            auto& sec = (*bank)[static_cast<std::size_t>(s)];
            sec.gain = gain;
            sec.c1 = c1;
            sec.c2 = c2;
        }
    }

    if (down_kind_ == down_cosine || up_kind_ == up_cosine)
        for (int k = 0; k < cosine_steps; ++k)
            cosines_[static_cast<std::size_t>(k)] = std::cos(static_cast<double>(k) * std::numbers::pi / hold_ratio_);

    for (int c = 0; c < 2; ++c) {
        down_[c].counter = 0.0;
        up_[c] = {};
    }
}

double signal_crusher::hold_sample(hold_state& side, double x) const noexcept
{
    double const r = hold_ratio_;
    double const before = side.counter;
    side.counter += 1.0;
    if (side.counter > r || before == 0.0) {
        side.previous = side.held;
        side.held = x;
        side.counter = 1.0;
        // Dropping R − 1 of every R samples; the one kept is lifted a little.
        return down_kind_ == drop_samples ? x * (1.0 + 1.0 / r) : x;
    }
    switch (down_kind_) {
    case repeat_samples:
        return side.held;
    case drop_samples:
        return 0.0;
    case down_linear:
        return side.previous + (side.held - side.previous) * side.counter / r;
    case down_cosine: {
        double const q = std::cos(side.counter * std::numbers::pi / r);
        return (0.5 - 0.5 * q) * side.held + (0.5 + 0.5 * q) * side.previous;
    }
    default:
        return x;
    }
}

double signal_crusher::reconstruct(hold_state& side, double x) const noexcept
{
    double const r = hold_ratio_;
    double const before = side.counter;
    side.counter += 1.0;
    if (side.counter > r || before == 0.0) {
        side.previous = side.held;
        side.held = x;
        side.counter = 1.0;
        return x;
    }
    if (up_kind_ == up_cosine) {
        double const q = std::cos(side.counter * std::numbers::pi / r);
        return (0.5 - 0.5 * q) * side.held + (0.5 + 0.5 * q) * side.previous;
    }
    return side.previous + (side.held - side.previous) * side.counter / r;
}

namespace {

// One step of the down stage (Up false) or the up stage in one mode for both sides at once, on state
// kept in locals: both sides' counters move together (cleared together, stepped once per frame each),
// so one decision per frame serves both, and each side's arithmetic is the one hold_sample or
// reconstruct gives it.
template <int Mode, bool Up, class Table>
struct stage_lanes {
    using pair = lanes<double, 2>;

    double ratio;
    Table const& cosines;
    double counter;
    pair previous;
    pair held;

    stage_lanes(double r, Table const& table, signal_crusher::hold_state const (&sides)[2]) noexcept
        : ratio(r), cosines(table), counter(sides[0].counter), previous{sides[0].previous, sides[1].previous},
          held{sides[0].held, sides[1].held}
    {
    }

    void store(signal_crusher::hold_state (&sides)[2]) const noexcept
    {
        for (int c = 0; c < 2; ++c)
            sides[c] = {counter, previous[c], held[c]};
    }

    // cos(counter π / R); between captures the counter holds a whole number from 2 to R.
    double cosine() const noexcept
    {
        if (counter < static_cast<double>(cosines.size()))
            return cosines[static_cast<std::size_t>(counter)];
        return std::cos(counter * std::numbers::pi / ratio);
    }

    pair step(pair v) noexcept
    {
        double const r = ratio;
        double const before = counter;
        counter += 1.0;
        if (counter > r || before == 0.0) {
            previous = held;
            held = v;
            counter = 1.0;
            // Dropping R − 1 of every R samples; the one kept is lifted a little.
            return !Up && Mode == signal_crusher::drop_samples ? v * (1.0 + 1.0 / r) : v;
        }
        constexpr bool cosine_mode = Up ? Mode == signal_crusher::up_cosine : Mode == signal_crusher::down_cosine;
        constexpr bool linear_mode = Up ? Mode == signal_crusher::up_linear : Mode == signal_crusher::down_linear;
        if constexpr (!Up && Mode == signal_crusher::repeat_samples) {
            return held;
        } else if constexpr (!Up && Mode == signal_crusher::drop_samples) {
            return pair{};
        } else if constexpr (linear_mode) {
            return previous + (held - previous) * counter / r;
        } else {
            static_assert(cosine_mode);
            double const q = cosine();
            return (0.5 - 0.5 * q) * held + (0.5 + 0.5 * q) * previous;
        }
    }
};

} // namespace

template <int Mode, bool Up>
void signal_crusher::stage_pair(hold_state (&sides)[2], float* const (&x)[2], unsigned n) const noexcept
{
    stage_lanes<Mode, Up, decltype(cosines_)> stage(hold_ratio_, cosines_, sides);
    for (unsigned i = 0; i < n; ++i) {
        pair const y = stage.step(pair{x[0][i], x[1][i]});
        x[0][i] = static_cast<float>(y[0]);
        x[1][i] = static_cast<float>(y[1]);
    }
    stage.store(sides);
}

// The presence envelopes, the resolution stage and the DC blocker with its clip, frame by frame, both
// sides as lanes: the envelopes read only the input, so their recursion and the blocker's overlap, and
// so does the down stage's counter where the down stage runs here too.
template <int Hold, bool Dither, bool Blank>
void signal_crusher::finish(float const* const (&x)[2], float const* const (&in)[2], float* const (&out)[2],
                            std::int32_t const* draws, unsigned n) noexcept
{
    pair const attack = broadcast<pair>(attack_);
    pair const release = broadcast<pair>(release_);
    pair const step = broadcast<pair>(step_);
    pair const fraction = broadcast<pair>(dither_fraction_);
    __m128d const one = _mm_set1_pd(1.0);
    __m128d const minus_one = _mm_set1_pd(-1.0);
    pair env{envelope_[0], envelope_[1]};
    pair in1{dc_in_[0], dc_in_[1]};
    pair out1{dc_out_[0], dc_out_[1]};
    stage_lanes<Hold, false, decltype(cosines_)> hold(hold_ratio_, cosines_, down_);
    for (unsigned i = 0; i < n; ++i) {
        // The input is read before the output is written: the two may be one buffer.
        pair const magnitude{std::abs(in[0][i]), std::abs(in[1][i])};
        pair const p = magnitude >= present ? pair{1.0, 1.0} : pair{};
        env = (env - p) * (env < p ? attack : release) + p;

        pair v{x[0][i], x[1][i]};
        if constexpr (Hold >= 0)
            v = rounded_to_float(hold.step(v));
        if constexpr (Dither) {
            pair const kept = std::bit_cast<pair>(std::bit_cast<pair_bits>(v) & ~(pair_bits)(abs_pair(v) < step));
            pair const r{static_cast<double>(draws[2 * i]), static_cast<double>(draws[2 * i + 1])};
            // Without blanking the envelope's place holds 1, whose product changes nothing.
            pair const scaled = Blank ? env * step : step;
            v = rounded_to_float(kept + scaled * fraction * (r * rand_scale - 1.0));
        }

        pair const y = out1 * dc_pole - in1 + v;
        in1 = v;
        out1 = y;
        // Clipped as fmax(-1, fmin(1, y)) would: a NaN compares false and goes to +1, -0 stays. minpd
        // gives its second operand unless the first is the smaller, maxpd unless it is the larger.
        __m128 const clipped = _mm_cvtpd_ps(_mm_max_pd(_mm_min_pd(y, one), minus_one));
        _mm_store_ss(out[0] + i, clipped);
        _mm_store_ss(out[1] + i, _mm_shuffle_ps(clipped, clipped, 1));
    }
    if constexpr (Hold >= 0)
        hold.store(down_);
    for (int c = 0; c < 2; ++c) {
        envelope_[c] = env[c];
        dc_in_[c] = in1[c];
        dc_out_[c] = out1[c];
    }
}

template <int Hold>
void signal_crusher::finish_after(float const* const (&x)[2], float const* const (&in)[2], float* const (&out)[2],
                                  unsigned n) noexcept
{
    std::int32_t draws[2 * chunk];
    if (!(bits < 24.0)) {
        finish<Hold, false, false>(x, in, out, draws, n);
        return;
    }
    dither_source_.fill(draws, 2 * n);
    if (blank_)
        finish<Hold, true, true>(x, in, out, draws, n);
    else
        finish<Hold, true, false>(x, in, out, draws, n);
}

void signal_crusher::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    juce::ScopedNoDenormals no_denormals;

    // The pair loops step one counter for both sides; they have always moved together, but should they
    // ever differ each side goes its own way.
    bool const down_together = down_[0].counter == down_[1].counter;
    bool const up_together = up_[0].counter == up_[1].counter;
    // Where nothing runs between the down stage and the closing stages, it runs in their loop.
    bool const hold_last = down_kind_ != down_off && down_place_ != filter_post && up_kind_ == up_off && down_together;

    // Each stage runs over a chunk before the next one, but for the envelopes, which read only the input
    // and run with the closing stages. The dither draws keep their order (left, then right, sample by
    // sample).
    float buffer[2][chunk];
    float* const x[2] = {buffer[0], buffer[1]};
    float const* const staged[2] = {buffer[0], buffer[1]};
    // Only a filter or a stage run on its own writes between the input and the closing stages.
    bool const direct = (down_kind_ == down_off || (hold_last && down_place_ != filter_pre)) && up_kind_ == up_off;

    for (unsigned start = 0; start < samples; start += chunk) {
        unsigned const n = std::min(chunk, samples - start);
        float const* in[2] = {ins[0] + start, ins[1] + start};
        float* out[2] = {outs[0] + start, outs[1] + start};
        if (direct) {
            switch (down_kind_) {
            case down_off:
                finish_after<-1>(in, in, out, n);
                break;
            case repeat_samples:
                finish_after<repeat_samples>(in, in, out, n);
                break;
            case drop_samples:
                finish_after<drop_samples>(in, in, out, n);
                break;
            case down_linear:
                finish_after<down_linear>(in, in, out, n);
                break;
            default:
                finish_after<down_cosine>(in, in, out, n);
                break;
            }
            continue;
        }
        std::copy_n(in[0], n, x[0]);
        std::copy_n(in[1], n, x[1]);

        if (down_kind_ != down_off) {
            if (down_place_ == filter_pre)
                filter_pair(down_filters_, x, n);
            if (hold_last) {
                switch (down_kind_) {
                case repeat_samples:
                    finish_after<repeat_samples>(staged, in, out, n);
                    break;
                case drop_samples:
                    finish_after<drop_samples>(staged, in, out, n);
                    break;
                case down_linear:
                    finish_after<down_linear>(staged, in, out, n);
                    break;
                default:
                    finish_after<down_cosine>(staged, in, out, n);
                    break;
                }
                continue;
            }
            if (!down_together) {
                for (int c = 0; c < 2; ++c)
                    for (unsigned i = 0; i < n; ++i)
                        x[c][i] = static_cast<float>(hold_sample(down_[c], x[c][i]));
            } else {
                switch (down_kind_) {
                case repeat_samples:
                    stage_pair<repeat_samples, false>(down_, x, n);
                    break;
                case drop_samples:
                    stage_pair<drop_samples, false>(down_, x, n);
                    break;
                case down_linear:
                    stage_pair<down_linear, false>(down_, x, n);
                    break;
                default:
                    stage_pair<down_cosine, false>(down_, x, n);
                    break;
                }
            }
            if (down_place_ == filter_post)
                filter_pair(down_filters_, x, n);
        }

        if (up_kind_ != up_off) {
            if (up_place_ == filter_pre)
                filter_pair(up_filters_, x, n);
            if (!up_together) {
                for (int c = 0; c < 2; ++c)
                    for (unsigned i = 0; i < n; ++i)
                        x[c][i] = static_cast<float>(reconstruct(up_[c], x[c][i]));
            } else if (up_kind_ == up_cosine) {
                stage_pair<up_cosine, true>(up_, x, n);
            } else {
                stage_pair<up_linear, true>(up_, x, n);
            }
            if (up_place_ == filter_post)
                filter_pair(up_filters_, x, n);
        }

        finish_after<-1>(staged, in, out, n);
    }
}

} // namespace qelm::vindrel
