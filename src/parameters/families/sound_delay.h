#pragma once

// The parameter families of ":Delay Sample Delay", effect type 3.

#include "parameters/family.h"

// clang-format off
#define QELM_SOUND_DELAY_FAMILIES(F)                                                                                                 \
    F(sound_delay_main,                   float_family(per_channel, 0.0f, 500.0f, 0.001f, 1.0f, 0.0f).shown_as("Main", "ms"))        \
    F(sound_delay_main_samples,           float_family(per_channel, 0.0f, 1024.0f, 1.0f, 1.0f, 0.0f).shown_as("Main", "Spls"))       \
    F(sound_delay_l,                      float_family(per_channel, 0.0f, 500.0f, 0.001f, 1.0f, 0.0f).shown_as("Left", "ms"))        \
    F(sound_delay_r,                      float_family(per_channel, 0.0f, 500.0f, 0.001f, 1.0f, 0.0f).shown_as("Right", "ms"))       \
    F(sound_delay_l_sync,                 float_family(per_channel, 0.0f, 32.0f, 1.0f, 1.0f, 0.0f).shown_as("L Sync", "Sixteenths")) \
    F(sound_delay_r_sync,                 float_family(per_channel, 0.0f, 32.0f, 1.0f, 1.0f, 0.0f).shown_as("R Sync", "Sixteenths")) \
    F(sound_delay_mid_ms,                 float_family(per_channel, 0.0f, 500.0f, 0.001f, 1.0f, 0.0f).shown_as("Mid", "ms"))         \
    F(sound_delay_side_ms,                float_family(per_channel, 0.0f, 500.0f, 0.001f, 1.0f, 0.0f).shown_as("Side", "ms"))
// clang-format on
