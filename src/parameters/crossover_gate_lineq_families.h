/*
 * Holds the choice lists and then a macro that passes F one identifier and descriptor per
 * parameter, in written order and with no effect until it is expanded where the names it uses are
 * visible. Two scopes are mixed in one table: the wonky_crossv and lin_iir_crossv entries are
 * global, while the transient_gate and lin_eq4x entries are per channel, so code that walks it
 * must take the scope from each descriptor. Entries are not strictly grouped by band: the
 * crossover qualities and the EQ's LR-Diff values follow after all bands, so a position cannot be
 * computed from a band number alone.
 */
#pragma once

// Families of the two further crossovers, the transient gate and the linear-phase EQ (effects 43 to 46).
// Like the LR crossover's, the crossovers' families are global.

#include "parameters/choice_lists.h"
#include "parameters/crusher_shaper_crossover_families.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// Slopes of the WTF crossover, in 6 dB steps.
inline constexpr std::string_view crossover_fine_slope_names[] = {
    "Off", "6dB/Oct", "12dB/Oct", "18dB/Oct", "24dB/Oct", "30dB/Oct", "36dB/Oct", "42dB/Oct", "48dB/Oct",
};
// Index i means 6 * i dB/Oct, with 0 as Off, so the start value 1 is 6dB/Oct. The coarser
// crossover_slope list used by the lin_iir_crossv families counts differently: index 2 is 12dB/Oct
// here but 24dB/Oct there, so an index must not be carried from one crossover to the other. Nine
// names leave indices 9 to 14 unnamed.
inline constexpr choice_list crossover_fine_slope{crossover_fine_slope_names, 15};

// The entries run from high to low frequency, but the labels are not unique by frequency: 15kHz
// fills indices 0 to 2 and 20Hz fills 10 to 12, so the frequency in a label does not identify an
// entry. The three bands start at different places: band 1 at 7 (180Hz), band 2 at 6 (400Hz) and
// band 3 at 4 (2.5kHz).
inline constexpr std::string_view crossover_quality_names[] = {
    "15kHz Broken", "15kHz Bad", "15kHz", "5kHz", "2.5kHz", "1kHz", "400Hz", "180Hz", "100Hz", "50Hz", "20Hz",
    "20Hz Ultra", "20Hz Insane",
};
// Thirteen names in a length of 16 leave only indices 13 to 15 for additions. A new step between
// two existing ones would have to go to the end all the same, out of frequency order, since the
// stored indices of the later entries would shift otherwise.
inline constexpr choice_list crossover_quality{crossover_quality_names, 16};

// Shared by the gate's decay and detector curves.
inline constexpr std::string_view transient_gate_shape_names[] = {
    "Linear", "Squared", "Cubic", "Quadratic", "Quintic",
};
// Two families read this list, transient_gate_decay_shape and transient_gate_detect_shape, and
// both start at 0, Linear. A change to the names or their order therefore reaches both curves at
// once; if the two should ever differ, each needs its own list. Five names leave indices 5 to 15
// unnamed.
inline constexpr choice_list transient_gate_shape{transient_gate_shape_names, 16};

// Stereo, at index 0, is the start value. Mid comes before the single sides, so L is 2 and R is 3:
// code that turns the choice into a channel number has to subtract 2 and treat 0 and 1 apart.
inline constexpr std::string_view transient_gate_detect_channels_names[] = {"Stereo", "Mid", "L", "R"};
// Indices 4 to 15 have no text yet. A further detector source can take index 4 without changing
// the length or the four stored values.
inline constexpr choice_list transient_gate_detect_channels{transient_gate_detect_channels_names, 16};

// The gate starts with index 0, so it gives out the Transient part unless told otherwise. The two
// texts name opposite choices, and swapping them would exchange the result in each saved session.
inline constexpr std::string_view transient_gate_output_names[] = {"Transient", "Tonal"};
// Room for eight with two in use, so indices 2 to 7 are spare. Unlike the two-entry lists of the
// delays, this choice cannot be treated as a plain on/off value over its whole range.
inline constexpr choice_list transient_gate_output{transient_gate_output_names, 8};

