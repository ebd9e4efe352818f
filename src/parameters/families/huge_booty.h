#pragma once

// The parameter families of ":Exciter Huge Booty", effect type 19.

#include "parameters/family.h"

// clang-format off
#define QELM_HUGE_BOOTY_FAMILIES(F)                                                                                                \
    F(huge_booty_drive,             float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 30.0f).shown_as("Drive", "%"))             \
    F(huge_booty_frequency,         frequency_family(per_channel, 15.48682f, 55.349957f, 0.0f, 1.0f, 43.349957f).shown_as("Freq"))
// clang-format on
