/*
 * Defines the choice names for these effects and a macro that feeds one row per family to a
 * caller's F, in the order written, so whatever F numbers or lists follows that order. Frequency
 * rows hold note numbers: with note 69 at 440 Hz, both filter2x frequencies start at 440 Hz in a
 * range of about 20 Hz to 20 kHz. The defaults of fdnverb_hipass and fdnverb_lopass sit on the
 * lower and upper end of their ranges, about 10 Hz and 20 kHz, so they normalise to 0 and 1.
 * Moving either end without its default changes that.
 */
#pragma once

// Families of the stereo tools, the dual filter, the FDN reverb and the track compressor (effects 35 to 39).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// No is index 0 and Yes is index 1, so here the index can be read directly as a flag, and the
// family's default 0 leaves the option at No. Typed text must match exactly: Yes or 1 selects Yes,
// while yes in lower case matches no entry, has no leading number and becomes 0, No.
inline constexpr std::string_view stereo_bub3_sidehp_names[] = {"No", "Yes"};
// This pair is not interchangeable with track_comp_autogain, although both hold two names and the
// number 2: there the entry at index 0 is the affirmative one. Pointing the row at the other list
// would compile and silently reverse what each stored index means.
inline constexpr choice_list stereo_bub3_sidehp{stereo_bub3_sidehp_names, 2};

// Both filters offer the same models and topologies.
inline constexpr std::string_view filter2x_type_names[] = {
    "Off", "K35", "K35 Asym", "Steiner", "Steiner Asym", "Ladder 4pole", "Ladder 2pole",
};
// Two rows index this list with different defaults: band 1 starts at 1, K35, and band 2 at 0, Off.
// A model inserted right after Off would become band 1's default and leave band 2 as it is; one
// appended at the end moves neither. The number 20 is not the count of names, which is seven.
// Typed text that matches no entry is read by its leading number, so 2pole gives index 2, K35
// Asym, and not Ladder 2pole.
inline constexpr choice_list filter2x_type{filter2x_type_names, 20};

// Both bands default to index 0, so Lowpass has to stay first for that to hold. Partial names do
// not match: Band is neither Bandpass nor Bandreject, so it falls back to 0, Lowpass, whereas the
// number 2 selects Bandpass and 3 selects Bandreject. Reordering the names changes the meaning of
// stored indices for both filters at once, since they share this list.
inline constexpr std::string_view filter2x_topology_names[] = {"Lowpass", "Highpass", "Bandpass", "Bandreject"};
// Four names go with the number 8, so bound an index by the names and not by that number. The rows
// using the two filter lists are not laid out as two equal blocks: band 2's type comes 16 rows
// after band 1's, but filter2x_band2_ef_to_freq comes directly after its band 1 counterpart. Code
// that walks the families therefore cannot step from one band to the other by a fixed offset and
// has to go by identifier.
inline constexpr choice_list filter2x_topology{filter2x_topology_names, 8};

