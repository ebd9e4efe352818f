/*
 * Builds six parameter families through a list macro: F receives a family name and the expression
 * that creates it, once per row, and the Mode row depends on the name list defined above the
 * macro.
 */
#pragma once

// The parameter families of ":Pitch Naive", effect type 47.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The divisor is 2 to the power of index + 1: the default index 1 reads SR/4 and index 8 reads
// SR/512.
inline constexpr std::string_view naive_pitch_mode_names[] = {
    "SR/2", "SR/4", "SR/8", "SR/16", "SR/32", "SR/64", "SR/128", "SR/256", "SR/512",
};
// Nine names sit in 32 slots, so indices 9 to 31 are spare for later modes.
inline constexpr choice_list naive_pitch_mode{naive_pitch_mode_names, 32};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_PITCH_NAIVE_FAMILIES(F)                                                                                          \
    F(naive_pitch_amt,          float_family(per_channel, -24.0f, 24.0f, 1.0f, 1.0f, 0.0f).shown_as("Amt", "Semitones"))      \
    F(naive_pitch_count,        int_family(per_channel, 1, 12, 1).shown_as("Count"))                                          \
    F(naive_pitch_detune,       float_family(per_channel, -12.0f, 12.0f, 0.001f, 1.0f, 0.0f).shown_as("Detune", "Semitones")) \
    F(naive_pitch_width,        float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Width", "%"))          \
    F(naive_pitch_mode,         choice_family(per_channel, choices::naive_pitch_mode, 1).shown_as("Mode"))                    \
    F(naive_pitch_oversample,   choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))
// clang-format on
