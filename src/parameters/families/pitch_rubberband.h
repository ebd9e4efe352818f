/*
 * Describes a pitch effect as four rows, two numeric and two choices, that come into being only
 * where the macro is expanded, so choices:: and the family builders must be visible at that point.
 */
#pragma once

// The parameter families of ":Pitch Rubberband", effect type 48.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

inline constexpr std::string_view rubberband_mode_names[] = {"Smooth", "Multitimbral", "Two sources", "Standard"};
// Indices 4 to 15 are spare, so a name appended here leaves the largest index at 15.
inline constexpr choice_list rubberband_mode{rubberband_mode_names, 16};

inline constexpr std::string_view rubberband_formant_mode_names[] = {"Formant Shifted", "Formant Preserved"};
// Two names in 16 slots; index 0, the default, is Formant Shifted.
inline constexpr choice_list rubberband_formant_mode{rubberband_formant_mode_names, 16};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_PITCH_RUBBERBAND_FAMILIES(F)                                                                                  \
    F(rubberband_semitones,     float_family(per_channel, -36.0f, 36.0f, 1.0f, 1.0f, 0.0f).shown_as("Amt", "Semitones"))   \
    F(rubberband_detune,        float_family(per_channel, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f).shown_as("Detune", "Semitones")) \
    F(rubberband_mode,          choice_family(per_channel, choices::rubberband_mode, 0).shown_as("Mode"))                  \
    F(rubberband_formant_mode,  choice_family(per_channel, choices::rubberband_formant_mode, 0).shown_as("Formant"))
// clang-format on
