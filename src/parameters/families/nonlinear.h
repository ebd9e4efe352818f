#pragma once

// The parameter families of ":Distortion Nonlinear", effect type 7.

#include "parameters/family.h"

// clang-format off
#define QELM_NONLINEAR_FAMILIES(F)                                                                                                 \
    F(nonlinear_saturation,               float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 30.0f).shown_as("Sat", "%"))        \
    F(nonlinear_fluctuation,              float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 50.0f).shown_as("Fluctu", "%"))     \
    F(nonlinear_noise_floor,              float_family(per_channel, 0.0f, 32.0f, 1.0f, 1.0f, 16.0f).shown_as("Noise Flr", "bits"))
// clang-format on
