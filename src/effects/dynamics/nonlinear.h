#pragma once

// ":Distortion Nonlinear": a sine saturator fed a little low-passed noise, a three-tap filter, a 300 Hz
// shelf lift and a 30 Hz high-pass, whose gain and coefficients wobble randomly with the signal level.

#include "dsp/random_source.h"
#include "effects/effect_class.h"
#include "effects/effect_delivery.h"
#include "effects/effect_tail.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <cstdint>

namespace qelm::morvath {

class nonlinear {
public:
    // The three-tap filter and the shaped-sample history delay the signal by this much.
    static constexpr std::uint32_t latency_samples = 2;

    // Settings, as the effect host compares them.
    double saturation = 30.0;  // percent
    double fluctuation = 50.0; // percent
    double noise_floor = 16.0; // bits below full scale

    void reset(plugin_context& context);
    // θ, 1 / sin θ, the fluctuation depth and the noise amplitude from the settings.
    void recompute() noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // The shelf's 300 Hz pole and the high-pass's 30 Hz pole in series, at rest: silence stills the
    // wobble within a block, and the noise only rides on a signal.
    double tail_seconds() const noexcept;

private:
    struct pair {
        double l = 0.0;
        double r = 0.0;
    };

    double sample_rate_ = 44100.0;

    // One-pole pairs: coefficient b and its complement 1 - b.
    double b30_ = 0.0, one_minus_b30_ = 1.0;
    double b300_ = 0.0, one_minus_b300_ = 1.0;
    double b2000_ = 0.0, one_minus_b2000_ = 1.0;

    double theta_ = 0.0;
    double inverse_sin_theta_ = 1.0;
    double depth_ = 0.0;           // fluctuation / 300
    double noise_amplitude_ = 0.0; // 2^-noise_floor

    pair w1_, w2_;    // previous two shaped samples
    pair highpass_;   // 30 Hz state
    pair shelf_;      // 300 Hz state
    pair noise_;      // 2 kHz noise state
    pair last_input_; // last sample of the previous call
    double m1_ = 0.0; // modulation targets reached at the end of the last block
    double m2_ = 0.0;
    mt19937 random_; // the wobble's targets and the noise, seeded at every reset

    void recompute_poles() noexcept;
};

} // namespace qelm::morvath

namespace qelm {

template <>
struct effect_class<7> {
    using type = morvath::nonlinear;
};

template <>
struct effect_delivery<7> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        auto compare = [&fx](double& kept, float value) {
            deliver_compared(kept, static_cast<double>(value), [&fx] { fx.recompute(); });
        };
        compare(fx.saturation, read_parameter<parameters::nonlinear_saturation>(params, channel));
        compare(fx.fluctuation, read_parameter<parameters::nonlinear_fluctuation>(params, channel));
        compare(fx.noise_floor, read_parameter<parameters::nonlinear_noise_floor>(params, channel));
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
