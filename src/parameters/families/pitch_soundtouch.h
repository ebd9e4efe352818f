/*
 * Defines the rows for a pitch effect with a coarse shift of up to 36 semitones either way in
 * steps of 1, a detune of up to 1 semitone in steps of 0.01, and a mode choice.
 */
#pragma once

// The parameter families of ":Pitch Soundtouch", effect type 49.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

inline constexpr std::string_view soundtouch_mode_names[] = {"Normal", "AA-8", "AA-32", "AA-128"};
// Four names leave indices 4 to 15 spare.
inline constexpr choice_list soundtouch_mode{soundtouch_mode_names, 16};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_PITCH_SOUNDTOUCH_FAMILIES(F)                                                                                  \
    F(soundtouch_semitones,     float_family(per_channel, -36.0f, 36.0f, 1.0f, 1.0f, 0.0f).shown_as("Amt", "Semitones"))   \
    F(soundtouch_detune,        float_family(per_channel, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f).shown_as("Detune", "Semitones")) \
    F(soundtouch_mode,          choice_family(per_channel, choices::soundtouch_mode, 0).shown_as("Mode"))
// clang-format on
