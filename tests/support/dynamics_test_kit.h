#pragma once

// Signals, a context and measurements shared by the tests of the compressors, the gate and the
// leveller: render a stereo wave through an effect in blocks of a chosen size and read settled
// peaks, gain slopes and the cleanliness of the output.

#include "parameters/parameter_table.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <span>
#include <stdexcept>
#include <vector>

namespace dynamics_kit {

using wave = std::vector<float>;

class test_context final : public qelm::plugin_context {
public:
    explicit test_context(std::uint32_t rate = 48000, std::uint32_t max_block = 128)
        : rate_(rate), max_block_(max_block)
    {
    }
    std::uint32_t get_sample_rate() override { return rate_; }
    std::uint32_t get_max_block_samples() override { return max_block_; }
    qelm::play_state get_play_state() override { return {}; }
    void set_delay_compensation(std::uint32_t samples) override { latency = samples; }
    std::uint32_t random_seed() override { return seed; }

    std::uint32_t latency = 0;
    std::uint32_t seed = default_random_seed; // what an effect's reset seeds its generators from

private:
    std::uint32_t rate_;
    std::uint32_t max_block_;
};

inline constexpr double rate = 48000.0;

inline std::size_t seconds(double s)
{
    return static_cast<std::size_t>(s * rate);
}

// +amplitude for the first half of every period, -amplitude for the second.
inline wave square(double amplitude, double hz, std::size_t n)
{
    wave x(n);
    for (std::size_t k = 0; k < n; ++k) {
        double const phase = std::fmod(static_cast<double>(k) * hz / rate, 1.0);
        x[k] = static_cast<float>(phase < 0.5 ? amplitude : -amplitude);
    }
    return x;
}

inline wave sine(double amplitude, double hz, std::size_t n)
{
    wave x(n);
    for (std::size_t k = 0; k < n; ++k)
        x[k] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(k) / rate));
    return x;
}

// +a, -a, +a, ... plus a constant offset: a tone at half the sample rate over DC. The tone's magnitude
// is the same every sample and a trapezoidal high-pass passes it whole, so a detector keyed from a
// high-passed side chain sees exactly `amplitude`, and an envelope follows its one-pole law in closed
// form.
inline wave alternating(double amplitude, std::size_t n, double offset = 0.0)
{
    wave x(n);
    for (std::size_t k = 0; k < n; ++k)
        x[k] = static_cast<float>(offset + ((k & 1) == 0 ? amplitude : -amplitude));
    return x;
}

// Half-rate tones of the given amplitudes one after another, the sign alternating throughout. Each new
// amplitude enters through one sample at the mean of the two: a plain step leaves a trapezoidal key
// high-pass ringing at its corner with some 0.15 % of the step; the mean sample cuts that some 500 times.
struct level_span {
    double amplitude;
    std::size_t length;
};

inline wave alternating_steps(std::initializer_list<level_span> spans)
{
    wave x;
    double previous = 0.0;
    for (auto const& s : spans) {
        for (std::size_t k = 0; k < s.length; ++k) {
            double const a = k == 0 && !x.empty() ? 0.5 * (previous + s.amplitude) : s.amplitude;
            x.push_back(static_cast<float>((x.size() & 1) == 0 ? a : -a));
        }
        previous = s.amplitude;
    }
    return x;
}

inline wave silence(std::size_t n)
{
    return wave(n, 0.0f);
}

inline wave scaled(wave x, double gain)
{
    for (auto& v : x)
        v = static_cast<float>(v * gain);
    return x;
}

