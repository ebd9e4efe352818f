/*
 * Turns the settings of a bit and sample-rate crusher into eight families, five choices and three
 * floats. By default DownSmpl is Repeat Samples, UpSmpl is Off and Blanking is On, so index 0 is
 * not the starting value everywhere.
 */
#pragma once

// The parameter families of ":Distortion Signal Crusher", effect type 40.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// These indices do not carry over to the upsampling list: Linear Interp is 3 here but 1 there, and
// Cosine interp is 4 here but 2 there.
inline constexpr std::string_view signal_crusher_down_names[] = {
    "Off", "Repeat Samples", "Drop Samples", "Linear Interp", "Cosine interp",
};
// All five slots are named; index 4 is the largest value.
inline constexpr choice_list signal_crusher_down{signal_crusher_down_names, 5};

// Serves both DS Mode and US Mode, so a change to the names or the count alters both parameters.
inline constexpr std::string_view signal_crusher_filter_placement_names[] = {"Off", "Pre", "Post"};
inline constexpr choice_list signal_crusher_filter_placement{signal_crusher_filter_placement_names, 3};

inline constexpr std::string_view signal_crusher_up_names[] = {"Off", "Linear Interp", "Cosine interp"};
inline constexpr choice_list signal_crusher_up{signal_crusher_up_names, 3};

inline constexpr std::string_view signal_crusher_blank_names[] = {"Off", "On"};
// Off must stay first: the Blanking default of 1 means On only while this order holds.
inline constexpr choice_list signal_crusher_blank{signal_crusher_blank_names, 2};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_SIGNAL_CRUSHER_FAMILIES(F)                                                                                                     \
    F(signal_crusher_down,                     choice_family(per_channel, choices::signal_crusher_down, 1).shown_as("DownSmpl"))            \
    F(signal_crusher_dnfilt,                   choice_family(per_channel, choices::signal_crusher_filter_placement, 0).shown_as("DS Mode")) \
    F(signal_crusher_up,                       choice_family(per_channel, choices::signal_crusher_up, 0).shown_as("UpSmpl"))                \
    F(signal_crusher_upfilt,                   choice_family(per_channel, choices::signal_crusher_filter_placement, 0).shown_as("US Mode")) \
    F(signal_crusher_ratio,                    float_family(per_channel, 1.0f, 32.0f, 1.0f, 1.0f, 20.0f).shown_as("SRate Div", "factor"))   \
    F(signal_crusher_bits,                     float_family(per_channel, 0.0f, 24.0f, 0.001f, 1.0f, 10.0f).shown_as("Bits"))                \
    F(signal_crusher_dither,                   float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 100.0f).shown_as("Dither", "%"))        \
    F(signal_crusher_blank,                    choice_family(per_channel, choices::signal_crusher_blank, 1).shown_as("Blanking"))
// clang-format on
