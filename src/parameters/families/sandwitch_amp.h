#pragma once

// The parameter families of ":Distortion Vaviruzud Oro", effect type 8.

#include "parameters/family.h"

// clang-format off
#define QELM_SANDWITCH_AMP_FAMILIES(F)                                                                                                      \
    F(sandwitch_amp_limit_db,             float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, -12.0f).shown_as("Limit", "dB"))              \
    F(sandwitch_amp_output_db,            float_family(per_channel, -12.0f, 20.0f, 0.1f, 1.0f, 0.0f).shown_as("Output", "dB"))              \
    F(sandwitch_amp_asymmetry,            float_family(per_channel, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f).shown_as("Asym"))                       \
    F(sandwitch_amp_distortion_width,     float_family(per_channel, 0.1f, 2.0f, 0.01f, 1.0f, 0.5f).shown_as("Dist Wd"))                     \
    F(sandwitch_amp_filter_freq,          frequency_family(per_channel, 31.349958f, 107.2131f, 0.0f, 1.0f, 81.38906f).shown_as("Filter F")) \
    F(sandwitch_amp_filter_gain,          float_family(per_channel, 0.0f, 50.0f, 0.1f, 1.0f, 20.0f).shown_as("Filter G"))                   \
    F(sandwitch_amp_bandwidth_octaves,    float_family(per_channel, 0.5f, 4.0f, 0.1f, 1.0f, 2.0f).shown_as("BW", "Octaves"))                \
    F(sandwitch_amp_secondary_gain_db,    float_family(per_channel, -40.0f, 40.0f, 0.1f, 1.0f, 0.0f).shown_as("Sec Gain", "dB"))
// clang-format on
