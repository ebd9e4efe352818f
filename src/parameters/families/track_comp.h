/*
 * Lays out a compressor as fifteen families, thirteen floats and two choices. Ratio, Attack,
 * Release and FB RMS use 0.6 as the number before the default, the other floats 1.0. Ratio begins
 * at 0.8, so code that reads it must accept values below 1, and Attack begins at 0.001 ms, so its
 * range excludes zero. Range runs from -40 to 0 and starts at -40, its lower end. The oversampling
 * names come from choice_lists.h, included so that they are declared before the macro is expanded.
 */
#pragma once

// The parameter families of ":Dynamics Track Comp", effect type 39.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// "On" comes first, so the default index 1 leaves auto gain off.
inline constexpr std::string_view track_comp_autogain_names[] = {"On", "Off"};
// The count matches the two names, which makes 1 the largest index as well as the default. Code
// that treats this value as a flag has to read 0 as on and 1 as off, the reverse of a list that
// begins with Off.
inline constexpr choice_list track_comp_autogain{track_comp_autogain_names, 2};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_TRACK_COMP_FAMILIES(F)                                                                                             \
    F(track_comp_compthresh,          float_family(per_channel, -60.0f, 0.0f, 0.01f, 1.0f, 0.0f).shown_as("Thres", "dB"))       \
    F(track_comp_compratio,           float_family(per_channel, 0.8f, 20.0f, 0.05f, 0.6f, 4.0f).shown_as("Ratio"))              \
    F(track_comp_compattack,          float_family(per_channel, 0.001f, 100.0f, 0.01f, 0.6f, 10.0f).shown_as("Attack", "ms"))   \
    F(track_comp_comprelease,         float_family(per_channel, 20.0f, 1500.0f, 0.01f, 0.6f, 200.0f).shown_as("Release", "ms")) \
    F(track_comp_compknee,            float_family(per_channel, 0.0f, 12.0f, 0.01f, 1.0f, 4.5f).shown_as("Knee", "dB"))         \
    F(track_comp_scfreq,              float_family(per_channel, 20.0f, 350.0f, 1.0f, 1.0f, 70.0f).shown_as("Sidech HP", "Hz"))  \
    F(track_comp_compfeedbk,          float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 25.0f).shown_as("Feedbk", "%"))      \
    F(track_comp_compwindow,          float_family(per_channel, 0.0f, 150.0f, 0.01f, 0.6f, 0.0f).shown_as("FB RMS", "ms"))      \
    F(track_comp_dbgain,              float_family(per_channel, -24.0f, 24.0f, 0.01f, 1.0f, 0.0f).shown_as("In Gain", "dB"))    \
    F(track_comp_dbtrim,              float_family(per_channel, -24.0f, 24.0f, 0.01f, 1.0f, 0.0f).shown_as("Out Gain", "dB"))   \
    F(track_comp_comprange,           float_family(per_channel, -40.0f, 0.0f, 0.01f, 1.0f, -40.0f).shown_as("Range", "dB"))     \
    F(track_comp_saturation,          float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 25.0f).shown_as("Sat", "%"))         \
    F(track_comp_linkamount,          float_family(per_channel, 0.0f, 100.0f, 1.0f, 1.0f, 50.0f).shown_as("St Link", "%"))      \
    F(track_comp_autogain,            choice_family(per_channel, choices::track_comp_autogain, 1).shown_as("AGC"))              \
    F(track_comp_oversampling,        choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))
// clang-format on
