#pragma once

// The parameter families of ":Reverb Dragonfly Hall", effect type 31.

#include "parameters/family.h"

// clang-format off
#define QELM_DRAGONFLY_HALL_FAMILIES(F)                                                                                                    \
    F(df_hall_early,                   float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, -35.0f).shown_as("Early", "dB"))                \
    F(df_hall_early_send,              float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, -35.0f).shown_as("Early2Late", "dB"))           \
    F(df_hall_late,                    float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, -15.0f).shown_as("Late", "dB"))                 \
    F(df_hall_predelay,                float_family(per_channel, 0.0f, 100.0f, 0.1f, 0.8f, 10.0f).shown_as("Predelay", "ms"))              \
    F(df_hall_decay,                   float_family(per_channel, 0.1f, 10.0f, 0.1f, 0.8f, 2.0f).shown_as("Decay", "s"))                    \
    F(df_hall_size,                    float_family(per_channel, 10.0f, 60.0f, 0.1f, 1.0f, 20.0f).shown_as("Size", "m"))                   \
    F(df_hall_diffuse,                 float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 20.0f).shown_as("Diffuse", "%"))                \
    F(df_hall_spin,                    frequency_family(per_channel, -80.0f, 3.4868205f, 0.0f, 1.0f, -20.51318f).shown_as("Spin"))         \
    F(df_hall_wander,                  float_family(per_channel, 0.0f, 40.0f, 0.01f, 1.0f, 10.0f).shown_as("Wander", "ms"))                \
    F(df_hall_modulation,              float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 20.0f).shown_as("Mod", "%"))                   \
    F(df_hall_low_cut,                 frequency_family(per_channel, -80.0f, 55.349957f, 0.0f, 1.0f, 34.50637f).shown_as("Low Cut"))       \
    F(df_hall_high_cut,                frequency_family(per_channel, 83.2131f, 131.21309f, 0.0f, 1.0f, 131.21309f).shown_as("High Cut"))   \
    F(df_hall_low_x_over,              frequency_family(per_channel, 55.349957f, 86.36951f, 0.0f, 1.0f, 79.34996f).shown_as("Low XOver"))  \
    F(df_hall_high_x_over,             frequency_family(per_channel, 83.2131f, 131.21309f, 0.0f, 1.0f, 116.90135f).shown_as("High XOver")) \
    F(df_hall_low_mult,                float_family(per_channel, 0.5f, 2.5f, 0.01f, 1.0f, 1.0f).shown_as("Low Mult", "X"))                 \
    F(df_hall_high_mult,               float_family(per_channel, 0.2f, 1.2f, 0.01f, 1.0f, 0.6f).shown_as("High Mult", "X"))                \
    F(df_hall_ducking_threshold,       float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))          \
    F(df_hall_ducking_speed,           float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))              \
    F(df_hall_width,                   float_family(per_channel, 50.0f, 150.0f, 0.1f, 1.0f, 100.0f).shown_as("Width", "%"))
// clang-format on
