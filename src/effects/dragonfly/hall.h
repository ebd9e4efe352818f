#pragma once

// ":Reverb Dragonfly Hall": the Dragonfly hall engine (early reflections and a three-band
// delay-network late reverb with input diffusion and spin) behind the ducking stage. The engine gives
// the wet signal only; the mixer mixes dry and wet.

#include "effects/dragonfly/compile_firewall.h"
#include "effects/dragonfly/ducked_engine.h"
#include "effects/effect_class.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"

namespace qelm::dragonfly {

class hall : public ducked_engine<hall_compile_firewall> {
public:
    // The engine's parameter numbers that reach it from the channel's settings.
    enum engine_parameter : unsigned int {
        early = 1,
        late = 2,
        size = 3,
        width = 4,
        predelay = 5,
        diffuse = 6,
        low_cut = 7,
        low_x_over = 8,
        low_mult = 9,
        high_cut = 10,
        high_x_over = 11,
        high_mult = 12,
        spin = 13,
        wander = 14,
        decay = 15,
        early_send = 16,
        modulation = 17,
    };

    // Builds the engine at 44100 Hz with dry 0 for good; allocates.
    hall();

    // The late core decays in the set time, its low and high bands that many times longer; it starts
    // after the predelay and the early reflections that feed it, through lines stretched by the size
    // and swung by the wander.
    double tail_seconds() const noexcept
    {
        double const slowest = std::max({1.0f, handed(low_mult), handed(high_mult)});
        double const onset = (handed(predelay) + handed(wander)) * 0.001 + 2.0 * early_tail_seconds(handed(size));
        return decay_tail_seconds(handed(decay) * slowest, onset);
    }
};

} // namespace qelm::dragonfly

namespace qelm {

template <>
struct effect_class<31> {
    using type = dragonfly::hall;
};

template <>
struct effect_delivery<31> {
    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        namespace p = parameters;
        using e = dragonfly::hall;
        // Levels in dB reach the engine as percentages.
        auto const percent = [](float db) { return 100.0f * convert::db_to_gain(db); };
        auto const hz = [](float note) { return convert::note_to_hz(note); };
        fx.set_parameter(e::early, percent(read_parameter<p::df_hall_early>(params, channel)));
        fx.set_parameter(e::early_send, percent(read_parameter<p::df_hall_early_send>(params, channel)));
        fx.set_parameter(e::late, percent(read_parameter<p::df_hall_late>(params, channel)));
        fx.set_parameter(e::predelay, read_parameter<p::df_hall_predelay>(params, channel));
        fx.set_parameter(e::decay, read_parameter<p::df_hall_decay>(params, channel));
        fx.set_parameter(e::size, read_parameter<p::df_hall_size>(params, channel));
        fx.set_parameter(e::diffuse, read_parameter<p::df_hall_diffuse>(params, channel));
        fx.set_parameter(e::spin, hz(read_parameter<p::df_hall_spin>(params, channel)));
        fx.set_parameter(e::wander, read_parameter<p::df_hall_wander>(params, channel));
        fx.set_parameter(e::modulation, read_parameter<p::df_hall_modulation>(params, channel));
        fx.set_parameter(e::low_cut, hz(read_parameter<p::df_hall_low_cut>(params, channel)));
        fx.set_parameter(e::high_cut, hz(read_parameter<p::df_hall_high_cut>(params, channel)));
        fx.set_parameter(e::low_x_over, hz(read_parameter<p::df_hall_low_x_over>(params, channel)));
        fx.set_parameter(e::high_x_over, hz(read_parameter<p::df_hall_high_x_over>(params, channel)));
        fx.set_parameter(e::low_mult, read_parameter<p::df_hall_low_mult>(params, channel));
        fx.set_parameter(e::high_mult, read_parameter<p::df_hall_high_mult>(params, channel));
        deliver_ducking<p::df_hall_ducking_threshold, p::df_hall_ducking_speed>(fx, params, channel);
        fx.set_parameter(e::width, read_parameter<p::df_hall_width>(params, channel));
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace qelm
