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

// The settings the room's slowest mode depends on, as the engine is handed them.
struct room_tail_settings {
    float decay_seconds = 0.0f;
    float size_metres = 0.0f;
    float boost_percent = 0.0f;
    float boost_hz = 0.0f;
    float damp_hz = 0.0f;
    float diffuse_percent = 0.0f;

    friend bool operator==(room_tail_settings const&, room_tail_settings const&) = default;
};

// Settings between two ends, each but the boost's corner (which both ends share) anywhere between its
// two values.
struct room_tail_box {
    room_tail_settings low, high;

    bool holds(room_tail_settings const& s) const noexcept
    {
        auto const within = [](float lo, float x, float hi) { return lo <= x && x <= hi; };
        return s.boost_hz == low.boost_hz && within(low.decay_seconds, s.decay_seconds, high.decay_seconds) &&
               within(low.size_metres, s.size_metres, high.size_metres) &&
               within(low.boost_percent, s.boost_percent, high.boost_percent) &&
               within(low.damp_hz, s.damp_hz, high.damp_hz) &&
               within(low.diffuse_percent, s.diffuse_percent, high.diffuse_percent);
    }
};

// The settings around `s` that one radius is found for: a few percent either way, so that a setting
// that moves every block (automation) finds it anew only every few dozen blocks.
room_tail_box room_tail_box_around(room_tail_settings const& s) noexcept;

// What the room's radius takes from few settings, kept between findings: the tank's lines in a room
// of the box's largest size at the rate, the bass branch's filters at the boost's corner, and the
// output low-pass over the damping's corners.
struct room_tail_parts {
    // One half of the figure-eight tank in samples: its plain delays, its two modulated all-passes,
    // its nested two and three.
    struct half {
        double delays[4];
        double modulated[2];
        double nested2[2]; // inner, outer
        double nested3[4]; // innermost and its modulation, middle, outer
    };

    // What each part was found for.
    float size_metres = -1.0f;
    float boost_hz = -1.0f;
    float damp_low = -1.0f;
    float damp_high = -1.0f;
    double rate = 0.0;

    double unscaled = 0.0;  // samples a reference sample takes at the rate alone
    double excursion = 0.0; // the modulated all-passes'
    half left{}, right{};
    double longest_diffuser = 0.0;
    double longest_cross = 0.0;
    double modulated_rings = 0.0; // the radius the modulated all-passes' own loops keep their poles in
    double low_b1 = 0.0, low_b2 = 0.0, low_a1 = 0.0, low_a2 = 0.0;
    double allpass_poles[2] = {};
    double dc_cut_pole = 0.0;
    double output_pole = 0.0;

    // Finds anew the parts the box and the rate moved.
    void follow(room_tail_box const& box, double rate) noexcept;
};

// A radius within which every pole of the room engine at `rate` lies, wherever in `box` its settings
// are (1 where its tank may hold its level). The figure-eight tank's poles lie within a circle
// wherever the gain of its whole loop, both halves, stays below 1 round it (the small-gain theorem):
// the loop gain, the bass boost over its low-pass and all-pass, the damping, the plain delays and
// every lossy all-pass taken at its worst phase at once, the nested ones around what their inner ones
// pass at worst. Every part is taken at the end of the box where it gains the most. The input
// diffusers, the cross-feed's all-passes, the DC cut and the output low-pass run in series with the
// tank and add their own poles.
double room_pole_radius(room_tail_box const& box, double rate) noexcept;
inline double room_pole_radius(room_tail_settings const& settings, double rate) noexcept
{
    return room_pole_radius(room_tail_box{settings, settings}, rate);
}
// The same from `parts` found for the box and the rate, with the rings of the tank's nested
// all-passes given: `allpass_radius`, found by room_allpass_radius for an inner decay no lower than the
// box's and lines no shorter.
double room_pole_radius(room_tail_box const& box, room_tail_parts const& parts, double allpass_radius) noexcept;
// A radius within which the nested all-passes' own loops keep their poles, with an inner decay
// anywhere from `inner_low` to `inner_high` in the lines of `parts`: each rings round what its inner
// ones pass at worst, whatever the loop gain.
double room_allpass_radius(double inner_low, double inner_high, room_tail_parts const& parts) noexcept;
// The nested all-passes' inner decay over a box.
struct room_inner_decay {
    double low = -1.0, high = -1.0;
};
room_inner_decay room_inner_decay_over(room_tail_box const& box) noexcept;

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

    // As srand(s) for the late core's noise: two rooms seeded alike and fed alike play alike. A reset
    // seeds it from the context.
    void seed_noise(unsigned s) noexcept { firewall().seed_noise(s); }

    // The slowest of the engine's modes, from the settings it is handed (see room_pole_radius), falls
    // 120 dB after the predelay and the early reflections that feed the tank.
    double tail_seconds() const noexcept;

private:
    // The settings and rate the radius was last found for: finding it takes some thousand operations,
    // which the host's every block need not repeat, nor a block whose settings stay within them.
    mutable room_tail_box cached_box_{};
    mutable double cached_rate_ = 0.0;
    mutable double cached_radius_ = 1.0;
    mutable room_tail_parts cached_parts_{};
    // The nested all-passes' part, for inner decays widened to a grid of this many steps.
    static constexpr double inner_decay_steps = 64.0;
    mutable room_inner_decay cached_inner_{};
    mutable float cached_allpass_size_ = 0.0f;
    mutable double cached_allpass_rate_ = 0.0;
    mutable double cached_allpass_radius_ = 1.0;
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
