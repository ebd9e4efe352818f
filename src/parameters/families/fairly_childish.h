/*
 * Feeds seven parameter rows to a caller-supplied macro F, five of them numeric and two picked
 * from lists. The time constant is a float family running from 1 to 6, not a choice, so it has no
 * name table. The AGC list is defined here, while the oversampling list comes from the shared
 * header.
 */
#pragma once

// The parameter families of ":Dynamics DazidoDuvorozo", effect type 12.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The AGC range row passes 0, which selects "Left/Right"; "Lat/Vert" is index 1.
inline constexpr std::string_view fairly_childish_agc_range_names[] = {"Left/Right", "Lat/Vert"};
// Here the second argument equals the number of names, which does not hold for every list in the
// sibling headers.
inline constexpr choice_list fairly_childish_agc_range{fairly_childish_agc_range_names, 2};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_FAIRLY_CHILDISH_FAMILIES(F)                                                                                      \
    F(fairly_childish_threshold,     float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, 0.0f).shown_as("Thres", "dB"))       \
    F(fairly_childish_bias,          float_family(per_channel, 0.1f, 100.0f, 0.1f, 1.0f, 70.0f).shown_as("Bias"))             \
    F(fairly_childish_time_constant, float_family(per_channel, 1.0f, 6.0f, 1.0f, 1.0f, 1.0f).shown_as("Time K"))              \
    F(fairly_childish_rms_window,    float_family(per_channel, 1.0f, 10000.0f, 1.0f, 1.0f, 100.0f).shown_as("RMS Win"))       \
    F(fairly_childish_makeup,        float_family(per_channel, -30.0f, 30.0f, 0.1f, 1.0f, 0.0f).shown_as("Gain", "dB"))       \
    F(fairly_childish_agc_range,     choice_family(per_channel, choices::fairly_childish_agc_range, 0).shown_as("AGC Range")) \
    F(fairly_childish_oversampling,  choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))
// clang-format on
