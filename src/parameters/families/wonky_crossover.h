/*
 * Declares the slope list and the families of a three-band crossover, with the same four settings
 * for each band: frequency, left-right difference, slope and destination. Being global, each
 * family makes one parameter instead of eight, so the whole set takes 12. The three frequencies
 * share one range, 20 Hz to 20 kHz in note numbers, and differ in their defaults: 49.17508 is 140
 * Hz, 66.911644 is 390 Hz and 108.86314 is 4400 Hz. The destinations default to entries 1, 2 and 3
 * of a list shared through choice_lists.h.
 */
#pragma once

// The parameter families of ":Filter Crossover WTF", effect type 43.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// Slopes of the WTF crossover, in 6 dB steps.
inline constexpr std::string_view crossover_fine_slope_names[] = {
    "Off", "6dB/Oct", "12dB/Oct", "18dB/Oct", "24dB/Oct", "30dB/Oct", "36dB/Oct", "42dB/Oct", "48dB/Oct",
};
// The index times 6 gives the slope in dB, so the default of 1 is "6dB/Oct" and index 8 is
// "48dB/Oct". Indices 9 to 14 are reserved and read "future choice"; a steeper slope can take
// index 9 without moving the others.
inline constexpr choice_list crossover_fine_slope{crossover_fine_slope_names, 15};

} // namespace qelm::parameters::choices

// The families are global: only channel 1 can split its signal into bands for the other channels.
// clang-format off
#define QELM_WONKY_CROSSOVER_FAMILIES(F)                                                                                          \
    F(wonky_crossv_band1_frequency,   frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 49.17508f).shown_as("1.Freq"))  \
    F(wonky_crossv_band1_diff,        float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("1.LR-Diff", "%"))        \
    F(wonky_crossv_band1_mode,        choice_family(global, choices::crossover_fine_slope, 1).shown_as("1.Mode"))                 \
    F(wonky_crossv_band1_out,         choice_family(global, choices::crossover_band_output, 1).shown_as("1.Send"))                \
    F(wonky_crossv_band2_frequency,   frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 66.911644f).shown_as("2.Freq")) \
    F(wonky_crossv_band2_diff,        float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("2.LR-Diff", "%"))        \
    F(wonky_crossv_band2_mode,        choice_family(global, choices::crossover_fine_slope, 1).shown_as("2.Mode"))                 \
    F(wonky_crossv_band2_out,         choice_family(global, choices::crossover_band_output, 2).shown_as("2.Send"))                \
    F(wonky_crossv_band3_frequency,   frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 108.86314f).shown_as("3.Freq")) \
    F(wonky_crossv_band3_diff,        float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("3.LR-Diff", "%"))        \
    F(wonky_crossv_band3_mode,        choice_family(global, choices::crossover_fine_slope, 1).shown_as("3.Mode"))                 \
    F(wonky_crossv_band3_out,         choice_family(global, choices::crossover_band_output, 3).shown_as("3.Send"))
// clang-format on
