#pragma once

// ":EQ Tiver 1073": a console-style equaliser with stepped frequencies: a second-order high-pass, a low
// shelf, a mid peak and a fixed 12 kHz high shelf in series on both channels.

#include "effects/effect_class.h"
#include "effects/eq/cookbook_biquad.h"
#include "effects/effect_tail.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

namespace qelm::brandoke {

class tiver1073 {
public:
    enum section_index : int { highpass, low_shelf, mid_peak, high_shelf, section_count };

    // Settings, as the effect host compares them: choice indexes ("Off" is 0) and gains in dB.
    double hpf = 0.0;
    double low_shelf_choice = 0.0;
    double low_gain = 0.0;
    double mid_choice = 0.0;
    double mid_gain = 0.0;
    double high_gain = 0.0;

    // Every setting and memory back to 0.
    void reset(plugin_context& context) noexcept;
    // All four sections from the settings.
    void update_coefficients() noexcept;
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // The frequency a section is designed at, Hz: the choice's, held below half the rate.
    double design_frequency(section_index s) const noexcept;

    // The sections that run, in series: their rings add.
    double tail_seconds() const noexcept;

private:
    // Whether the settings switch the section in.
    bool runs(section_index s) const noexcept;

    struct section {
        cookbook::coefficients c;
        cookbook::memory m[2];
    };

    plugin_context* context_ = nullptr;
    bool highpass_enabled_ = false;
    bool low_shelf_enabled_ = false;
    section sections_[section_count];
    // The host asks every block: each section keeps its bound while it moves a little.
    mutable held_tail held_tails_[section_count];
    double designed_rate_ = 0.0; // the rate the sections were last designed at
};

} // namespace qelm::brandoke

namespace qelm {

template <>
struct effect_class<21> {
    using type = brandoke::tiver1073;
};

template <>
struct effect_delivery<21> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        auto update = [&fx] { fx.update_coefficients(); };
        auto gain = [&](double& kept, float value) { deliver_compared(kept, static_cast<double>(value), update); };
        auto choice = [&](double& kept, float value) { deliver_index(kept, convert::to_index(value), update); };
        choice(fx.low_shelf_choice, read_parameter<p::tiver1073_low_shelf>(params, channel));
        gain(fx.low_gain, read_parameter<p::tiver1073_low_gain>(params, channel));
        choice(fx.mid_choice, read_parameter<p::tiver1073_mid_freq>(params, channel));
        gain(fx.mid_gain, read_parameter<p::tiver1073_mid_gain>(params, channel));
        gain(fx.high_gain, read_parameter<p::tiver1073_high_12k_gain>(params, channel));
        choice(fx.hpf, read_parameter<p::tiver1073_hpf>(params, channel));
    }

    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
