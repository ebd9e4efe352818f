#pragma once

// ":Stereo Stereo Tilt": widens the image by tilting the two channels' spectra in opposite directions
// around one crossover frequency (a one-pole split), with a balance control.

#include "effects/effect_class.h"
#include "effects/effect_delivery.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

namespace qelm::morvath {

class stereo_tilt {
public:
    // Settings as the effect host compares them. Construction leaves 50 in all three, so that the
    // first delivery recomputes whatever the parameters hold.
    float frequency = 50.0f; // 0 .. 100, exponential from 20 Hz to 20 kHz
    float tilt = 50.0f;      // -6 .. 6
    float balance = 50.0f;   // -100 .. 100

    void reset(plugin_context& context) noexcept;
    // Every derived value from the three settings.
    void update_coefficients() noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // The split's one pole, c2 per sample, is the only memory (1 before the first settings: no split).
    double tail_seconds() const noexcept
    {
        if (!(feedback_ < 1.0))
            return 0.0;
        return loop_tail_seconds(3.0 / rate_term_, feedback_);
    }

    // The crossover in whole hertz for a frequency setting.
    static double crossover_hz(float setting) noexcept;

private:
    double rate_term_ = 3.0 * 44100.0; // 3 fs, not 2 fs
    double input_gain_ = 0.0;          // c1 = 2ω / (ω + 3 fs)
    double feedback_ = 1.0;            // c2 = (3 fs - ω) / (3 fs + ω)
    double gain_[2] = {1.0, 1.0};
    double high_offset_[2] = {};
    double low_offset_[2] = {};
    double scale_ = 1.0;
    double lowpass_[2] = {};
};

} // namespace qelm::morvath

namespace qelm {

template <>
struct effect_class<36> {
    using type = morvath::stereo_tilt;
};

template <>
struct effect_delivery<36> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto update = [&fx](float) { fx.update_coefficients(); };
        deliver_compared_raw(fx.frequency, read_parameter<p::stereo_tilt_frequency>(params, channel), update);
        deliver_compared_raw(fx.tilt, read_parameter<p::stereo_tilt_tilt>(params, channel), update);
        deliver_compared_raw(fx.balance, read_parameter<p::stereo_tilt_balance>(params, channel), update);
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
