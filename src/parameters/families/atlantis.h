#pragma once

// The parameter families of ":Reverb Atlantis", effect type 29.

#include "parameters/family.h"

// `atlantis_damping_low` declares a default below its range on purpose: the parameter holds it to the start.
// clang-format off
#define QELM_ATLANTIS_FAMILIES(F)                                                                                                     \
    F(atlantis_decay,                float_family(per_channel, 0.01f, 5.0f, 0.01f, 0.6f, 0.3f).shown_as("Decay", "sec"))              \
    F(atlantis_window,               float_family(per_channel, 10.0f, 500.0f, 0.1f, 0.8f, 200.0f).shown_as("Window", "ms"))           \
    F(atlantis_shimmer,              float_family(per_channel, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f).shown_as("Shimmer"))                    \
    F(atlantis_shimmer_tone,         float_family(per_channel, 0.0f, 0.3f, 0.01f, 1.0f, 0.0f).shown_as("Shm 5ths"))                   \
    F(atlantis_detune_shift,         float_family(per_channel, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f).shown_as("Dtune Bias"))               \
    F(atlantis_detune_spd,           float_family(per_channel, 0.0f, 1200.0f, 1.0f, 0.5f, 0.0f).shown_as("Dtune Spd", "Cents/s"))     \
    F(atlantis_compressor_threshold, float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.5f, 0.0f).shown_as("Comp Thres", "dB"))          \
    F(atlantis_compressor_ratio,     float_family(per_channel, 1.0f, 10.0f, 0.1f, 0.3f, 2.0f).shown_as("Comp Ratio"))                 \
    F(atlantis_ducking_threshold,    float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))       \
    F(atlantis_ducking_speed,        float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))           \
    F(atlantis_damping,              float_family(per_channel, 1.0f, 100.0f, 1.0f, 1.0f, 3.0f).shown_as("Damp Amt", "%"))             \
    F(atlantis_damping_low,          frequency_family(per_channel, 55.349957f, 71.2131f, 0.0f, 1.0f, 46.50637f).shown_as("Damp L"))   \
    F(atlantis_damping_high,         frequency_family(per_channel, 43.349957f, 133.2522f, 0.0f, 1.0f, 114.23264f).shown_as("Damp H"))
// clang-format on
