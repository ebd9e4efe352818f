#pragma once

// The end of every mix channel: level, pan, mid/side width for the dry and the wet signal, the dry/wet
// mix and the phase switch. Every gain is a ramp, so parameter moves glide over a quarter millisecond.

#include "dsp/gain_ramp.h"

#include <cstdint>

namespace qelm {

inline constexpr double ramp_seconds = 0.00025;

struct gain_unit {
    gain_ramp left{1.0f};
    gain_ramp right{1.0f};
    float level = 1.0f;
    float pan = 0.5f; // 0 hard left, 0.5 centre, 1 hard right
    bool invert_left = false;
    bool invert_right = false;
};

struct width_unit {
    gain_ramp mid{0.5f};
    gain_ramp side{0.5f};
    float balance = 0.5f; // 0 mono, 0.5 unchanged, 1 difference only
};

struct channel_gain_state {
    gain_unit dry;
    gain_unit wet;
    gain_unit main;
    width_unit dry_width;
    width_unit wet_width;

    // Every ramp of the channel, for what preparation does to all of them alike.
    template <class F>
    void for_each_ramp(F&& f)
    {
        for (auto* unit : {&dry, &wet, &main}) {
            f(unit->left);
            f(unit->right);
        }
        for (auto* unit : {&dry_width, &wet_width}) {
            f(unit->mid);
            f(unit->side);
        }
    }
};

// The mixer's values of one channel, as the strip reads them.
struct strip_settings {
    float volume_db;
    float global_volume_db;
    float fx_mix_percent;
    float pan;
    float dry_pan;
    float wet_pan;
    float dry_balance;
    float wet_balance;
    std::int32_t modifiers;
    bool audible;
};

// Position 0..1 from a value -100..100, with the intermediate rounded to float.
float strip_position(float x) noexcept;

struct pan_factors {
    float left;
    float right;
};
// Equal-power pan scaled to unity at the centre: hard left gives sqrt 2 and 0.
pan_factors pan_law(float position) noexcept;

struct width_factors {
    float mid;
    float side;
};
width_factors width_law(float balance) noexcept;

// Turns the channel's settings into ramp targets; only what changed is recomputed.
void update_gains(channel_gain_state& state, strip_settings const& settings) noexcept;

// Runs the ramps over n samples of the working bus (left, right), in place. Without an effect only the
// main and dry units act; with one, (dry_left, dry_right) is the dry path and (wet_left, wet_right) the
// effect's main output.
void apply_channel_strip(channel_gain_state& state, float* left, float* right, int n) noexcept;
void apply_channel_strip(channel_gain_state& state, float* left, float* right, float const* dry_left,
                         float const* dry_right, float const* wet_left, float const* wet_right, int n) noexcept;

} // namespace qelm
