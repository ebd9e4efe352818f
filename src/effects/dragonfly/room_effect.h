#pragma once

// The room channel effect (":Reverb Dragonfly Room"): the Dragonfly room engine (band-limited input, early reflections and a
// modulated figure-eight late tank with a bass boost) behind the ducking stage. The engine gives the
// wet signal only; the mixer mixes dry and wet.

#include "effects/dragonfly/compile_firewall.h"
#include "effects/dragonfly/ducked_engine.h"
#include "effects/effect_class.h"
#include "effects/space/ducker.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "platform/xspan.h"
#include "effects/plugin_context.h"

namespace qelm::dragonfly {

class room : public ducked_engine<room_compile_firewall> {
public:
    // The engine's parameter numbers that reach it from the channel's settings.
    enum engine_parameter : unsigned int {
        early = 1,
        early_send = 2,
        late = 3,
        size = 4,
        width = 5,
        predelay = 6,
        decay = 7,
        diffuse = 8,
        spin = 9,
        wander = 10,
        high_cut = 11,
        early_damp = 12,
        late_damp = 13,
        boost = 14,
        boost_freq = 15,
        low_cut = 16,
    };

    // Builds the engine at 44100 Hz with dry 0 for good; allocates.
    room();

    // As srand(s) for the late core's noise: two rooms seeded alike and fed alike play alike.
    void seed_noise(unsigned s) noexcept { firewall().seed_noise(s); }

    // The late tank decays in the set time; it starts after the predelay and the early reflections
    // that feed it, through lines stretched by the size.
    double tail_seconds() const noexcept
    {
        double const onset = handed(predelay) * 0.001 + 2.0 * early_tail_seconds(handed(size));
        return decay_tail_seconds(handed(decay), onset);
    }
};

// The level settings in dB reach the engines as percentages.
inline float level_percent(float db) noexcept { return 100.0f * convert::db_to_gain(db); }

} // namespace qelm::dragonfly

namespace qelm::dragonfly {

// The hand-over of the room's settings, in the effect host's order.
struct room_delivery {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        using e = room;
        auto const hz = [&](float note) { return convert::note_to_hz(note); };
        fx.set_parameter(e::early, level_percent(read_parameter<p::df_room_early>(params, channel)));
        fx.set_parameter(e::early_send, level_percent(read_parameter<p::df_room_early_send>(params, channel)));
        fx.set_parameter(e::late, level_percent(read_parameter<p::df_room_late>(params, channel)));
        fx.set_parameter(e::predelay, read_parameter<p::df_room_predelay>(params, channel));
        fx.set_parameter(e::decay, read_parameter<p::df_room_decay>(params, channel));
        fx.set_parameter(e::size, read_parameter<p::df_room_size>(params, channel));
        fx.set_parameter(e::early_damp, hz(read_parameter<p::df_room_early_damp>(params, channel)));
        fx.set_parameter(e::late_damp, hz(read_parameter<p::df_room_late_damp>(params, channel)));
        fx.set_parameter(e::low_cut, hz(read_parameter<p::df_room_low_cut>(params, channel)));
        fx.set_parameter(e::high_cut, hz(read_parameter<p::df_room_high_cut>(params, channel)));
        fx.set_parameter(e::boost_freq, hz(read_parameter<p::df_room_low_boost_freq>(params, channel)));
        fx.set_parameter(e::boost, read_parameter<p::df_room_low_boost>(params, channel));
        fx.set_parameter(e::diffuse, read_parameter<p::df_room_diffuse>(params, channel));
        fx.set_parameter(e::spin, hz(read_parameter<p::df_room_spin>(params, channel)));
        fx.set_parameter(e::wander, read_parameter<p::df_room_wander>(params, channel));
        fx.set_parameter(e::width, read_parameter<p::df_room_width>(params, channel));
        deliver_ducking<p::df_room_ducking_threshold, p::df_room_ducking_speed>(fx, params, channel);
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm::dragonfly
