#pragma once

// The parameter families of ":Filter Crossover LR", effect type 42.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

// The families are global: only channel 1 can split its signal into bands for the other channels.
// clang-format off
#define QELM_LR_CROSSOVER_FAMILIES(F)                                                                                                      \
    F(lr_crossv_band1_frequency,               frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 49.17508f).shown_as("1.Freq"))  \
    F(lr_crossv_band1_diff,                    float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("1.LR-Diff", "%"))        \
    F(lr_crossv_band1_mode,                    choice_family(global, choices::crossover_slope, 1).shown_as("1.Mode"))                      \
    F(lr_crossv_band1_out,                     choice_family(global, choices::crossover_band_output, 1).shown_as("1.Send"))                \
    F(lr_crossv_band2_frequency,               frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 66.911644f).shown_as("2.Freq")) \
    F(lr_crossv_band2_diff,                    float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("2.LR-Diff", "%"))        \
    F(lr_crossv_band2_mode,                    choice_family(global, choices::crossover_slope, 1).shown_as("2.Mode"))                      \
    F(lr_crossv_band2_out,                     choice_family(global, choices::crossover_band_output, 2).shown_as("2.Send"))                \
    F(lr_crossv_band3_frequency,               frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 108.86314f).shown_as("3.Freq")) \
    F(lr_crossv_band3_diff,                    float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("3.LR-Diff", "%"))        \
    F(lr_crossv_band3_mode,                    choice_family(global, choices::crossover_slope, 1).shown_as("3.Mode"))                      \
    F(lr_crossv_band3_out,                     choice_family(global, choices::crossover_band_output, 3).shown_as("3.Send"))
// clang-format on