// "On" comes first, so the default index 1 leaves auto gain off.
inline constexpr std::string_view track_comp_autogain_names[] = {"On", "Off"};
// Because index 0 means On, the index must not be used as a flag: converted to bool, it would be
// false for On and true for Off, the reverse of stereo_bub3_sidehp. Compare it with the index of
// the wanted entry instead. The order shows in typed text too: Off or 1 selects Off, but off in
// lower case matches no entry, has no leading number and becomes 0, which is On. Swapping the
// names would need the default 1 in the track_comp_autogain row changed to 0 with it.
inline constexpr choice_list track_comp_autogain{track_comp_autogain_names, 2};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_STEREO_FILTER_FDN_COMP_FAMILIES(F)                                                                                         \
    F(stereo_bub3_delay,              float_family(per_channel, 1.0f, 25.0f, 1.0f, 1.0f, 8.0f).shown_as("Delay", "ms"))                 \
    F(stereo_bub3_strength,           float_family(per_channel, 0.0f, 1.0f, 0.0001f, 1.0f, 0.3f).shown_as("Strength"))                  \
    F(stereo_bub3_lowcut,             float_family(per_channel, 0.0f, 1.0f, 0.0001f, 1.0f, 0.4f).shown_as("Crossovr", "log(w)"))        \
    F(stereo_bub3_side_level,         float_family(per_channel, 0.0f, 2.0f, 0.0001f, 1.0f, 1.0f).shown_as("Old Side"))                  \
    F(stereo_bub3_vibratospeed,       float_family(per_channel, 0.0f, 30.0f, 0.1f, 1.0f, 15.0f).shown_as("Vib Speed"))                  \
    F(stereo_bub3_vibratoamount,      float_family(per_channel, 0.0f, 40.0f, 0.1f, 1.0f, 0.0f).shown_as("Vib Amt"))                     \
    F(stereo_bub3_saturation,         float_family(per_channel, 0.0f, 1.0f, 1e-7f, 1.0f, 0.0f).shown_as("Sat"))                         \
    F(stereo_bub3_sidehp,             choice_family(per_channel, choices::stereo_bub3_sidehp, 0).shown_as("Side HP"))                   \
    F(stereo_tilt_frequency,          float_family(per_channel, 0.0f, 100.0f, 0.05f, 1.0f, 50.0f).shown_as("Freq"))                     \
    F(stereo_tilt_tilt,               float_family(per_channel, -6.0f, 6.0f, 0.05f, 1.0f, 0.0f).shown_as("Tilt", "dB"))                 \
    F(stereo_tilt_balance,            float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("Balance", "L/R"))         \
    F(filter2x_band1_type,            choice_family(per_channel, choices::filter2x_type, 1).shown_as("1.Type"))                         \
    F(filter2x_band1_topology,        choice_family(per_channel, choices::filter2x_topology, 0).shown_as("1.Topo"))                     \
    F(filter2x_band1_freq,            frequency_family(per_channel, 15.48682f, 135.07623f, 0.0f, 1.0f, 69.0f).shown_as("1.Freq"))       \
    F(filter2x_band1_reso,            float_family(per_channel, 0.0f, 1.0f, 0.0001f, 1.0f, 0.5f).shown_as("1.Reso"))                    \
    F(filter2x_band1_drive,           float_family(per_channel, -40.0f, 30.0f, 0.3f, 0.6f, 0.0f, true).shown_as("1.Drive", "dB"))       \
    F(filter2x_band1_gain,            float_family(per_channel, -30.0f, 20.0f, 0.3f, 0.6f, 0.0f, true).shown_as("1.Gain", "dB"))        \
    F(filter2x_band1_feedback,        float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("1.Feedbk", "%"))           \
    F(filter2x_band1_tolerance,       float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("1.LR-Diff", "%"))          \
    F(filter2x_envfollow_attack,      float_family(per_channel, 1.0f, 180.0f, 0.1f, 1.0f, 20.0f).shown_as("EF Attack", "ms"))           \
    F(filter2x_envfollow_release,     float_family(per_channel, 40.0f, 1000.0f, 1.0f, 1.0f, 150.0f).shown_as("EF Rel", "ms"))           \
    F(filter2x_envfollow_sensitivity, float_family(per_channel, -10.0f, 30.0f, 0.01f, 1.0f, 0.0f).shown_as("EF Sens", "dB"))            \
    F(filter2x_oversampling,          choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))                        \
    F(filter2x_band1_ef_to_freq,      float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("1.EF:Freq", "%"))          \
    F(filter2x_band2_ef_to_freq,      float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("2.EF:Freq", "%"))          \
    F(filter2x_band1_ef_to_reso,      float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("1.EF:reso", "%"))          \
    F(filter2x_band2_ef_to_reso,      float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("2.EF:reso", "%"))          \
    F(filter2x_band2_type,            choice_family(per_channel, choices::filter2x_type, 0).shown_as("2.Type"))                         \
    F(filter2x_band2_topology,        choice_family(per_channel, choices::filter2x_topology, 0).shown_as("2.Topo"))                     \
    F(filter2x_band2_freq,            frequency_family(per_channel, 15.48682f, 135.07623f, 0.0f, 1.0f, 69.0f).shown_as("2.Freq"))       \
    F(filter2x_band2_reso,            float_family(per_channel, 0.0f, 1.0f, 0.0001f, 1.0f, 0.5f).shown_as("2.Reso"))                    \
    F(filter2x_band2_drive,           float_family(per_channel, -40.0f, 30.0f, 0.3f, 0.6f, 0.0f, true).shown_as("2.Drive", "dB"))       \
    F(filter2x_band2_gain,            float_family(per_channel, -30.0f, 20.0f, 0.3f, 0.6f, 0.0f, true).shown_as("2.Gain", "dB"))        \
    F(filter2x_band2_feedback,        float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("2.Feedbk", "%"))           \
    F(filter2x_band2_tolerance,       float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("2.LR-Diff", "%"))          \
    F(fdnverb_time,                   float_family(per_channel, 1.0f, 500.0f, 0.1f, 1.0f, 500.0f).shown_as("Time", "ms"))               \
    F(fdnverb_feedback,               float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 60.0f).shown_as("Feedbk", "%"))               \
    F(fdnverb_density,                float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 60.0f).shown_as("Density", "%"))              \
    F(fdnverb_cascade,                float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 70.0f).shown_as("Cascade", "%"))              \
    F(fdnverb_mod_rate,               float_family(per_channel, 0.0f, 10.0f, 0.001f, 1.0f, 0.414f).shown_as("Mod Rate", "Hz"))          \
    F(fdnverb_mod_depth,              float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 75.0f).shown_as("Mod Depth", "%"))            \
    F(fdnverb_pre_shift,              float_family(per_channel, -12.0f, 12.0f, 1.0f, 1.0f, 0.0f).shown_as("Pre Shift", "Semitones"))    \
    F(fdnverb_post_shift,             float_family(per_channel, -12.0f, 12.0f, 1.0f, 1.0f, 0.0f).shown_as("Post Shift", "Semitones"))   \
    F(fdnverb_stereo,                 float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 25.0f).shown_as("Stereo", "%"))            \
    F(fdnverb_smooth,                 float_family(per_channel, 3.0f, 32.0f, 0.1f, 1.0f, 4.0f).shown_as("Smooth"))                      \
    F(fdnverb_hipass,                 frequency_family(per_channel, 3.4868205f, 95.2131f, 0.0f, 1.0f, 3.4868205f).shown_as("Hipass"))   \
    F(fdnverb_lopass,                 frequency_family(per_channel, 55.349957f, 135.07623f, 0.0f, 1.0f, 135.07623f).shown_as("Lopass")) \
    F(fdnverb_ducking_threshold,      float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))        \
    F(fdnverb_ducking_speed,          float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))            \
    F(track_comp_compthresh,          float_family(per_channel, -60.0f, 0.0f, 0.01f, 1.0f, 0.0f).shown_as("Thres", "dB"))               \
    F(track_comp_compratio,           float_family(per_channel, 0.8f, 20.0f, 0.05f, 0.6f, 4.0f).shown_as("Ratio"))                      \
    F(track_comp_compattack,          float_family(per_channel, 0.001f, 100.0f, 0.01f, 0.6f, 10.0f).shown_as("Attack", "ms"))           \
    F(track_comp_comprelease,         float_family(per_channel, 20.0f, 1500.0f, 0.01f, 0.6f, 200.0f).shown_as("Release", "ms"))         \
    F(track_comp_compknee,            float_family(per_channel, 0.0f, 12.0f, 0.01f, 1.0f, 4.5f).shown_as("Knee", "dB"))                 \
    F(track_comp_scfreq,              float_family(per_channel, 20.0f, 350.0f, 1.0f, 1.0f, 70.0f).shown_as("Sidech HP", "Hz"))          \
    F(track_comp_compfeedbk,          float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 25.0f).shown_as("Feedbk", "%"))              \
    F(track_comp_compwindow,          float_family(per_channel, 0.0f, 150.0f, 0.01f, 0.6f, 0.0f).shown_as("FB RMS", "ms"))              \
    F(track_comp_dbgain,              float_family(per_channel, -24.0f, 24.0f, 0.01f, 1.0f, 0.0f).shown_as("In Gain", "dB"))            \
    F(track_comp_dbtrim,              float_family(per_channel, -24.0f, 24.0f, 0.01f, 1.0f, 0.0f).shown_as("Out Gain", "dB"))           \
    F(track_comp_comprange,           float_family(per_channel, -40.0f, 0.0f, 0.01f, 1.0f, -40.0f).shown_as("Range", "dB"))             \
    F(track_comp_saturation,          float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 25.0f).shown_as("Sat", "%"))                 \
    F(track_comp_linkamount,          float_family(per_channel, 0.0f, 100.0f, 1.0f, 1.0f, 50.0f).shown_as("St Link", "%"))              \
    F(track_comp_autogain,            choice_family(per_channel, choices::track_comp_autogain, 1).shown_as("AGC"))                      \
    F(track_comp_oversampling,        choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))
// clang-format on