inline wave joined(wave a, wave const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 1000 samples of silence, a full-scale 997 Hz tone, then silence: what a clean-output check runs.
inline wave tone_in_silence(double tone_seconds, double tail_seconds)
{
    return joined(joined(silence(1000), sine(1.0, 997.0, seconds(tone_seconds))), silence(seconds(tail_seconds)));
}

struct stereo {
    wave l;
    wave r;
};

// Runs the effect over the whole wave in calls of `block` frames with the mixer's eight outputs.
template <class Effect>
stereo render(Effect& fx, wave const& l, wave const& r, std::size_t block = 128)
{
    if (l.size() != r.size())
        throw std::invalid_argument("left and right differ in length");
    stereo out{wave(l.size()), wave(r.size())};
    wave spare(block * 16, 0.0f);
    for (std::size_t at = 0; at < l.size(); at += block) {
        auto const n = static_cast<unsigned>(std::min(block, l.size() - at));
        float* outs[8] = {out.l.data() + at, out.r.data() + at, spare.data(), spare.data(),
                          spare.data(), spare.data(), spare.data(), spare.data()};
        float const* ins[2] = {l.data() + at, r.data() + at};
        fx.process(qelm::xspan<float*>(outs, 8), qelm::xspan<float const*>(ins, 2), n);
    }
    return out;
}

template <class Effect>
stereo render(Effect& fx, wave const& mono, std::size_t block = 128)
{
    return render(fx, mono, mono, block);
}

// Largest magnitude in [from, to).
inline double peak(wave const& x, std::size_t from, std::size_t to)
{
    double p = 0.0;
    for (std::size_t k = from; k < std::min(to, x.size()); ++k)
        p = std::max(p, static_cast<double>(std::abs(x[k])));
    return p;
}

// Largest magnitude over the last `n` samples: the settled level of a steady wave.
inline double tail_peak(wave const& x, std::size_t n)
{
    return peak(x, x.size() - n, x.size());
}

// Smallest magnitude over the last `n` samples: the settled level of a steady square wave, whose
// magnitude is constant.
inline double tail_floor(wave const& x, std::size_t n)
{
    double p = HUGE_VAL;
    for (std::size_t k = x.size() - n; k < x.size(); ++k)
        p = std::min(p, static_cast<double>(std::abs(x[k])));
    return p;
}

inline double db(double gain)
{
    return 20.0 * std::log10(gain);
}

// No NaN, no infinity, no subnormal.
inline bool clean(wave const& x)
{
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v) && (v == 0.0f || std::isnormal(v)); });
}

// A setting kept in a table: a slot of the first channel and its plain value.
struct setting {
    std::size_t slot;
    float value;
};

template <class Family>
setting to(float value)
{
    return {qelm::parameters::slot_of<Family>(0), value};
}

// The parameter side of a processor for delivery tests: every parameter at its family's default, read
// through the processor's table as the effect host reads it.
class parameter_bank {
public:
    parameter_bank()
        : values_(new std::atomic<float>[qelm::parameters::slot_count]), params_(new qelm::processor_params)
    {
        using namespace qelm::parameters;
        for (std::size_t slot = 0; slot < slot_count; ++slot) {
            auto const& d = family_descriptions[family_of_slot(slot)];
            float const v = d.kind == parameter_kind::choice    ? static_cast<float>(d.choice_default)
                            : d.kind == parameter_kind::integer ? static_cast<float>(d.int_default)
                                                                : d.default_value;
            values_[slot].store(v);
            params_->source(slot) = &values_[slot];
        }
    }

    template <class Family>
    void set(float value, int channel = 0)
    {
        values_[qelm::parameters::slot_of<Family>(channel)].store(value);
    }
    // The same by slot, for settings kept in a table.
    void set_slot(std::size_t slot, float value) { values_[slot].store(value); }
    // Settings kept in a table, laid over what the bank holds.
    void set_all(std::span<setting const> settings);

    qelm::processor_params& params() { return *params_; }

private:
    std::unique_ptr<std::atomic<float>[]> values_;
    std::unique_ptr<qelm::processor_params> params_;
};

inline void parameter_bank::set_all(std::span<setting const> settings)
{
    for (auto const& s : settings)
        set_slot(s.slot, s.value);
}

} // namespace dynamics_kit
