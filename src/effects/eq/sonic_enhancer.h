#pragma once

// ":Exciter Sonic Enhancer": a phase-and-level enhancer. Each channel is driven and split at 700 Hz into
// a low-passed, an all-passed and a high-passed part; the high part is weighted by a level factor that
// falls as the input gets louder, the low part by a fixed contour amount; the sum is freed of DC,
// smoothed by a gentle low-pass near the top of the band, brought back by the inverse of the drive and
// given a faint noise floor from a random stream of its own.

#include "dsp/random_source.h"
#include "effects/eq/cookbook_biquad.h"
#include "effects/effect_class.h"
#include "effects/effect_tail.h"
#include "effects/effect_delivery.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

#include <cmath>

namespace qelm::morvath {

class bbe {
public:
    // Control values, written by the effect host before every block.
    double input_gain = 1.0;        // 2^(drive / 6)
    double output_gain = 1.0;       // 2^(-drive / 6)
    double low_contour = 0.0;       // weight of the low-passed part
    double process_amount = 0.0;    // weight of the high-passed part
    double level_sensitivity = 2.0; // how fast the high part's weight falls with level
    // The drive's exponent per dB: 6 dB per doubling, not 10^(dB / 20).
    double drive_exponent = 1.0 / 6.0;

    // Control values back to their reset values, the sections designed for the context's rate, the
    // filter memories and level states cleared and the noise's stream started again.
    void reset(plugin_context& context) noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // The 700 Hz sections' design frequency: held below half the rate.
    double split_frequency() const noexcept { return split_hz_; }

    // The 700 Hz sections (one set of poles), then the DC tracker, whose state falls by 1 - 14.4 / fs a
    // sample once they have rung out, then the final one-pole. The noise floor is no tail: it is there
    // on silence too.
    double tail_seconds() const noexcept;

    // The noise floor's amplitude: 2^-16.
    static constexpr double noise_amplitude = 1.52587890625e-05;

private:
    struct channel_state {
        cookbook::memory allpass, lowpass, highpass;
        double level = 0.0;     // the high part's weight factor L
        double dc = 0.0;        // the DC tracker T
        double smoothing = 0.0; // the final one-pole's state
    };

    double run(channel_state& s, double x, double noise) const noexcept;

    double sample_rate_ = 44100.0;
    double split_hz_ = 700.0;
    double rho_ = 0.0; // 14.4 / fs: the level factor's and the DC tracker's coefficient
    cookbook::coefficients allpass_, lowpass_, highpass_;
    channel_state state_[2];
    mt19937 random_; // the noise floor's draws
};

} // namespace qelm::morvath

namespace qelm {

template <>
struct effect_class<20> {
    using type = morvath::bbe;
};

template <>
struct effect_delivery<20> {
    // Every value every block, without comparison.
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        double const drive = read_parameter<p::bbe_drive>(params, channel);
        fx.input_gain = std::exp2(drive * fx.drive_exponent);
        fx.output_gain = std::exp2(-drive * fx.drive_exponent);
        fx.low_contour = static_cast<double>(read_parameter<p::bbe_low_contour>(params, channel)) * 0.05;
        fx.process_amount = static_cast<double>(read_parameter<p::bbe_process>(params, channel)) * 0.05;
        fx.level_sensitivity = static_cast<double>(read_parameter<p::bbe_cv>(params, channel)) * 0.05;
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
