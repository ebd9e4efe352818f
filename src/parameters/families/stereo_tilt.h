#pragma once

// The parameter families of ":Stereo Stereo Tilt", effect type 36.

#include "parameters/family.h"

// clang-format off
#define QELM_STEREO_TILT_FAMILIES(F)                                                                                            \
    F(stereo_tilt_frequency,          float_family(per_channel, 0.0f, 100.0f, 0.05f, 1.0f, 50.0f).shown_as("Freq"))             \
    F(stereo_tilt_tilt,               float_family(per_channel, -6.0f, 6.0f, 0.05f, 1.0f, 0.0f).shown_as("Tilt", "dB"))         \
    F(stereo_tilt_balance,            float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("Balance", "L/R"))
// clang-format on
