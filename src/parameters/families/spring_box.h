/*
 * Sets up eleven families for a delay with timing, feedback, ducking and chorus controls. Density
 * and Dens Sync are both in ms, but Density cannot go below 1 while Dens Sync reaches 0, its
 * default, and their range numbers differ, 0.8 against 0.7. Feedbk stops at 99 and Late Bias at
 * 95, so neither range includes a full 100 percent. Duck Thres starts at its top value, 12 dB.
 */
#pragma once

// The parameter families of ":Delay Spring Box", effect type 5.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

inline constexpr std::string_view spring_box_shape_names[] = {"even", "long"};
// Index 0, even, is the default; both slots are in use.
inline constexpr choice_list spring_box_shape{spring_box_shape_names, 2};

inline constexpr std::string_view spring_box_chorus_alignment_names[] = {"independent", "linked"};
// The default 0 selects independent, so swapping the names would make linked the starting label
// without any change to the row below.
inline constexpr choice_list spring_box_chorus_alignment{spring_box_chorus_alignment_names, 2};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_SPRING_BOX_FAMILIES(F)                                                                                                        \
    F(spring_box_density,                 float_family(per_channel, 1.0f, 1000.0f, 0.1f, 0.8f, 50.0f).shown_as("Density", "ms"))           \
    F(spring_box_density_sync,            float_family(per_channel, 0.0f, 1000.0f, 0.1f, 0.7f, 0.0f).shown_as("Dens Sync", "ms"))          \
    F(spring_box_feedback,                float_family(per_channel, 0.0f, 99.0f, 1.0f, 1.0f, 60.0f).shown_as("Feedbk", "%"))               \
    F(spring_box_late_bias,               float_family(per_channel, 0.0f, 95.0f, 1.0f, 1.0f, 80.0f).shown_as("Late Bias", "%"))            \
    F(spring_box_shape,                   choice_family(per_channel, choices::spring_box_shape, 0).shown_as("Shape"))                      \
    F(spring_box_filter,                  frequency_family(per_channel, 43.349957f, 135.07623f, 0.0f, 1.0f, 119.2131f).shown_as("Filter")) \
    F(spring_box_ducking_threshold,       float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))       \
    F(spring_box_ducking_speed,           float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))           \
    F(spring_box_detune,                  float_family(per_channel, 0.0f, 100.0f, 1.0f, 1.0f, 10.0f).shown_as("Detune", "Cents"))          \
    F(spring_box_speed,                   float_family(per_channel, 0.1f, 10.0f, 0.01f, 1.0f, 2.5f).shown_as("Ch Speed", "Hz"))            \
    F(spring_box_chorus_alignment,        choice_family(per_channel, choices::spring_box_chorus_alignment, 0).shown_as("Ch Align"))
// clang-format on
