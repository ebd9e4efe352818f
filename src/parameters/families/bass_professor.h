#pragma once

// The parameter families of ":Exciter Bass Professor", effect type 18.

#include "parameters/family.h"

// clang-format off
#define QELM_BASS_PROFESSOR_FAMILIES(F)                                                                            \
    F(bass_professor_amount,        float_family(per_channel, 0.0f, 40.0f, 1.0f, 1.0f, 0.0f).shown_as("Amount"))   \
    F(bass_professor_presence,      float_family(per_channel, 0.0f, 10.0f, 0.1f, 1.0f, 0.0f).shown_as("Presence")) \
    F(bass_professor_bass,          float_family(per_channel, -6.0f, 6.0f, 0.1f, 1.0f, 0.0f).shown_as("Bass"))     \
    F(bass_professor_dirt,          float_family(per_channel, 0.0f, 10.0f, 0.1f, 1.0f, 0.0f).shown_as("Dirt"))     \
    F(bass_professor_middle,        float_family(per_channel, -6.0f, 6.0f, 0.1f, 1.0f, 0.0f).shown_as("Middle"))   \
    F(bass_professor_depth,         float_family(per_channel, 0.1f, 10.0f, 0.1f, 1.0f, 8.0f).shown_as("Depth"))    \
    F(bass_professor_treble,        float_family(per_channel, -6.0f, 6.0f, 0.1f, 1.0f, 0.0f).shown_as("Treble"))   \
    F(bass_professor_lf_cut,        float_family(per_channel, 0.0f, 10.0f, 0.1f, 1.0f, 0.0f).shown_as("LF Cut"))
// clang-format on
