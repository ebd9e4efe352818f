#pragma once

// The per-channel gain state of the mixer's channel strip: every gain glides linearly to a new target
// over a quarter of a millisecond so that parameter moves do not click.

#include <juce_audio_basics/juce_audio_basics.h>

namespace qelm {

using gain_ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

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
    float balance = 0.5f; // 0..1, 0.5 neutral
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

inline constexpr double ramp_seconds = 0.00025;

} // namespace qelm
