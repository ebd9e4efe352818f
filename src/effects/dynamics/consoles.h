#pragma once

// ":Compand/Expand Zw Consoles": turns a channel into a console-style summing bus. Every source passes
// a channel stage on its way into the bus (the mixer calls them while summing); the effect's own
// process runs the buss stage on the sum, so one source comes out nearly unchanged while several
// sources colour each other. Four console generations, each a matched pair of stages.

#include "effects/effect_class.h"
#include "effects/effect_delivery.h"
#include "effects/stereo_summing_processor.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <array>
#include <cstdint>
#include <variant>

namespace qelm::tessomar {

// The gain glide of the Console4 and Console5 stages: a one-pole whose weight (the inertia) doubles
// on every new target and then decays towards 350 samples.
struct inertia_glide {
    double gain = -90.0; // negative: jump to the target on the next call
    double last_target = -90.0;
    double inertia = 350.0;

    void begin(double target) noexcept;
    double step(double target) noexcept;
};

// The Console7 glide: the inertia doubles while the gain is away from its target, is held to the
// call's length and never falls below 64 samples.
struct console7_glide {
    double gain = -1.0;
    double inertia = 64.0;

    void begin(double target, unsigned samples) noexcept;
    double step(double target) noexcept;
};

// A bilinear second-order low-pass at 20 kHz in direct form I, kept in extended precision; its
// damping D is the inverse of its resonance (Q).
struct console7_lowpass {
    long double a0 = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    std::array<long double, 4> left{};  // x1, x2, y1, y2
    std::array<long double, 4> right{};

    void design(float sample_rate, long double damping) noexcept;
    long double run(std::array<long double, 4>& s, long double x) noexcept;
};

class console4channel final : public summing_stage {
public:
    void reset(float sample_rate) noexcept;
    void set_target_gain(float g) noexcept { target_gain_ = g; }
    void process(float* const* outs, float const* const* ins, unsigned n, bool add) noexcept override;

private:
    inertia_glide glide_;
    float target_gain_ = 0.0f;
    float sample_rate_ = 0.0f;
};

class console4buss {
public:
    void reset(float sample_rate) noexcept;
    void set_target_gain(float g) noexcept { target_gain_ = g; }
    void process(float* const* outs, float const* const* ins, unsigned n) noexcept;

private:
    double last_left_ = 0.0;
    double last_right_ = 0.0;
    inertia_glide glide_;
    float target_gain_ = 0.0f;
    float sample_rate_ = 0.0f;
};

// One side of a Console5 stage: the sample memory, the integrator and its drift correction.
struct console5_side {
    double last = 0.0;
    double integrator = 0.0;
    double correction = 0.0;
};

class console5channel final : public summing_stage {
public:
    void reset(float sample_rate) noexcept;
    void set_target_gain(float g) noexcept { target_gain_ = g; }
    void process(float* const* outs, float const* const* ins, unsigned n, bool add) noexcept override;

private:
    console5_side left_;
    console5_side right_;
    inertia_glide glide_;
    float target_gain_ = 0.0f;
    float sample_rate_ = 0.0f;
};

// How long a Console5 stage and the stage it feeds ring on once silent. Each stage's integrator leaks
// by 220.5 / rate a sample and takes 5e-7 of the drift correction, which in turn takes what the
// integrator hands out: on small signals (state m, I) goes to (m - I, (1 - p)(I + c (m - I))), whose
// larger eigenvalue falls only some 1e-4 a sample at 48 kHz (the walk back by 0.0044 a second only
// hastens it). The channel's mode drives the buss's alike: counted as a double pole. An overload
// that holds the integrator at its clamp (a DC above full scale after the drive) charges the
// correction for as long as it lasts, and draining it takes ln(overload) / 5e-7 samples more: no
// figure from the settings bounds an input's level, so that is left out.
double console5_tail_seconds(double rate) noexcept;

class console5buss {
public:
    void reset(float sample_rate) noexcept;
    void set_target_gain(float g) noexcept { target_gain_ = g; }
    void process(float* const* outs, float const* const* ins, unsigned n) noexcept;

private:
    console5_side left_;
    console5_side right_;
    inertia_glide glide_;
    float target_gain_ = 0.0f;
    float sample_rate_ = 0.0f;
};

class console6channel final : public summing_stage {
public:
    void reset(float sample_rate) noexcept;
    void set_target_gain(float g) noexcept { gain_ = g; } // no glide: the gain is the target
    void process(float* const* outs, float const* const* ins, unsigned n, bool add) noexcept override;

private:
    float gain_ = 0.0f;
};

class console6buss {
public:
    void reset(float sample_rate) noexcept;
    void set_target_gain(float g) noexcept { gain_ = g; }
    void process(float* const* outs, float const* const* ins, unsigned n) noexcept;

private:
    float gain_ = 0.0f;
};

class console7channel final : public summing_stage {
public:
    void reset(float sample_rate) noexcept;
    void set_target_gain(float g) noexcept { target_gain_ = g; }
    void process(float* const* outs, float const* const* ins, unsigned n, bool add) noexcept override;

private:
    console7_glide glide_;
    console7_lowpass lowpass_;
    float target_gain_ = 0.0f;
    float sample_rate_ = 0.0f;
};

class console7buss {
public:
    void reset(float sample_rate) noexcept;
    void set_target_gain(float g) noexcept { target_gain_ = g; }
    void process(float* const* outs, float const* const* ins, unsigned n) noexcept;

private:
    console7_glide glide_;
    console7_lowpass before_; // ahead of the arcsine expansion
    console7_lowpass after_;  // behind it
    float target_gain_ = 0.0f;
    float sample_rate_ = 0.0f;
};

template <std::size_t Channels>
class all_consoles {
public:
    enum generation : std::uint32_t { console4, console5, console6, console7 };
    static constexpr std::size_t channel_count = Channels;
    // The Console7 channel stages run 0.772 below the drive.
    static constexpr double console7_channel_trim = 0.772;

