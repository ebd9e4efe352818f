/*
 * Pairs a table of names with a macro list that hands F a name and a builder expression for each
 * parameter; expanding the list is left to the code that supplies F.
 */
#pragma once

// The parameter families of ":Distortion Busscolors4", effect type 6.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The default is the position 0, "Dark", so whatever name stands first becomes the default.
inline constexpr std::string_view busscolors4_color_names[] = {
    "Dark", "Rock", "Lush", "Vibe", "Holo", "Punch", "Steel", "Tube",
};
// The 8 is typed by hand and not taken from the array; adding a name leaves it unchanged.
inline constexpr choice_list busscolors4_color{busscolors4_color_names, 8};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_BUSSCOLORS4_FAMILIES(F)                                                                                             \
    F(busscolors4_drive,                  float_family(per_channel, -24.0f, 24.0f, 0.01f, 1.0f, 0.0f).shown_as("Drive", "dB"))   \
    F(busscolors4_color,                  choice_family(per_channel, choices::busscolors4_color, 0).shown_as("Color"))           \
    F(busscolors4_dry_wet,                float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.3f, 100.0f).shown_as("Dry/Wet", "%"))
// clang-format on
