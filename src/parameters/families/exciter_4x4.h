#pragma once

// The parameter families of ":Exciter 4x4", effect type 17.

#include "parameters/family.h"

// clang-format off
#define QELM_EXCITER_4X4_FAMILIES(F)                                                                                                  \
    F(_4x4_low_mid_freq,            frequency_family(per_channel, 34.50637f, 71.2131f, 0.0f, 1.0f, 58.50637f).shown_as("L/M Freq"))   \
    F(_4x4_mid_high_freq,           frequency_family(per_channel, 71.55592f, 123.07623f, 0.0f, 1.0f, 98.36951f).shown_as("M/H Freq")) \
    F(_4x4_low_drive,               float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("L< Drive", "%"))              \
    F(_4x4_low_gain,                float_family(per_channel, -12.0f, 12.0f, 0.3f, 1.0f, 0.0f).shown_as("L Gain", "dB"))              \
    F(_4x4_mid_drive,               float_family(per_channel, 0.0f, 100.0f, 0.3f, 1.0f, 0.0f).shown_as("M Drive", "%"))               \
    F(_4x4_mid_gain,                float_family(per_channel, -12.0f, 12.0f, 0.1f, 1.0f, 0.0f).shown_as("M Gain", "dB"))              \
    F(_4x4_high_drive,              float_family(per_channel, 0.0f, 100.0f, 0.3f, 1.0f, 0.0f).shown_as("H Drive"))                    \
    F(_4x4_high_gain,               float_family(per_channel, -12.0f, 12.0f, 0.1f, 1.0f, 0.0f).shown_as("H Gain"))
// clang-format on
