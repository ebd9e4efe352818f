#pragma once

// The mixer's families, first in the layout (slots 0 to 98).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

namespace qelm::parameters::button_texts {

// One text per bit of a mask, bit 0 first; the blanks are part of the texts.
inline constexpr char const* bus_numbers[] = {"1", "2 ", "3", "4", "5", "6 ", "7", "8"};
// The seven sends from a channel to the next, then the seven dry-minus-wet sends.
inline constexpr char const* sends[] = {">", ">", ">", ">", ">", ">", ">", ">", ">", ">", ">", ">", ">", ">"};
inline constexpr char const* mute_solo[] = {"Mute", "Solo"};
// Phase invert, mono left, mono right, left/right swap.
inline constexpr char const* channel_modifs[] = {"P", "L ", "R", "S"};

} // namespace qelm::parameters::button_texts

// clang-format off
#define QELM_MIXER_FAMILIES(F)                                                                              \
    F(routing,        choice_family(global, choices::routing, 0).shown_as("Routing"))                       \
    F(in_selection,   int_family(per_channel, 0, 65535, 0).shown_as_buttons(button_texts::bus_numbers))     \
    F(out_selection,  int_family(per_channel, 0, 65535, 0).shown_as_buttons(button_texts::bus_numbers))     \
    F(mixer_sends,    int_family(global, 0, 65535, 0).shown_as_buttons(button_texts::sends))                \
    F(mute_solo,      int_family(per_channel, 0, 15, 0).shown_as_buttons(button_texts::mute_solo))          \
    F(fx_type,        choice_family(per_channel, choices::fx_type, 0).shown_as("Effect").sorted())          \
    F(channel_modifs, int_family(per_channel, 0, 65535, 0).shown_as_buttons(button_texts::channel_modifs))  \
    F(volume,         float_family(per_channel, -50.0f, 12.0f, 0.01f, 1.3f, 0.0f).shown_as("Gain", "dB"))   \
    F(dry_pan,        float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("Pan"))        \
    F(dry_balance,    float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("M/S"))        \
    F(wet_pan,        float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("Pan"))        \
    F(wet_balance,    float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("M/S"))        \
    F(fx_mix,         float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 100.0f).shown_as("Mix"))        \
    F(pan,            float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("GPan"))       \
    F(global_volume,  float_family(global, -20.0f, 20.0f, 0.01f, 1.0f, 0.0f).shown_as("Global Gain", "dB"))
// clang-format on
