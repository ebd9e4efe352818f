#pragma once

// The mixer's families, first in the layout (slots 0 to 98).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

// clang-format off
#define QELM_MIXER_FAMILIES(F)                                                   \
    F(routing,        choice_family(global, choices::routing, 0))               \
    F(in_selection,   int_family(per_channel, 0, 65535, 0))                     \
    F(out_selection,  int_family(per_channel, 0, 65535, 0))                     \
    F(mixer_sends,    int_family(global, 0, 65535, 0))                          \
    F(mute_solo,      int_family(per_channel, 0, 15, 0))                        \
    F(fx_type,        choice_family(per_channel, choices::fx_type, 0))          \
    F(channel_modifs, int_family(per_channel, 0, 65535, 0))                     \
    F(volume,         float_family(per_channel, -50.0f, 12.0f, 0.01f, 1.3f, 0.0f))    \
    F(dry_pan,        float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f))  \
    F(dry_balance,    float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f))  \
    F(wet_pan,        float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f))  \
    F(wet_balance,    float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f))  \
    F(fx_mix,         float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 100.0f))  \
    F(pan,            float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f))  \
    F(global_volume,  float_family(global, -20.0f, 20.0f, 0.01f, 1.0f, 0.0f))
// clang-format on
