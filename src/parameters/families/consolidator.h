/*
 * Builds one effect's parameter list from two local choice tables, a shared oversampling list and
 * plain ranges, all handed to F as name and builder pairs. The frequency entry is in note numbers,
 * where 69 is 440 Hz: its range 15.48682 to 71.2131 is 20 to 500 Hz, and its default 38.369507 is
 * 75 Hz.
 */
#pragma once

// The parameter families of ":Dynamics Consolidator", effect type 10.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The default is position 2, the last name here: "Hard", not "Gentle".
inline constexpr std::string_view consolidator_mode_names[] = {"Gentle", "Dynamic", "Hard"};
// Keep the 3 in mind when adding a mode, since it does not follow the array.
inline constexpr choice_list consolidator_mode{consolidator_mode_names, 3};

// Position 0, "Stereo", is the default.
inline constexpr std::string_view consolidator_st_mode_names[] = {"Stereo", "Mid/Side"};
// As above, the 2 is a literal beside a two-name array.
inline constexpr choice_list consolidator_st_mode{consolidator_st_mode_names, 2};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_CONSOLIDATOR_FAMILIES(F)                                                                                              \
    F(consolidator_mode,             choice_family(per_channel, choices::consolidator_mode, 2).shown_as("Mode"))                   \
    F(consolidator_ingain,           float_family(per_channel, 0.0f, 24.0f, 0.01f, 1.0f, 0.0f).shown_as("In Gain", "dB"))          \
    F(consolidator_sidechain_freq,   frequency_family(per_channel, 15.48682f, 71.2131f, 0.0f, 1.0f, 38.369507f).shown_as("SC HP")) \
    F(consolidator_trim,             float_family(per_channel, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f).shown_as("Out Gain", "dB"))       \
    F(consolidator_channel_link,     float_family(per_channel, 0.0f, 100.0f, 1.0f, 1.0f, 0.0f).shown_as("St Mode", "%"))           \
    F(consolidator_st_mode,          choice_family(per_channel, choices::consolidator_st_mode, 0).shown_as("St Mode"))             \
    F(consolidator_oversampling,     choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))
// clang-format on
