#pragma once

// ":Exciter 4x4": each channel split by two one-pole low-passes into a low, a mid and a high band that
// sum back to the input; each band gets a polynomial soft saturation (its drive) and a gain, and the
// three are summed again.

#include "effects/effect_class.h"
#include "effects/effect_tail.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

namespace qelm::brandoke {

class _4x4 {
public:
    enum band_index : int { low, mid, high };

    // Settings, as the effect host compares them: split frequencies in Hz, drives in percent, gains in
    // dB.
    double low_mid_hz = 240.0;
    double mid_high_hz = 2400.0;
    double drive[3] = {};
    double gain_db[3] = {};

    // Settings back to 0 %, 0 dB, 240 Hz and 2400 Hz; filters cleared.
    void reset(plugin_context& context) noexcept;
    // Split coefficients and shaper values from the settings.
    void update() noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // One-pole coefficients f / fs (not 2π f / fs), the upper never below the lower.
    double low_mid_coefficient() const noexcept { return t_low_mid_; }
    double mid_high_coefficient() const noexcept { return t_mid_high_; }
    // The two splits run side by side, so the slower rings longest; with every band clean at one gain
    // the bands add up to the input and nothing rings.
    double tail_seconds() const noexcept;

    // A band value through the band's shaper.
    double shape(band_index band, double b) const noexcept;

private:
    struct shaper {
        double scale = 0.0;  // δ = 0.005 D
        double driven = 0.0; // γ = 0.01 D K / (1 - δ)
        double clean = 1.0;  // λ = (1 - 0.01 D) K
    };
    struct split_state {
        double low_mid = 0.0;
        double mid_high = 0.0;
    };

    float run(split_state& s, float x) const noexcept;

    plugin_context* context_ = nullptr;
    double t_low_mid_ = 0.0;
    double t_mid_high_ = 0.0;
    shaper shapers_[3];
    split_state state_[2];
};

} // namespace qelm::brandoke

namespace qelm {

template <>
struct effect_class<17> {
    using type = brandoke::_4x4;
};

template <>
struct effect_delivery<17> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        using fx_t = brandoke::_4x4;
        auto compare = [&fx](double& kept, float value) {
            deliver_compared(kept, static_cast<double>(value), [&fx] { fx.update(); });
        };
        compare(fx.low_mid_hz, convert::note_to_hz(read_parameter<p::_4x4_low_mid_freq>(params, channel)));
        compare(fx.mid_high_hz, convert::note_to_hz(read_parameter<p::_4x4_mid_high_freq>(params, channel)));
        compare(fx.drive[fx_t::low], read_parameter<p::_4x4_low_drive>(params, channel));
        compare(fx.gain_db[fx_t::low], read_parameter<p::_4x4_low_gain>(params, channel));
        compare(fx.drive[fx_t::mid], read_parameter<p::_4x4_mid_drive>(params, channel));
        compare(fx.gain_db[fx_t::mid], read_parameter<p::_4x4_mid_gain>(params, channel));
        compare(fx.drive[fx_t::high], read_parameter<p::_4x4_high_drive>(params, channel));
        compare(fx.gain_db[fx_t::high], read_parameter<p::_4x4_high_gain>(params, channel));
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
