/*
 * Defines the rows of a four-band equalizer whose bands, unlike those of eq4x.h, have different
 * limits. The lower frequency bound rises from band to band (39.48682, 55.349957, 70.141884,
 * 79.34996) while the upper one stays at 135.07623, and the upper Q limit grows from 1.0 through
 * 2.5 and 3.0 to 5.0. Copying one band's row over another would lose these differences. Both
 * choice lists are local, so the shared choice header is not needed.
 */
#pragma once

// The parameter families of ":EQ 4-band LinPh", effect type 46.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// This table is not interchangeable with the band types in eq4x.h. Indexes 0 to 3 carry the same
// names in both, but index 4 is "LowPass" here and "Allpass" there, and index 5 is "HighPass" here
// and "Butterworth LP" there. An index carried from one effect to the other would therefore pick a
// different type from 4 upwards.
inline constexpr std::string_view lin_eq4x_band_type_names[] = {
    "Off", "Peak", "LowShelf", "HighShelf", "LowPass", "HighPass",
};
// All four band rows refer to this one list and pass 0, "Off". It has six names although the
// second argument is 16.
inline constexpr choice_list lin_eq4x_band_type{lin_eq4x_band_type_names, 16};

// The quality row passes 0, "Normal"; the names at 1 and 2 follow in the order shown, so a new
// entry belongs at the end if those indexes are to hold.
inline constexpr std::string_view lin_eq4x_quality_names[] = {"Normal", "Very-High", "Snake oil"};
// The 8 exceeds the three names, whose indexes end at 2.
inline constexpr choice_list lin_eq4x_quality{lin_eq4x_quality_names, 8};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_LIN_EQ4X_FAMILIES(F)                                                                                                       \
    F(lin_eq4x_band1_type,            choice_family(per_channel, choices::lin_eq4x_band_type, 0).shown_as("1.Type"))                    \
    F(lin_eq4x_band1_gain,            float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("1.Gain", "dB"))       \
    F(lin_eq4x_band1_freq,            frequency_family(per_channel, 39.48682f, 135.07623f, 0.0f, 1.0f, 43.349957f).shown_as("1.Freq"))  \
    F(lin_eq4x_band1_q,               float_family(per_channel, 0.1f, 1.0f, 0.0001f, 0.9f, 0.70710677f).shown_as("1.Q"))                \
    F(lin_eq4x_band2_type,            choice_family(per_channel, choices::lin_eq4x_band_type, 0).shown_as("2.Type"))                    \
    F(lin_eq4x_band2_gain,            float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("2.Gain", "dB"))       \
    F(lin_eq4x_band2_freq,            frequency_family(per_channel, 55.349957f, 135.07623f, 0.0f, 1.0f, 62.369507f).shown_as("2.Freq")) \
    F(lin_eq4x_band2_q,               float_family(per_channel, 0.1f, 2.5f, 0.0001f, 0.8f, 0.70710677f).shown_as("2.Q"))                \
    F(lin_eq4x_band3_type,            choice_family(per_channel, choices::lin_eq4x_band_type, 0).shown_as("3.Type"))                    \
    F(lin_eq4x_band3_gain,            float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("3.Gain", "dB"))       \
    F(lin_eq4x_band3_freq,            frequency_family(per_channel, 70.141884f, 135.07623f, 0.0f, 1.0f, 83.2131f).shown_as("3.Freq"))   \
    F(lin_eq4x_band3_q,               float_family(per_channel, 0.1f, 3.0f, 0.0001f, 0.6f, 0.70710677f).shown_as("3.Q"))                \
    F(lin_eq4x_band4_type,            choice_family(per_channel, choices::lin_eq4x_band_type, 0).shown_as("4.Type"))                    \
    F(lin_eq4x_band4_gain,            float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("4.Gain", "dB"))       \
    F(lin_eq4x_band4_freq,            frequency_family(per_channel, 79.34996f, 135.07623f, 0.0f, 1.0f, 102.23264f).shown_as("4.Freq"))  \
    F(lin_eq4x_band4_q,               float_family(per_channel, 0.1f, 5.0f, 0.0001f, 0.3f, 0.70710677f).shown_as("4.Q"))                \
    F(lin_eq4x_band1_tolerance,       float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("1.LR-Diff", "%"))         \
    F(lin_eq4x_band2_tolerance,       float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("2.LR-Diff", "%"))         \
    F(lin_eq4x_band3_tolerance,       float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("3.LR-Diff", "%"))         \
    F(lin_eq4x_band4_tolerance,       float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("4.LR-Diff", "%"))         \
    F(lin_eq4x_quality,               choice_family(per_channel, choices::lin_eq4x_quality, 0).shown_as("Quality"))
// clang-format on
