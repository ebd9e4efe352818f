#pragma once

// ":Exciter Huge Booty": each channel's low end below a chosen frequency is saturated, high-passed at
// the same frequency so that mainly the generated harmonics remain, and added to the unchanged input.

#include "effects/effect_class.h"
#include "effects/eq/cookbook_biquad.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "effects/effect_tail.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

namespace qelm::brandoke {

class huge_booty {
public:
    // Settings, as the effect host compares them.
    double drive = 0.0;      // percent
    double frequency = 100.0; // Hz, the corner of both sections

    // Drive 0 and 100 Hz; memories cleared.
    void reset(plugin_context& context) noexcept;
    void update_coefficients() noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // The low-pass and the high-pass in series, at one corner.
    double tail_seconds() const noexcept
    {
        double const fs = context_ != nullptr ? static_cast<double>(context_->get_sample_rate()) : 0.0;
        return held_tails_[0].biquad(lowpass_.a1, lowpass_.a2, fs) + held_tails_[1].biquad(highpass_.a1, highpass_.a2, fs);
    }

    // The wet path's gain: 0.015 times the fixed mix of 100.
    static constexpr double wet_gain = 0.015 * 100.0;

private:
    struct channel_memory {
        cookbook::memory lowpass;
        cookbook::memory highpass;
    };

    float run(channel_memory& m, float x) const noexcept;

    plugin_context* context_ = nullptr;
    double scale_ = 0.0; // δ = 0.005 drive
    double gain_ = 1.0;  // γ = 1 / (1 - δ)
    cookbook::coefficients lowpass_;
    cookbook::coefficients highpass_;
    channel_memory memory_[2];
    // The host asks every block: each section keeps its bound while it moves a little.
    mutable held_tail held_tails_[2];
};

} // namespace qelm::brandoke

namespace qelm {

template <>
struct effect_class<19> {
    using type = brandoke::huge_booty;
};

template <>
struct effect_delivery<19> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto compare = [&fx](double& kept, float value) {
            deliver_compared(kept, static_cast<double>(value), [&fx] { fx.update_coefficients(); });
        };
        compare(fx.drive, read_parameter<p::huge_booty_drive>(params, channel));
        compare(fx.frequency, convert::note_to_hz(read_parameter<p::huge_booty_frequency>(params, channel)));
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
