/*
 * Builds the rows for three crossover points, each with a frequency, a left/right difference, a
 * slope mode and a send, and then adds one quality row per point at the end. Slopes and send
 * targets come from the shared choice lists, and the quality names are declared here. The send
 * rows pass 1, 2 and 3, so each point selects a different entry of the same output list. The
 * quality indexes 7, 6 and 4 fall as the frequencies passed by the three points rise.
 */
#pragma once

// The parameter families of ":Filter Crossover Lin", effect type 44.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// Counting from 0, the quality rows select "180Hz" (7) for point 1, "400Hz" (6) for point 2 and
// "2.5kHz" (4) for point 3. The table wraps over two lines; leaving out the comma after "20Hz"
// would compile, but would join it with the next literal into "20Hz20Hz Ultra".
inline constexpr std::string_view crossover_quality_names[] = {
    "15kHz Broken", "15kHz Bad", "15kHz", "5kHz", "2.5kHz", "1kHz", "400Hz", "180Hz", "100Hz", "50Hz", "20Hz",
    "20Hz Ultra", "20Hz Insane",
};
// Thirteen names are present, at indexes 0 to 12, while the second argument is 16. The name has no
// effect prefix, so another list called crossover_quality in this namespace would clash with it.
inline constexpr choice_list crossover_quality{crossover_quality_names, 16};

} // namespace qelm::parameters::choices

// The families are global: only channel 1 can split its signal into bands for the other channels.
// clang-format off
#define QELM_LINPHASE_IIR_CROSSOVER_FAMILIES(F)                                                                                   \
    F(lin_iir_crossv_band1_frequency, frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 53.52592f).shown_as("1.Freq"))  \
    F(lin_iir_crossv_band1_diff,      float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("1.LR-Diff", "%"))        \
    F(lin_iir_crossv_band1_mode,      choice_family(global, choices::crossover_slope, 1).shown_as("1.Mode"))                      \
    F(lin_iir_crossv_band1_out,       choice_family(global, choices::crossover_band_output, 1).shown_as("1.Send"))                \
    F(lin_iir_crossv_band2_frequency, frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 76.789116f).shown_as("2.Freq")) \
    F(lin_iir_crossv_band2_diff,      float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("2.LR-Diff", "%"))        \
    F(lin_iir_crossv_band2_mode,      choice_family(global, choices::crossover_slope, 1).shown_as("2.Mode"))                      \
    F(lin_iir_crossv_band2_out,       choice_family(global, choices::crossover_band_output, 2).shown_as("2.Send"))                \
    F(lin_iir_crossv_band3_frequency, frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 104.39951f).shown_as("3.Freq")) \
    F(lin_iir_crossv_band3_diff,      float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("3.LR-Diff", "%"))        \
    F(lin_iir_crossv_band3_mode,      choice_family(global, choices::crossover_slope, 1).shown_as("3.Mode"))                      \
    F(lin_iir_crossv_band3_out,       choice_family(global, choices::crossover_band_output, 3).shown_as("3.Send"))                \
    F(lin_iir_crossv_band1_quality,   choice_family(global, choices::crossover_quality, 7).shown_as("1.Quality"))                 \
    F(lin_iir_crossv_band2_quality,   choice_family(global, choices::crossover_quality, 6).shown_as("2.Quality"))                 \
    F(lin_iir_crossv_band3_quality,   choice_family(global, choices::crossover_quality, 4).shown_as("3.Quality"))
// clang-format on