    void reset(plugin_context& context)
    {
        context_ = &context;
        reset_generation();
    }

    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
    {
        float* const o[2] = {outs[0], outs[1]};
        float const* const i[2] = {ins[0], ins[1]};
        std::visit([&](auto& buss) { buss.process(o, i, samples); }, buss_);
    }

    // 0 to 3 select a generation; a change restarts the new one from its reset state, and other
    // values ("future choice") keep the current generation and its state.
    void select_generation(std::int32_t index) noexcept
    {
        if (index < 0 || index > 3 || static_cast<std::uint32_t>(index) == generation_)
            return;
        generation_ = static_cast<std::uint32_t>(index);
        switch (generation_) {
        case console4:
            emplace<console4buss, console4channel>();
            break;
        case console5:
            emplace<console5buss, console5channel>();
            break;
        case console6:
            emplace<console6buss, console6channel>();
            break;
        default:
            emplace<console7buss, console7channel>();
            break;
        }
        if (context_ != nullptr)
            reset_generation();
    }

    // The buss expands by as much as the channels compress.
    void set_drive(float db) noexcept
    {
        float const buss = convert::db_to_inverse_gain(db);
        float channel = convert::db_to_gain(db);
        if (generation_ == console7)
            channel = static_cast<float>(static_cast<double>(channel) * console7_channel_trim);
        std::visit([&](auto& b) { b.set_target_gain(buss); }, buss_);
        std::visit([&](auto& stages) {
            for (auto& s : stages)
                s.set_target_gain(channel);
        }, channels_);
    }

    summing_stage* channel_stage(std::size_t k) noexcept
    {
        return std::visit([&](auto& stages) -> summing_stage* { return &stages[k]; }, channels_);
    }

    std::uint32_t current_generation() const noexcept { return generation_; }

    // Console5 alone keeps a state that outlasts a sample (see console5_tail_seconds); Console7's
    // 20 kHz low-passes ring for a few samples.
    double tail_seconds() const noexcept
    {
        if (generation_ != console5 || context_ == nullptr)
            return 0.0;
        return console5_tail_seconds(static_cast<double>(context_->get_sample_rate()));
    }

private:
    template <class Buss, class Channel>
    void emplace() noexcept
    {
        buss_.template emplace<Buss>();
        channels_.template emplace<std::array<Channel, Channels>>();
    }

    void reset_generation()
    {
        auto const rate = [&] { return static_cast<float>(context_->get_sample_rate()); };
        std::visit([&](auto& b) { b.reset(rate()); }, buss_);
        std::visit([&](auto& stages) {
            for (auto& s : stages)
                s.reset(rate());
        }, channels_);
    }

    std::variant<console4buss, console5buss, console6buss, console7buss> buss_;
    std::variant<std::array<console4channel, Channels>, std::array<console5channel, Channels>,
                 std::array<console6channel, Channels>, std::array<console7channel, Channels>>
        channels_;
    std::uint32_t generation_ = console4;
    plugin_context* context_ = nullptr;
};

extern template class all_consoles<12>;

} // namespace qelm::tessomar

namespace qelm {

template <>
struct effect_class<1> {
    using type = tessomar::all_consoles<12>;
};

template <>
struct effect_delivery<1> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        fx.select_generation(convert::to_index(read_parameter<p::consoles_type>(params, channel)));
        fx.set_drive(read_parameter<p::consoles_drive>(params, channel));
    }

    // Every source of the channel passes through a stage of the generation the buss runs.
    template <class Effect>
    static void fill_console_stages(Effect& fx, console_stage_table& stages) noexcept
    {
        for (std::size_t k = 0; k < Effect::channel_count; ++k)
            stages[k] = fx.channel_stage(k);
    }
};

} // namespace qelm
