#pragma once

// The parameter families of ":Reverb FDN Verb Riser", effect type 38.

#include "parameters/family.h"

// clang-format off
#define QELM_FDN_VERB_FAMILIES(F)                                                                                                       \
    F(fdnverb_time,                   float_family(per_channel, 1.0f, 500.0f, 0.1f, 1.0f, 500.0f).shown_as("Time", "ms"))               \
    F(fdnverb_feedback,               float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 60.0f).shown_as("Feedbk", "%"))               \
    F(fdnverb_density,                float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 60.0f).shown_as("Density", "%"))              \
    F(fdnverb_cascade,                float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 70.0f).shown_as("Cascade", "%"))              \
    F(fdnverb_mod_rate,               float_family(per_channel, 0.0f, 10.0f, 0.001f, 1.0f, 0.414f).shown_as("Mod Rate", "Hz"))          \
    F(fdnverb_mod_depth,              float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 75.0f).shown_as("Mod Depth", "%"))            \
    F(fdnverb_pre_shift,              float_family(per_channel, -12.0f, 12.0f, 1.0f, 1.0f, 0.0f).shown_as("Pre Shift", "Semitones"))    \
    F(fdnverb_post_shift,             float_family(per_channel, -12.0f, 12.0f, 1.0f, 1.0f, 0.0f).shown_as("Post Shift", "Semitones"))   \
    F(fdnverb_stereo,                 float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 25.0f).shown_as("Stereo", "%"))            \
    F(fdnverb_smooth,                 float_family(per_channel, 3.0f, 32.0f, 0.1f, 1.0f, 4.0f).shown_as("Smooth"))                      \
    F(fdnverb_hipass,                 frequency_family(per_channel, 3.4868205f, 95.2131f, 0.0f, 1.0f, 3.4868205f).shown_as("Hipass"))   \
    F(fdnverb_lopass,                 frequency_family(per_channel, 55.349957f, 135.07623f, 0.0f, 1.0f, 135.07623f).shown_as("Lopass")) \
    F(fdnverb_ducking_threshold,      float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))        \
    F(fdnverb_ducking_speed,          float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))
// clang-format on
