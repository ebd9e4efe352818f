/*
 * Lists the rows of a four-band equalizer for a caller-supplied macro F, in the order in which F
 * will see them. Each band contributes type, gain, frequency and Q, with the same numbers in all
 * four bands. The left/right difference rows follow as a separate block after band 4, then the
 * topology and upsampling rows. A change to one band's range therefore has to be repeated in the
 * other three if the bands are to stay alike. The upsampling row uses choices::oversampling, which
 * is not declared here and is the reason for including the shared choice lists.
 */
#pragma once

// The parameter families of ":EQ 4-band", effect type 23.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The four band-type families share one list, so every band offers the same types.
inline constexpr std::string_view eq4x_band_type_names[] = {
    "Off",  "Peak",  "LowShelf",  "HighShelf",  "Allpass",  "Butterworth LP",  "Butterworth HP",
    "Tilt", "Presence HiShelf",  "Allpass 1-pole",  "Peak BP",
};
// The number 30 is not the count of names: the table holds eleven, at indexes 0 to 10. Adding a
// name at the end leaves the existing indexes alone, while inserting one earlier shifts all those
// after it; the type rows pass 0 and so rely on "Off" staying first.
inline constexpr choice_list eq4x_band_type{eq4x_band_type_names, 30};

// Several entries contain commas inside the quotes, so "L:1-3, R:2-4" is one name, at index 3, and
// the table has eight names in all. The row that uses this list is named after band 4, but its
// label is plain "Topology", without the "4." prefix that the band 4 rows carry.
inline constexpr std::string_view eq4x_band4_topology_names[] = {
    "Stereo", "L", "R", "L:1-3, R:2-4", "M", "S", "M:1-3, S:2-4", "1L, 2R, 3M, 4S",
};
// As with the band types, the second argument (16) is larger than the number of names (8), so
// neither can be derived from the other.
inline constexpr choice_list eq4x_band4_topology{eq4x_band4_topology_names, 16};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_EQ4X_FAMILIES(F)                                                                                               \
    F(eq4x_band1_type,          choice_family(per_channel, choices::eq4x_band_type, 0).shown_as("1.Type"))                  \
    F(eq4x_band1_gain,          float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("1.Gain", "dB")) \
    F(eq4x_band1_freq,          frequency_family(per_channel, 15.48682f, 135.07623f, 0.0f, 1.0f, 69.0f).shown_as("1.Freq")) \
    F(eq4x_band1_q,             float_family(per_channel, 0.1f, 20.0f, 0.0001f, 0.3f, 0.5f).shown_as("1.Q/Order"))          \
    F(eq4x_band2_type,          choice_family(per_channel, choices::eq4x_band_type, 0).shown_as("2.Type"))                  \
    F(eq4x_band2_gain,          float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("2.Gain", "dB")) \
    F(eq4x_band2_freq,          frequency_family(per_channel, 15.48682f, 135.07623f, 0.0f, 1.0f, 69.0f).shown_as("2.Freq")) \
    F(eq4x_band2_q,             float_family(per_channel, 0.1f, 20.0f, 0.0001f, 0.3f, 0.5f).shown_as("2.Q/Order"))          \
    F(eq4x_band3_type,          choice_family(per_channel, choices::eq4x_band_type, 0).shown_as("3.Type"))                  \
    F(eq4x_band3_gain,          float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("3.Gain", "dB")) \
    F(eq4x_band3_freq,          frequency_family(per_channel, 15.48682f, 135.07623f, 0.0f, 1.0f, 69.0f).shown_as("3.Freq")) \
    F(eq4x_band3_q,             float_family(per_channel, 0.1f, 20.0f, 0.0001f, 0.3f, 0.5f).shown_as("3.Q/Order"))          \
    F(eq4x_band4_type,          choice_family(per_channel, choices::eq4x_band_type, 0).shown_as("4.Type"))                  \
    F(eq4x_band4_gain,          float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("4.Gain", "dB")) \
    F(eq4x_band4_freq,          frequency_family(per_channel, 15.48682f, 135.07623f, 0.0f, 1.0f, 69.0f).shown_as("4.Freq")) \
    F(eq4x_band4_q,             float_family(per_channel, 0.1f, 20.0f, 0.0001f, 0.3f, 0.5f).shown_as("4.Q/Order"))          \
    F(eq4x_band1_tolerance,     float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("1.LR-Diff", "%"))   \
    F(eq4x_band2_tolerance,     float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("2.LR-Diff", "%"))   \
    F(eq4x_band3_tolerance,     float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("3.LR-Diff", "%"))   \
    F(eq4x_band4_tolerance,     float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("4.LR-Diff", "%"))   \
    F(eq4x_band4_topology,      choice_family(per_channel, choices::eq4x_band4_topology, 0).shown_as("Topology"))           \
    F(eq4x_upsampling,          choice_family(per_channel, choices::oversampling, 0).shown_as("Upsample"))
// clang-format on
