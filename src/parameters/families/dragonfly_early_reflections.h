#pragma once

// The parameter families of ":Reverb Dragonfly Early", effect type 30.

#include "parameters/family.h"

#include <limits>

// The low cut defaults to 0 Hz, minus infinity as a note number; the parameter holds it to the range
// start, so a fresh instance sits at the lowest cut.
// clang-format off
#define QELM_DRAGONFLY_EARLY_REFLECTIONS_FAMILIES(F)                                                                                                               \
    F(df_er_size,                      float_family(per_channel, 10.0f, 60.0f, 0.1f, 1.0f, 20.0f).shown_as("Size", "m"))                                           \
    F(df_er_width,                     float_family(per_channel, 50.0f, 150.0f, 0.1f, 1.0f, 100.0f).shown_as("Width", "%"))                                        \
    F(df_er_low_cut,                   frequency_family(per_channel, -80.0f, 55.349957f, 0.0f, 1.0f, -std::numeric_limits<float>::infinity()).shown_as("Low Cut")) \
    F(df_er_high_cut,                  frequency_family(per_channel, 83.2131f, 131.21309f, 0.0f, 1.0f, 131.21309f).shown_as("High Cut"))
// clang-format on
