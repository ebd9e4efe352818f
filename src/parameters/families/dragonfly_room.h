#pragma once

// The parameter families of ":Reverb Dragonfly Room", effect type 33.

#include "parameters/family.h"

// clang-format off
#define QELM_DRAGONFLY_ROOM_FAMILIES(F)                                                                                                    \
    F(df_room_early,                   float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, -35.0f).shown_as("Early", "dB"))                \
    F(df_room_early_send,              float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, -35.0f).shown_as("Early2Late", "dB"))           \
    F(df_room_late,                    float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, -15.0f).shown_as("Late", "dB"))                 \
    F(df_room_predelay,                float_family(per_channel, 0.0f, 100.0f, 0.1f, 0.8f, 10.0f).shown_as("Predelay", "ms"))              \
    F(df_room_decay,                   float_family(per_channel, 0.1f, 10.0f, 0.1f, 0.8f, 2.0f).shown_as("Decay", "s"))                    \
    F(df_room_size,                    float_family(per_channel, 8.0f, 32.0f, 0.1f, 1.0f, 12.0f).shown_as("Size", "m"))                    \
    F(df_room_early_damp,              frequency_family(per_channel, 83.2131f, 131.21309f, 0.0f, 1.0f, 102.23264f).shown_as("Early Damp")) \
    F(df_room_late_damp,               frequency_family(per_channel, 83.2131f, 131.21309f, 0.0f, 1.0f, 111.07623f).shown_as("Late Damp"))  \
    F(df_room_low_cut,                 frequency_family(per_channel, -80.0f, 55.349957f, 0.0f, 1.0f, 34.50637f).shown_as("Low Cut"))       \
    F(df_room_high_cut,                frequency_family(per_channel, 83.2131f, 131.21309f, 0.0f, 1.0f, 131.21309f).shown_as("High Cut"))   \
    F(df_room_low_boost_freq,          frequency_family(per_channel, 31.349958f, 84.05777f, 0.0f, 1.0f, 69.0f).shown_as("Low B Freq."))    \
    F(df_room_low_boost,               float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 5.0f).shown_as("Low Boost", "%"))              \
    F(df_room_diffuse,                 float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 20.0f).shown_as("Diffuse", "%"))                \
    F(df_room_spin,                    frequency_family(per_channel, -80.0f, -8.51318f, 0.0f, 1.0f, -29.356766f).shown_as("Spin"))         \
    F(df_room_wander,                  float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 20.0f).shown_as("Wander", "%"))                \
    F(df_room_width,                   float_family(per_channel, 50.0f, 150.0f, 0.1f, 1.0f, 100.0f).shown_as("Width", "%"))                \
    F(df_room_ducking_threshold,       float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))          \
    F(df_room_ducking_speed,           float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))
// clang-format on
