/*
 * Makes eight families for a gate, three numeric and five choices. Dec Shape and Det Shape are
 * separate parameters that draw on one name list, so they can differ in value but not in wording.
 * Every choice starts at index 0, which gives Linear for both shapes, Stereo detection and the
 * Transient output.
 */
#pragma once

// The parameter families of ":Dynamics Transient Gate", effect type 45.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// Shared by the gate's decay and detector curves.
inline constexpr std::string_view transient_gate_shape_names[] = {
    "Linear", "Squared", "Cubic", "Quadratic", "Quintic",
};
// Five names leave indices 5 to 15 spare; a new shape appended here appears in both parameters at
// index 5.
inline constexpr choice_list transient_gate_shape{transient_gate_shape_names, 16};

inline constexpr std::string_view transient_gate_detect_channels_names[] = {"Stereo", "Mid", "L", "R"};
// Four of 16 slots are named, so 4 to 15 stay spare.
inline constexpr choice_list transient_gate_detect_channels{transient_gate_detect_channels_names, 16};

inline constexpr std::string_view transient_gate_output_names[] = {"Transient", "Tonal"};
// This list has 8 slots rather than 16: the largest index is 7, with 2 to 7 spare.
inline constexpr choice_list transient_gate_output{transient_gate_output_names, 8};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_TRANSIENT_GATE_FAMILIES(F)                                                                                                   \
    F(transient_gate_decay,           float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 25.0f).shown_as("Dec Time", "%"))               \
    F(transient_gate_decay_shape,     choice_family(per_channel, choices::transient_gate_shape, 0).shown_as("Dec Shape"))                 \
    F(transient_gate_detect_recovery, float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 35.0f).shown_as("Det Recov", "%"))              \
    F(transient_gate_detect_shape,    choice_family(per_channel, choices::transient_gate_shape, 0).shown_as("Det Shape"))                 \
    F(transient_gate_detect_hipass,   frequency_family(per_channel, 3.4868205f, 83.2131f, 0.0f, 1.0f, 38.369507f).shown_as("Det Hipass")) \
    F(transient_gate_detect_channels, choice_family(per_channel, choices::transient_gate_detect_channels, 0).shown_as("Det Chnl"))        \
    F(transient_gate_output,          choice_family(per_channel, choices::transient_gate_output, 0).shown_as("Output"))                   \
    F(transient_gate_oversampling,    choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))
// clang-format on
