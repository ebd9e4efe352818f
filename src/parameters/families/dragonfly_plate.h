/*
 * Hands F one reverb's parameters, with a small algorithm table for the single choice entry.
 * Frequencies are note numbers with 69 at 440 Hz, so the damping and high cut range of 83.2131 to
 * 131.21309 means 1000 to 16000 Hz. Both default to the top of that range, and the low cut
 * defaults to the bottom of its own, -80, which is about 0.08 Hz.
 */
#pragma once

// The parameter families of ":Reverb Dragonfly Plate", effect type 32.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The macro's default of 0 selects "Simple"; reordering the names would change the default
// algorithm without touching the macro.
inline constexpr std::string_view df_plate_algorithm_names[] = {"Simple", "Nested", "Tank"};
// The 3 equals the name count but is a separate literal, so check it whenever the array grows or
// shrinks.
inline constexpr choice_list df_plate_algorithm{df_plate_algorithm_names, 3};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_DRAGONFLY_PLATE_FAMILIES(F)                                                                                                 \
    F(df_plate_algorithm,              choice_family(per_channel, choices::df_plate_algorithm, 0).shown_as("Algo"))                      \
    F(df_plate_predelay,               float_family(per_channel, 0.0f, 100.0f, 0.1f, 0.8f, 10.0f).shown_as("Predelay", "ms"))            \
    F(df_plate_decay,                  float_family(per_channel, 0.1f, 10.0f, 0.1f, 0.8f, 2.0f).shown_as("Decay", "s"))                  \
    F(df_plate_early_damp,             frequency_family(per_channel, 83.2131f, 131.21309f, 0.0f, 1.0f, 131.21309f).shown_as("Damp"))     \
    F(df_plate_low_cut,                frequency_family(per_channel, -80.0f, 55.349957f, 0.0f, 1.0f, -80.0f).shown_as("Low Cut"))        \
    F(df_plate_high_cut,               frequency_family(per_channel, 83.2131f, 131.21309f, 0.0f, 1.0f, 131.21309f).shown_as("High Cut")) \
    F(df_plate_ducking_threshold,      float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))        \
    F(df_plate_ducking_speed,          float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))            \
    F(df_plate_width,                  float_family(per_channel, 50.0f, 150.0f, 0.1f, 1.0f, 100.0f).shown_as("Width", "%"))
// clang-format on
