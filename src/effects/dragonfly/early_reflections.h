#pragma once

// ":Reverb Dragonfly Early": early reflections only, from the Dragonfly early-reflections engine
// (program "Concert Venue"), stretched by the room size, widened and band-limited. The engine gives
// the reflections at unity gain and none of the dry signal; the mixer mixes dry and wet.

#include "effects/dragonfly/compile_firewall.h"
#include "effects/effect_class.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

namespace qelm::dragonfly {

class early_reflections {
public:
    // The engine's parameter numbers that reach it from the channel's settings.
    enum engine_parameter : unsigned int { size = 3, width = 4, low_cut = 5, high_cut = 6 };

    // Builds the engine at 44100 Hz with dry 0 and wet 100 for good; allocates.
    early_reflections();

    // The host rate; starts afresh and rebuilds whatever an earlier failure left half made.
    void reset(plugin_context& context) noexcept;
    void set_parameter(unsigned int index, float value) noexcept
    {
        if (index == size)
            size_metres_ = value;
        firewall_.set_parameter(index, value);
    }
    void process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept;

    // Whether a failed allocation silenced the effect until its next reset.
    bool silenced() const noexcept { return silenced_; }
    er_compile_firewall& firewall() noexcept { return firewall_; }

    // No loop: the last reflection, stretched by the size, and the output filters' ringing.
    double tail_seconds() const noexcept;

private:
    er_compile_firewall firewall_;
    float size_metres_ = 20.0f;
    // The reverb library resizes its tables inside the engine's run (size) and reset (rate). When
    // memory runs out there, a core is left partly resized and must not run again before a reset has
    // rebuilt it.
    bool silenced_ = false;
};

} // namespace qelm::dragonfly

namespace qelm {

template <>
struct effect_class<30> {
    using type = dragonfly::early_reflections;
};

template <>
struct effect_delivery<30> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        using e = dragonfly::early_reflections;
        fx.set_parameter(e::size, read_parameter<p::df_er_size>(params, channel));
        fx.set_parameter(e::width, read_parameter<p::df_er_width>(params, channel));
        fx.set_parameter(e::low_cut, convert::note_to_hz(read_parameter<p::df_er_low_cut>(params, channel)));
        fx.set_parameter(e::high_cut, convert::note_to_hz(read_parameter<p::df_er_high_cut>(params, channel)));
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
