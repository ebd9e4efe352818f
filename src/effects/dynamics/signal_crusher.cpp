#include "effects/dynamics/signal_crusher.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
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

void signal_crusher::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    juce::ScopedNoDenormals no_denormals;

    bool const resolution = bits < 24.0;

    // Each stage runs over a chunk before the next one: the channels never meet, and the dither draws
    // keep their order (left, then right, sample by sample).
    constexpr unsigned chunk = 64;
    float buffer[2][chunk];
    float* const x[2] = {buffer[0], buffer[1]};
    double present_envelope[2][chunk];

    for (unsigned start = 0; start < samples; start += chunk) {
        unsigned const n = std::min(chunk, samples - start);
        for (int c = 0; c < 2; ++c) {
            float const* in = ins[static_cast<std::size_t>(c)] + start;
            double env = envelope_[c];
            for (unsigned i = 0; i < n; ++i) {
                x[c][i] = in[i];
                double const p = std::abs(in[i]) >= present ? 1.0 : 0.0;
                env = (env - p) * (env < p ? attack_ : release_) + p;
                present_envelope[c][i] = env;
            }
            envelope_[c] = env;
        }

        if (down_kind_ != down_off) {
            if (down_place_ == filter_pre)
                filter_pair(down_filters_, x, n);
            for (int c = 0; c < 2; ++c)
                for (unsigned i = 0; i < n; ++i)
                    x[c][i] = static_cast<float>(hold_sample(down_[c], x[c][i]));
            if (down_place_ == filter_post)
                filter_pair(down_filters_, x, n);
        }

        if (up_kind_ != up_off) {
            if (up_place_ == filter_pre)
                filter_pair(up_filters_, x, n);
            for (int c = 0; c < 2; ++c)
                for (unsigned i = 0; i < n; ++i)
                    x[c][i] = static_cast<float>(reconstruct(up_[c], x[c][i]));
            if (up_place_ == filter_post)
                filter_pair(up_filters_, x, n);
        }

        if (resolution) {
            for (unsigned i = 0; i < n; ++i) {
                for (int c = 0; c < 2; ++c) {
                    float const v = std::abs(x[c][i]) < step_ ? 0.0f : x[c][i];
                    double const r = static_cast<double>(dither_source_.next());
                    double const e = blank_ ? present_envelope[c][i] : 1.0;
                    x[c][i] = static_cast<float>(v + e * step_ * dither_fraction_ * (r * rand_scale - 1.0));
                }
            }
        }

        for (int c = 0; c < 2; ++c) {
            float* out = outs[static_cast<std::size_t>(c)] + start;
            double in1 = dc_in_[c];
            double out1 = dc_out_[c];
            for (unsigned i = 0; i < n; ++i) {
                double const y = out1 * dc_pole - in1 + x[c][i];
                in1 = x[c][i];
                out1 = y;
                // Clipped as fmax(-1, fmin(1, y)) would: a NaN compares false and goes to +1, -0 stays.
                double const below_one = y < 1.0 ? y : 1.0;
                out[i] = static_cast<float>(-1.0 < below_one ? below_one : -1.0);
            }
            dc_in_[c] = in1;
            dc_out_[c] = out1;
        }
    }
}

} // namespace qelm::vindrel
