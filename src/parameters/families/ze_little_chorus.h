/*
 * Declares two choice lists and the 13 per-channel families of a small chorus, 104 parameters over
 * 8 channels. The choices select the voice type and the feedback type, and the rest are linear
 * float ranges with a skew of 1. F1 and F0 are plain float families from 200 to 5000, not
 * note-number frequencies, so their text does not go through the hertz conversion.
 */
#pragma once

// The parameter families of ":Modulation: Ze Little Chorus", effect type 28.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The default of 1 picks "Chorus".
inline constexpr std::string_view zelittlechorus_type_names[] = {"Vibrato", "Chorus", "Double Chorus", "Triple Chorus"};
// Full, with no reserved places: the four entries sit at 0, 1/3, 2/3 and 1 in normalised terms. A
// fifth would move the middle ones to quarters, so automation recorded at 1/3 would no longer
// match index 1 exactly.
inline constexpr choice_list zelittlechorus_type{zelittlechorus_type_names, 4};

// The default of 0 picks "Short".
inline constexpr std::string_view zelittlechorus_fbtype_names[] = {"Short", "Medium", "Long", "Delay", "Long Delay"};
// Also full, so a new name needs a larger size, which changes the normalised spacing of 1/4.
inline constexpr choice_list zelittlechorus_fbtype{zelittlechorus_fbtype_names, 5};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_ZE_LITTLE_CHORUS_FAMILIES(F)                                                                                  \
    F(zelittlechorus_type,           choice_family(per_channel, choices::zelittlechorus_type, 1).shown_as("Type"))         \
    F(zelittlechorus_fbtype,         choice_family(per_channel, choices::zelittlechorus_fbtype, 0).shown_as("Fb Type"))    \
    F(zelittlechorus_fb,             float_family(per_channel, 0.0f, 0.5f, 0.001f, 1.0f, 0.0f).shown_as("Feedbk"))         \
    F(zelittlechorus_fblp,           float_family(per_channel, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f).shown_as("Fb Lowpass"))      \
    F(zelittlechorus_f1,             float_family(per_channel, 200.0f, 5000.0f, 0.0001f, 1.0f, 2500.0f).shown_as("F1"))    \
    F(zelittlechorus_f0,             float_family(per_channel, 200.0f, 5000.0f, 0.0001f, 1.0f, 1000.0f).shown_as("F0"))    \
    F(zelittlechorus_r,              float_family(per_channel, 0.3f, 0.99f, 0.0001f, 1.0f, 0.7f).shown_as("R"))            \
    F(zelittlechorus_lfof,           float_family(per_channel, 0.0f, 20.0f, 0.0001f, 1.0f, 0.125f).shown_as("LFO F Rate")) \
    F(zelittlechorus_lfoa,           float_family(per_channel, 0.25f, 20.0f, 0.0001f, 1.0f, 7.0f).shown_as("LFO A"))       \
    F(zelittlechorus_lfob,           float_family(per_channel, 0.0625f, 10.0f, 0.0001f, 1.0f, 3.25f).shown_as("LFO B"))    \
    F(zelittlechorus_lfomix,         float_family(per_channel, 0.0f, 1.0f, 0.0001f, 1.0f, 0.2f).shown_as("LFO AB Mix"))    \
    F(zelittlechorus_depth,          float_family(per_channel, 1.0f, 17.0f, 0.0001f, 1.0f, 8.0f).shown_as("Mod Depth"))    \
    F(zelittlechorus_selfpm,         float_family(per_channel, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f).shown_as("Self PM"))
// clang-format on
