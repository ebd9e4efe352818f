/*
 * Hands ten gate and expander rows to a caller-supplied macro F, mixing numeric ranges, one
 * frequency and three choices. Threshold, hysteresis and range all have 0 dB as their upper end,
 * so the values are zero or negative. Two of the choice lists are declared here and the
 * oversampling list is shared with other effects.
 */
#pragma once

// The parameter families of ":Dynamics Gate/Expander", effect type 11.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The mode row passes 1, so it selects "Expander", not the first entry as most choice rows here
// do.
inline constexpr std::string_view gate_expander_mode_names[] = {"Gate", "Expander"};
// Both names are covered by the 2 given here: index 0 is "Gate" and index 1 is "Expander".
inline constexpr choice_list gate_expander_mode{gate_expander_mode_names, 2};

// The commas within the parentheses belong to the strings, so "Mono (Sig L, Key R)" is a single
// entry at index 3 and its mirror image is index 4.
inline constexpr std::string_view gate_expander_channel_mode_names[] = {
    "LR", "L", "R", "Mono (Sig L, Key R)", "Mono (Sig R, Key L)",
};
// The second argument matches the five names, and the row using the list passes 0, "LR".
inline constexpr choice_list gate_expander_channel_mode{gate_expander_channel_mode_names, 5};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_GATE_EXPANDER_FAMILIES(F)                                                                                                \
    F(gate_expander_gatethresh,      float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, -60.0f).shown_as("Thres", "dB"))             \
    F(gate_expander_hysteresis,      float_family(per_channel, -12.0f, 0.0f, 0.01f, 1.0f, -3.0f).shown_as("Hyst", "dB"))              \
    F(gate_expander_attack,          float_family(per_channel, 1.0f, 50.0f, 0.1f, 1.0f, 5.0f).shown_as("Attack", "ms"))               \
    F(gate_expander_release,         float_family(per_channel, 10.0f, 2500.0f, 0.1f, 1.0f, 300.0f).shown_as("Release", "ms"))         \
    F(gate_expander_mode,            choice_family(per_channel, choices::gate_expander_mode, 1).shown_as("Mode"))                     \
    F(gate_expander_range,           float_family(per_channel, -60.0f, 0.0f, 0.01f, 1.0f, -40.0f).shown_as("Range", "dB"))            \
    F(gate_expander_sidechain_freq,  frequency_family(per_channel, 15.48682f, 65.038216f, 0.0f, 1.0f, 37.17508f).shown_as("SC Freq")) \
    F(gate_expander_channel_link,    float_family(per_channel, 0.0f, 100.0f, 1.0f, 1.0f, 0.0f).shown_as("Chnl Link", "%"))            \
    F(gate_expander_channel_mode,    choice_family(per_channel, choices::gate_expander_channel_mode, 0).shown_as("Chnl Mod"))         \
    F(gate_expander_oversampling,    choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))
// clang-format on
