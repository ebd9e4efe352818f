#pragma once

// Runs one effect type as its channel slot does: the adapter the slot holds, a parameter table with
// every parameter at its default, the type's delivery before every block and blocks of at most 128
// frames (or whatever block a case asks for). Also the few measurements the distortion tests share:
// sines, amplitude at a frequency, peaks and decibels.

#include "effects/effect_delivery.h"
#include "mixer/fx_slot.h"
#include "parameters/families.h"
#include "parameters/parameter_table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace distortion_rig {

class test_context final : public qelm::plugin_context {
public:
    explicit test_context(std::uint32_t rate = 48000, std::uint32_t max_block = 128)
        : rate_(rate), max_block_(max_block)
    {
    }
    std::uint32_t get_sample_rate() override { return rate_; }
    std::uint32_t get_max_block_samples() override { return max_block_; }
    qelm::play_state get_play_state() override { return state; }
    void set_delay_compensation(std::uint32_t samples) override
    {
        latency = samples;
        ++reports;
    }
    std::uint32_t random_seed() override { return seed; }

    qelm::play_state state{}; // no tempo, no position, stopped unless a test says otherwise
    std::uint32_t latency = 0;
    int reports = 0;
    std::uint32_t seed = default_random_seed; // what an effect's reset seeds its generators from

private:
    std::uint32_t rate_;
    std::uint32_t max_block_;
};

// The framework's atomic values behind a processor's parameter table, every one at its default.
class parameter_set {
public:
    parameter_set()
        : values_(std::make_unique<std::atomic<float>[]>(qelm::parameters::slot_count)),
          params_(std::make_unique<qelm::processor_params>())
    {
        using namespace qelm::parameters;
        for (std::size_t slot = 0; slot < slot_count; ++slot) {
            auto const& d = family_descriptions[family_of_slot(slot)];
            float const value = d.kind == parameter_kind::choice    ? static_cast<float>(d.choice_default)
                                : d.kind == parameter_kind::integer ? static_cast<float>(d.int_default)
                                                                    : d.default_value;
            values_[slot].store(value);
            params_->source(slot) = &values_[slot];
        }
    }

    template <class Family>
    void set(float value, int channel = 0)
    {
        values_[qelm::parameters::slot_of<Family>(channel)].store(value);
    }
    void set_slot(std::size_t slot, float value) { values_[slot].store(value); }

    qelm::processor_params& params() noexcept { return *params_; }

private:
    std::unique_ptr<std::atomic<float>[]> values_;
    std::unique_ptr<qelm::processor_params> params_;
};

struct stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// One channel slot holding effect type `Type`, created and reset as the effect host does.
template <int Type>
class slot_rig {
public:
    using adapter = qelm::effect_adapter<Type>;

    explicit slot_rig(std::uint32_t rate = 48000, int channel = 0, std::uint32_t max_block = 128)
        : context(rate, max_block), effect(std::make_unique<adapter>()), channel_(channel)
    {
        effect->reset(context);
    }

    void deliver() { qelm::effect_delivery<Type>::deliver(*effect, parameters.params(), channel_, context); }
    // The effect reset with its generators seeded from `seed`, as a new one would be in a context that
    // gives that seed.
    void reseed(std::uint32_t seed)
    {
        context.seed = seed;
        effect->reset(context);
    }

    // Delivers, then processes `block` frames, until the input is used up; in place when asked.
    stereo render(std::vector<float> const& left, std::vector<float> const& right, unsigned block = 128,
                  bool in_place = false)
    {
        stereo out{left, right};
        std::array<std::vector<float>, 6> extra;
        for (auto& e : extra)
            e.assign(block, 0.0f);
        std::vector<float> const& in_l = in_place ? out.left : left;
        std::vector<float> const& in_r = in_place ? out.right : right;
        for (std::size_t at = 0; at < left.size(); at += block) {
            auto const n = static_cast<unsigned>(std::min<std::size_t>(block, left.size() - at));
            deliver();
            float* outs[8] = {out.left.data() + at, out.right.data() + at, extra[0].data(), extra[1].data(),
                              extra[2].data(), extra[3].data(), extra[4].data(), extra[5].data()};
            float const* ins[2] = {in_l.data() + at, in_r.data() + at};
            effect->process(qelm::xspan<float*>(outs, 8), qelm::xspan<float const*>(ins, 2), n);
        }
        return out;
    }

    stereo render(std::vector<float> const& both, unsigned block = 128) { return render(both, both, block); }

    parameter_set parameters;
    test_context context;
    std::unique_ptr<adapter> effect;

private:
    int channel_;
};

inline std::vector<float> sine(double hz, double rate, std::size_t n, double amplitude = 1.0)
{
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return s;
}

// Amplitude of the component at `hz` over `count` samples from `start` (a whole number of periods
// leaves no leakage).
inline double amplitude_at(std::vector<float> const& s, std::size_t start, std::size_t count, double hz, double rate)
{
    std::complex<double> sum{};
    double const w = 2.0 * std::numbers::pi * hz / rate;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<double>(s[start + i]) * std::polar(1.0, -w * static_cast<double>(i));
    return (hz == 0.0 ? 1.0 : 2.0) * std::abs(sum) / static_cast<double>(count);
}

inline float peak(std::vector<float> const& s, std::size_t start = 0)
{
    float p = 0.0f;
    for (std::size_t i = start; i < s.size(); ++i)
        p = std::max(p, std::abs(s[i]));
    return p;
}

inline double db(double gain) { return 20.0 * std::log10(gain); }

// Every sample finite and either zero or normal.
inline bool all_clean(std::vector<float> const& s)
{
    return std::all_of(s.begin(), s.end(), [](float x) { return std::isfinite(x) && (x == 0.0f || std::isnormal(x)); });
}

} // namespace distortion_rig
