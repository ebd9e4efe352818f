#pragma once

// What the tests of the delays and the ducking stage share beyond the dynamics kit: a context whose
// rate and transport a test chooses, parameter hand-over as the effect host makes it, and the
// second-order section the delays design from the cookbook.

#include "effects/effect_delivery.h"
#include "support/dynamics_test_kit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace delay_kit {

using namespace dynamics_kit;

class transport_context final : public qelm::plugin_context {
public:
    // A tempo of 0 is a host without one; `valid` is what the host claims of its transport fields.
    explicit transport_context(std::uint32_t rate = 48000, double bpm = 0.0, bool valid = true) : rate_(rate)
    {
        state.bpm = bpm;
        state.all_valid = valid;
    }
    std::uint32_t get_sample_rate() override { return rate_; }
    std::uint32_t get_max_block_samples() override { return 128; }
    qelm::play_state get_play_state() override { return state; }
    void set_delay_compensation(std::uint32_t samples) override { latency = samples; }
    std::uint32_t random_seed() override { return seed; }

    qelm::play_state state;
    std::uint32_t latency = 0; // as the effect last reported it
    std::uint32_t seed = default_random_seed; // what an effect's reset seeds its generators from

private:
    std::uint32_t rate_;
};

// Renders with flush-to-zero and denormals-are-zero on, as the mixer runs every effect.
template <class Effect>
stereo render_flushed(Effect& fx, wave const& l, wave const& r, std::size_t block = 128)
{
    juce::ScopedNoDenormals flushed;
    return render(fx, l, r, block);
}

// A freshly reset effect of type `Type` in a context of the chosen rate and tempo, with the parameters
// of channel 1 set on a bank and handed over as the effect host does.
template <int Type, class Effect>
struct delivery_rig {
    transport_context context;
    parameter_bank bank;
    Effect fx{};

    delivery_rig(std::uint32_t rate, double bpm, bool valid = true) : context(rate, bpm, valid) { fx.reset(context); }
    template <class Family>
    delivery_rig& set(float value)
    {
        bank.set<Family>(value);
        return *this;
    }
    void deliver() { qelm::effect_delivery<Type>::deliver(fx, bank.params(), 0, context); }
    // The effect reset with its generators seeded from `seed`, as a new one would be in a context that
    // gives that seed.
    void reseed(std::uint32_t seed)
    {
        context.seed = seed;
        fx.reset(context);
    }
};

// Uniform noise in [-amplitude, amplitude] from a seeded generator.
inline wave seeded_noise(std::size_t n, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-amplitude, amplitude);
    wave x(n);
    for (auto& v : x)
        v = unit(random);
    return x;
}

inline double mean_square(wave const& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t k = from; k < to; ++k)
        sum += static_cast<double>(x[k]) * x[k];
    return sum / static_cast<double>(to - from);
}

// Power of x[from, to) at `hz` (Goertzel): a sine of amplitude a gives about (a (to - from) / 2)².
inline double power_at(wave const& x, std::size_t from, std::size_t to, double hz, double sr = rate)
{
    double const c = 2.0 * std::cos(2.0 * std::numbers::pi * hz / sr);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t k = from; k < to; ++k) {
        double const s = x[k] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// Direct form I in double precision.
struct biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    std::vector<double> run(std::vector<double> const& x) const
    {
        std::vector<double> y(x.size());
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (std::size_t k = 0; k < x.size(); ++k) {
            y[k] = b0 * x[k] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x[k];
            y2 = y1;
            y1 = y[k];
        }
        return y;
    }
};

inline std::vector<double> unit_impulse(std::size_t n)
{
    std::vector<double> x(n, 0.0);
    x[0] = 1.0;
    return x;
}

// Root mean square of x[from, to).
inline double rms(wave const& x, std::size_t from, std::size_t to)
{
    return std::sqrt(mean_square(x, from, to));
}

inline wave impulse_at(std::size_t at, std::size_t n, float height = 1.0f)
{
    wave x(n, 0.0f);
    x[at] = height;
    return x;
}

// Seconds for the late tail's energy to fall 60 dB, fitted from `top` to `bottom` dB (by default -5 to
// -35) of the backward-integrated energy of `x` from `from` on.
inline double t60(wave const& x, std::size_t from, double sr, double top = -5.0, double bottom = -35.0)
{
    std::vector<double> curve(x.size() - from);
    double sum = 0.0;
    for (std::size_t k = x.size(); k-- > from;) {
        sum += static_cast<double>(x[k]) * x[k];
        curve[k - from] = sum;
    }
    double const total = curve[0];
    std::size_t a = 0, b = 0;
    for (std::size_t k = 0; k < curve.size(); ++k) {
        double const level = 10.0 * std::log10(curve[k] / total);
        if (a == 0 && level <= top)
            a = k;
        if (level <= bottom) {
            b = k;
            break;
        }
    }
    return static_cast<double>(b - a) / sr * 60.0 / (top - bottom);
}

} // namespace delay_kit
