/*
 * Supplies the rows for two filters and the envelope follower they share, as a macro that applies
 * F to each row. The order is not simply filter 1 followed by filter 2: after the filter 1 block
 * come the envelope follower and oversampling rows, then the four envelope amounts with the two
 * filters alternating, and only then the filter 2 block. Rows expand in the order written, so
 * whatever F generates in sequence keeps this layout. The two filter blocks use equal ranges and
 * differ only in the index passed for the type.
 */
#pragma once

// The parameter families of ":Filter Filters x2", effect type 37.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// Both filters offer the same models and topologies.
inline constexpr std::string_view filter2x_type_names[] = {
    "Off", "K35", "K35 Asym", "Steiner", "Steiner Asym", "Ladder 4pole", "Ladder 2pole",
};
// The type rows index this list differently: filter 1 passes 1, which is "K35", and filter 2
// passes 0, which is "Off". Moving either name would change what those rows select. The table has
// seven names, at indexes 0 to 6, so the 20 given here is not their count.
inline constexpr choice_list filter2x_type{filter2x_type_names, 20};

// Both topology rows pass 0, "Lowpass". The list is separate from the type list, so model and
// response are chosen independently: type 5 with topology 2 reads as "Ladder 4pole" with
// "Bandpass".
inline constexpr std::string_view filter2x_topology_names[] = {"Lowpass", "Highpass", "Bandpass", "Bandreject"};
// Four names, indexes 0 to 3, against a second argument of 8; a loop over the names should not
// take its limit from that number.
inline constexpr choice_list filter2x_topology{filter2x_topology_names, 8};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_FILTER2X_FAMILIES(F)                                                                                                 \
    F(filter2x_band1_type,            choice_family(per_channel, choices::filter2x_type, 1).shown_as("1.Type"))                   \
    F(filter2x_band1_topology,        choice_family(per_channel, choices::filter2x_topology, 0).shown_as("1.Topo"))               \
    F(filter2x_band1_freq,            frequency_family(per_channel, 15.48682f, 135.07623f, 0.0f, 1.0f, 69.0f).shown_as("1.Freq")) \
    F(filter2x_band1_reso,            float_family(per_channel, 0.0f, 1.0f, 0.0001f, 1.0f, 0.5f).shown_as("1.Reso"))              \
    F(filter2x_band1_drive,           float_family(per_channel, -40.0f, 30.0f, 0.3f, 0.6f, 0.0f, true).shown_as("1.Drive", "dB")) \
    F(filter2x_band1_gain,            float_family(per_channel, -30.0f, 20.0f, 0.3f, 0.6f, 0.0f, true).shown_as("1.Gain", "dB"))  \
    F(filter2x_band1_feedback,        float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("1.Feedbk", "%"))     \
    F(filter2x_band1_tolerance,       float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("1.LR-Diff", "%"))    \
    F(filter2x_envfollow_attack,      float_family(per_channel, 1.0f, 180.0f, 0.1f, 1.0f, 20.0f).shown_as("EF Attack", "ms"))     \
    F(filter2x_envfollow_release,     float_family(per_channel, 40.0f, 1000.0f, 1.0f, 1.0f, 150.0f).shown_as("EF Rel", "ms"))     \
    F(filter2x_envfollow_sensitivity, float_family(per_channel, -10.0f, 30.0f, 0.01f, 1.0f, 0.0f).shown_as("EF Sens", "dB"))      \
    F(filter2x_oversampling,          choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))                  \
    F(filter2x_band1_ef_to_freq,      float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("1.EF:Freq", "%"))    \
    F(filter2x_band2_ef_to_freq,      float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("2.EF:Freq", "%"))    \
    F(filter2x_band1_ef_to_reso,      float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("1.EF:reso", "%"))    \
    F(filter2x_band2_ef_to_reso,      float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("2.EF:reso", "%"))    \
    F(filter2x_band2_type,            choice_family(per_channel, choices::filter2x_type, 0).shown_as("2.Type"))                   \
    F(filter2x_band2_topology,        choice_family(per_channel, choices::filter2x_topology, 0).shown_as("2.Topo"))               \
    F(filter2x_band2_freq,            frequency_family(per_channel, 15.48682f, 135.07623f, 0.0f, 1.0f, 69.0f).shown_as("2.Freq")) \
    F(filter2x_band2_reso,            float_family(per_channel, 0.0f, 1.0f, 0.0001f, 1.0f, 0.5f).shown_as("2.Reso"))              \
    F(filter2x_band2_drive,           float_family(per_channel, -40.0f, 30.0f, 0.3f, 0.6f, 0.0f, true).shown_as("2.Drive", "dB")) \
    F(filter2x_band2_gain,            float_family(per_channel, -30.0f, 20.0f, 0.3f, 0.6f, 0.0f, true).shown_as("2.Gain", "dB"))  \
    F(filter2x_band2_feedback,        float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("2.Feedbk", "%"))     \
    F(filter2x_band2_tolerance,       float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("2.LR-Diff", "%"))
// clang-format on
