#pragma once

// The parameter families of ":Exciter Sonic Enhancer", effect type 20.

#include "parameters/family.h"

// clang-format off
#define QELM_SONIC_ENHANCER_FAMILIES(F)                                                                                    \
    F(bbe_drive,                    float_family(per_channel, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f).shown_as("Drive", "dB"))    \
    F(bbe_low_contour,              float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("L Contour", "%"))  \
    F(bbe_process,                  float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("H Contour", "%"))  \
    F(bbe_cv,                       float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 40.0f).shown_as("Peak Det.", "%"))
// clang-format on