// All four bands of the linear-phase EQ share these types and start at index 0, so a newly loaded
// EQ has each band Off, with its gain at 0 as well. Turning a band on takes a choice here first;
// its frequency and Q already hold start values of their own.
inline constexpr std::string_view lin_eq4x_band_type_names[] = {
    "Off", "Peak", "LowShelf", "HighShelf", "LowPass", "HighPass",
};
// Six names use indices 0 to 5 and leave 6 to 15 free. Because lin_eq4x_band1_type to
// lin_eq4x_band4_type refer to this one list, a type added here is offered by every band, and the
// code behind each has to handle it.
inline constexpr choice_list lin_eq4x_band_type{lin_eq4x_band_type_names, 16};

// One quality serves the whole EQ of a channel, while the linear-phase crossover has one for each
// of its three bands and its own list. The start is index 0, Normal.
inline constexpr std::string_view lin_eq4x_quality_names[] = {"Normal", "Very-High", "Snake oil"};
// Indices 3 to 7 are unnamed. A new quality goes to index 3 even if it ranks between two present
// ones, so the index should not be taken as a measure of quality once the list has grown.
inline constexpr choice_list lin_eq4x_quality{lin_eq4x_quality_names, 8};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_CROSSOVER_GATE_LINEQ_FAMILIES(F)                                                                                             \
    F(wonky_crossv_band1_frequency,   frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 49.17508f).shown_as("1.Freq"))          \
    F(wonky_crossv_band1_diff,        float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("1.LR-Diff", "%"))                \
    F(wonky_crossv_band1_mode,        choice_family(global, choices::crossover_fine_slope, 1).shown_as("1.Mode"))                         \
    F(wonky_crossv_band1_out,         choice_family(global, choices::crossover_band_output, 1).shown_as("1.Send"))                        \
    F(wonky_crossv_band2_frequency,   frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 66.911644f).shown_as("2.Freq"))         \
    F(wonky_crossv_band2_diff,        float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("2.LR-Diff", "%"))                \
    F(wonky_crossv_band2_mode,        choice_family(global, choices::crossover_fine_slope, 1).shown_as("2.Mode"))                         \
    F(wonky_crossv_band2_out,         choice_family(global, choices::crossover_band_output, 2).shown_as("2.Send"))                        \
    F(wonky_crossv_band3_frequency,   frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 108.86314f).shown_as("3.Freq"))         \
    F(wonky_crossv_band3_diff,        float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("3.LR-Diff", "%"))                \
    F(wonky_crossv_band3_mode,        choice_family(global, choices::crossover_fine_slope, 1).shown_as("3.Mode"))                         \
    F(wonky_crossv_band3_out,         choice_family(global, choices::crossover_band_output, 3).shown_as("3.Send"))                        \
    F(lin_iir_crossv_band1_frequency, frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 53.52592f).shown_as("1.Freq"))          \
    F(lin_iir_crossv_band1_diff,      float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("1.LR-Diff", "%"))                \
    F(lin_iir_crossv_band1_mode,      choice_family(global, choices::crossover_slope, 1).shown_as("1.Mode"))                              \
    F(lin_iir_crossv_band1_out,       choice_family(global, choices::crossover_band_output, 1).shown_as("1.Send"))                        \
    F(lin_iir_crossv_band2_frequency, frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 76.789116f).shown_as("2.Freq"))         \
    F(lin_iir_crossv_band2_diff,      float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("2.LR-Diff", "%"))                \
    F(lin_iir_crossv_band2_mode,      choice_family(global, choices::crossover_slope, 1).shown_as("2.Mode"))                              \
    F(lin_iir_crossv_band2_out,       choice_family(global, choices::crossover_band_output, 2).shown_as("2.Send"))                        \
    F(lin_iir_crossv_band3_frequency, frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 104.39951f).shown_as("3.Freq"))         \
    F(lin_iir_crossv_band3_diff,      float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("3.LR-Diff", "%"))                \
    F(lin_iir_crossv_band3_mode,      choice_family(global, choices::crossover_slope, 1).shown_as("3.Mode"))                              \
    F(lin_iir_crossv_band3_out,       choice_family(global, choices::crossover_band_output, 3).shown_as("3.Send"))                        \
    F(lin_iir_crossv_band1_quality,   choice_family(global, choices::crossover_quality, 7).shown_as("1.Quality"))                         \
    F(lin_iir_crossv_band2_quality,   choice_family(global, choices::crossover_quality, 6).shown_as("2.Quality"))                         \
    F(lin_iir_crossv_band3_quality,   choice_family(global, choices::crossover_quality, 4).shown_as("3.Quality"))                         \
    F(transient_gate_decay,           float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 25.0f).shown_as("Dec Time", "%"))               \
    F(transient_gate_decay_shape,     choice_family(per_channel, choices::transient_gate_shape, 0).shown_as("Dec Shape"))                 \
    F(transient_gate_detect_recovery, float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 35.0f).shown_as("Det Recov", "%"))              \
    F(transient_gate_detect_shape,    choice_family(per_channel, choices::transient_gate_shape, 0).shown_as("Det Shape"))                 \
    F(transient_gate_detect_hipass,   frequency_family(per_channel, 3.4868205f, 83.2131f, 0.0f, 1.0f, 38.369507f).shown_as("Det Hipass")) \
    F(transient_gate_detect_channels, choice_family(per_channel, choices::transient_gate_detect_channels, 0).shown_as("Det Chnl"))        \
    F(transient_gate_output,          choice_family(per_channel, choices::transient_gate_output, 0).shown_as("Output"))                   \
    F(transient_gate_oversampling,    choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))                          \
    F(lin_eq4x_band1_type,            choice_family(per_channel, choices::lin_eq4x_band_type, 0).shown_as("1.Type"))                      \
    F(lin_eq4x_band1_gain,            float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("1.Gain", "dB"))         \
    F(lin_eq4x_band1_freq,            frequency_family(per_channel, 39.48682f, 135.07623f, 0.0f, 1.0f, 43.349957f).shown_as("1.Freq"))    \
    F(lin_eq4x_band1_q,               float_family(per_channel, 0.1f, 1.0f, 0.0001f, 0.9f, 0.70710677f).shown_as("1.Q"))                  \
    F(lin_eq4x_band2_type,            choice_family(per_channel, choices::lin_eq4x_band_type, 0).shown_as("2.Type"))                      \
    F(lin_eq4x_band2_gain,            float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("2.Gain", "dB"))         \
    F(lin_eq4x_band2_freq,            frequency_family(per_channel, 55.349957f, 135.07623f, 0.0f, 1.0f, 62.369507f).shown_as("2.Freq"))   \
    F(lin_eq4x_band2_q,               float_family(per_channel, 0.1f, 2.5f, 0.0001f, 0.8f, 0.70710677f).shown_as("2.Q"))                  \
    F(lin_eq4x_band3_type,            choice_family(per_channel, choices::lin_eq4x_band_type, 0).shown_as("3.Type"))                      \
    F(lin_eq4x_band3_gain,            float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("3.Gain", "dB"))         \
    F(lin_eq4x_band3_freq,            frequency_family(per_channel, 70.141884f, 135.07623f, 0.0f, 1.0f, 83.2131f).shown_as("3.Freq"))     \
    F(lin_eq4x_band3_q,               float_family(per_channel, 0.1f, 3.0f, 0.0001f, 0.6f, 0.70710677f).shown_as("3.Q"))                  \
    F(lin_eq4x_band4_type,            choice_family(per_channel, choices::lin_eq4x_band_type, 0).shown_as("4.Type"))                      \
    F(lin_eq4x_band4_gain,            float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("4.Gain", "dB"))         \
    F(lin_eq4x_band4_freq,            frequency_family(per_channel, 79.34996f, 135.07623f, 0.0f, 1.0f, 102.23264f).shown_as("4.Freq"))    \
    F(lin_eq4x_band4_q,               float_family(per_channel, 0.1f, 5.0f, 0.0001f, 0.3f, 0.70710677f).shown_as("4.Q"))                  \
    F(lin_eq4x_band1_tolerance,       float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("1.LR-Diff", "%"))           \
    F(lin_eq4x_band2_tolerance,       float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("2.LR-Diff", "%"))           \
    F(lin_eq4x_band3_tolerance,       float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("3.LR-Diff", "%"))           \
    F(lin_eq4x_band4_tolerance,       float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("4.LR-Diff", "%"))           \
    F(lin_eq4x_quality,               choice_family(per_channel, choices::lin_eq4x_quality, 0).shown_as("Quality"))
// clang-format on
