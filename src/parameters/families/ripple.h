/*
 * Generates twelve families for a phaser, ten numeric and two choices. The ranges of Low Freq and
 * High Freq overlap between 83.2131 and 95.2131, so a pair such as low 95 and high 84 is within
 * range; the ranges alone set no order. The LFO row starts at 0 Hz while LFO Sync starts at 0.5
 * beats, and both accept negative values. Filt Strength and Filt Width start at their maxima, 60
 * dB and 0.7, so a larger default would need a larger maximum too.
 */
#pragma once

// The parameter families of ":Modulation: Ripple Phaser", effect type 26.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// Order matters: index 0, the default, is Notch.
inline constexpr std::string_view ripple_control_filter_mode_names[] = {"Notch", "Peak"};
// Both slots are named, so a third type needs the 2 raised along with the new name.
inline constexpr choice_list ripple_control_filter_mode{ripple_control_filter_mode_names, 2};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_RIPPLE_FAMILIES(F)                                                                                                         \
    F(ripple_control_band_count,     float_family(per_channel, 2.0f, 20.0f, 1.0f, 1.0f, 4.0f).shown_as("Bands"))                        \
    F(ripple_control_filter_mode,    choice_family(per_channel, choices::ripple_control_filter_mode, 0).shown_as("Filt Type"))          \
    F(ripple_low_freq,               frequency_family(per_channel, 22.50637f, 95.2131f, 0.0f, 1.0f, 43.349957f).shown_as("Low Freq"))   \
    F(ripple_high_freq,              frequency_family(per_channel, 83.2131f, 135.48682f, 0.0f, 1.0f, 126.23264f).shown_as("High Freq")) \
    F(ripple_phase_offset,           float_family(per_channel, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f).shown_as("Ph Offset"))                   \
    F(ripple_phase_stereo_offset,    float_family(per_channel, -0.5f, 0.5f, 0.01f, 1.0f, 0.0f).shown_as("Ph Stereo"))                   \
    F(ripple_phase_lfo_hz,           float_family(per_channel, -10.0f, 10.0f, 0.01f, 1.0f, 0.0f).shown_as("LFO", "Hz"))                 \
    F(ripple_phase_invbeat,          float_family(per_channel, -4.0f, 4.0f, 0.5f, 1.0f, 0.5f).shown_as("LFO Sync", "Beats"))            \
    F(ripple_filter_db,              float_family(per_channel, 0.0f, 60.0f, 0.1f, 1.0f, 60.0f).shown_as("Filt Strength", "dB"))         \
    F(ripple_filter_width_factor,    float_family(per_channel, 0.01f, 0.7f, 0.01f, 1.0f, 0.7f).shown_as("Filt Width"))                  \
    F(ripple_output_gain_db,         float_family(per_channel, -12.0f, 6.0f, 0.1f, 1.0f, 0.0f).shown_as("Gain", "dB"))                  \
    F(ripple_oversampling,           choice_family(per_channel, choices::oversampling, 0).shown_as("Upsample"))
// clang-format on
