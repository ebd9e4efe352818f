#pragma once

// The parameter families of ":Reverb Zeq 2", effect type 34.

#include "parameters/family.h"

// clang-format off
#define QELM_ZEQ_REVERB2_FAMILIES(F)                                                                                                        \
    F(zeq_reverb2_decay,               float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 20.0f).shown_as("Decay", "%"))                   \
    F(zeq_reverb2_stereo_width,        float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 40.0f).shown_as("Width", "%"))                   \
    F(zeq_reverb2_lowshelf_frequency,  frequency_family(per_channel, 43.349957f, 123.07623f, 0.0f, 1.0f, 55.349957f).shown_as("LCut Frq"))  \
    F(zeq_reverb2_lowshelf_gain,       float_family(per_channel, 0.0f, 18.0f, 0.01f, 1.0f, 0.0f).shown_as("LCut Amt", "dB"))                \
    F(zeq_reverb2_peak_frequency,      frequency_family(per_channel, 43.349957f, 123.07623f, 0.0f, 1.0f, 81.0f).shown_as("Notch Frq"))      \
    F(zeq_reverb2_peak_gain,           float_family(per_channel, 0.0f, 18.0f, 0.01f, 1.0f, 0.0f).shown_as("Notch Amt", "dB"))               \
    F(zeq_reverb2_highshelf_frequency, frequency_family(per_channel, 43.349957f, 123.07623f, 0.0f, 1.0f, 101.52592f).shown_as("HiCut Frq")) \
    F(zeq_reverb2_highshelf_gain,      float_family(per_channel, 0.0f, 18.0f, 0.01f, 1.0f, 0.0f).shown_as("HiCut Amt", "dB"))               \
    F(zeq_reverb2_predelay,            float_family(per_channel, 0.0f, 1000.0f, 0.01f, 0.4f, 0.0f).shown_as("Predelay", "ms"))              \
    F(zeq_reverb2_predelay_sync,       float_family(per_channel, 0.0f, 1000.0f, 0.01f, 0.4f, 0.0f).shown_as("PreDly Syn", "ms"))            \
    F(zeq_reverb2_ducking_threshold,   float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))           \
    F(zeq_reverb2_ducking_speed,       float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))
// clang-format on
