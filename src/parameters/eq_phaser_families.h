/*
 * Supplies 55 families for three effects, 22 for the EQ, 12 under the pelk_phaser tags and 21
 * under the myphaser tags, together with the name lists for their choices. The lists must be
 * declared before QELM_EQ_PHASER_FAMILIES is expanded, since its descriptions name them through
 * choices::, while the macro itself creates nothing until it is given some F. All 55 are
 * per-channel, so at eight slots a family they take 440 slots. The tags fix the ids and the
 * listing order fixes the slots, so renaming a family and moving it are different kinds of change.
 */
#pragma once

// Families of the four-band EQ and the two phasers (effects 23 to 25).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The four band-type families share one list, so every band offers the same types.
inline constexpr std::string_view eq4x_band_type_names[] = {
    "Off",  "Peak",  "LowShelf",  "HighShelf",  "Allpass",  "Butterworth LP",  "Butterworth HP",
    "Tilt", "Presence HiShelf",  "Allpass 1-pole",  "Peak BP",
};
// The four type families pass 0, which counted from 0 is Off, so a name inserted ahead of Off
// would change what all four bands select. The macro table keeps each band's type, gain, frequency
// and Q together, sixteen families in all: at eight cells a page, bands 1 and 2 fill the first
// page and bands 3 and 4 the second. A fifth family inside a band would break that grouping.
inline constexpr choice_list eq4x_band_type{eq4x_band_type_names, 30};

// The tag says band4, yet the labels deal with all the bands: the last one pairs band 1 with L,
// band 2 with R, band 3 with M and band 4 with S.
inline constexpr std::string_view eq4x_band4_topology_names[] = {
    "Stereo", "L", "R", "L:1-3, R:2-4", "M", "S", "M:1-3, S:2-4", "1L, 2R, 3M, 4S",
};
// The family follows the sixteen band families and the four tolerance ones, so its position is 20.
// That gives page 20 / 8 = 2 and cell 20 % 8 = 4, right after the tolerances in cells 0 to 3. It
// passes 0, which is Stereo.
inline constexpr choice_list eq4x_band4_topology{eq4x_band4_topology_names, 16};

// The list holds text, not factors: 10x is entry 1, so turning an entry number into a multiplier
// of 1 or 10 is left to the code that reads the parameter.
inline constexpr std::string_view pelk_phaser_freq_mult_names[] = {"1x", "10x"};
inline constexpr choice_list pelk_phaser_freq_mult{pelk_phaser_freq_mult_names, 2};

// Mid comes first and is what the family's 0 selects. Left and Right are therefore entries 1 and
// 2, so an entry number cannot serve directly as a left/right index that starts at 0.
inline constexpr std::string_view pelk_phaser_src_channel_names[] = {"Mid", "Left", "Right", "Side"};
inline constexpr choice_list pelk_phaser_src_channel{pelk_phaser_src_channel_names, 4};

// Entry number and label differ by one: n stages is entry n - 1, so the 6 passed by the family
// selects "7". The other phaser's pelk_phaser_stages has no list at all; it is a float family
// running from 1 to 50.
inline constexpr std::string_view myphaser_stages_names[] = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16",
};
inline constexpr choice_list myphaser_stages{myphaser_stages_names, 32};

// The family passes 1, which is "2 pole" and not the first name. It shares the label Topology with
// eq4x_band4_topology, but there the choice is about channels and here about the number of poles.
inline constexpr std::string_view myphaser_topology_names[] = {"1 pole", "2 pole"};
inline constexpr choice_list myphaser_topology{myphaser_topology_names, 16};

// The names form a grid of four groups by four variants, so an entry is 4 * group + variant. The
// groups are the Mod and F pairings in the order Lin/Lin swapped last within each Mod: Exp F comes
// before Lin F. The variants are plain, Spread, Alternate and Stereo. Entry 13 is group 3, variant
// 1, which reads "Exp Mod Lin F Spread". Adding a variant to one group alone would shift the later
// groups and break this arithmetic.
inline constexpr std::string_view myphaser_stages_mode_names[] = {
    "Lin Mod Exp F", "Lin Mod Exp F Spread", "Lin Mod Exp F Alternate", "Lin Mod Exp F Stereo",
    "Lin Mod Lin F", "Lin Mod Lin F Spread", "Lin Mod Lin F Alternate", "Lin Mod Lin F Stereo",
    "Exp Mod Exp F", "Exp Mod Exp F Spread", "Exp Mod Exp F Alternate", "Exp Mod Exp F Stereo",
    "Exp Mod Lin F", "Exp Mod Lin F Spread", "Exp Mod Lin F Alternate", "Exp Mod Lin F Stereo",
};
// The family passes 8, that is group 2 and variant 0, "Exp Mod Exp F". The plain entry of the
// first group is 0, so a reset to 0 would not bring back the same mode.
inline constexpr choice_list myphaser_stages_mode{myphaser_stages_mode_names, 16};

// S&H is the usual short form of sample and hold. The family passes 0, which is Sine, so a new
// wave belongs at the end of the list, where it leaves the existing entry numbers alone.
inline constexpr std::string_view myphaser_lfo_wave_names[] = {
    "Sine", "Triangle", "S&H", "Noise", "Trapezoid", "Square", "Saw",
};
inline constexpr choice_list myphaser_lfo_wave{myphaser_lfo_wave_names, 10};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_EQ_PHASER_FAMILIES(F)                                                                                                    \
    F(eq4x_band1_type,          choice_family(per_channel, choices::eq4x_band_type, 0).shown_as("1.Type"))                            \
    F(eq4x_band1_gain,          float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("1.Gain", "dB"))           \
    F(eq4x_band1_freq,          frequency_family(per_channel, 15.48682f, 135.07623f, 0.0f, 1.0f, 69.0f).shown_as("1.Freq"))           \
    F(eq4x_band1_q,             float_family(per_channel, 0.1f, 20.0f, 0.0001f, 0.3f, 0.5f).shown_as("1.Q/Order"))                    \
    F(eq4x_band2_type,          choice_family(per_channel, choices::eq4x_band_type, 0).shown_as("2.Type"))                            \
    F(eq4x_band2_gain,          float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("2.Gain", "dB"))           \
    F(eq4x_band2_freq,          frequency_family(per_channel, 15.48682f, 135.07623f, 0.0f, 1.0f, 69.0f).shown_as("2.Freq"))           \
    F(eq4x_band2_q,             float_family(per_channel, 0.1f, 20.0f, 0.0001f, 0.3f, 0.5f).shown_as("2.Q/Order"))                    \
    F(eq4x_band3_type,          choice_family(per_channel, choices::eq4x_band_type, 0).shown_as("3.Type"))                            \
    F(eq4x_band3_gain,          float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("3.Gain", "dB"))           \
    F(eq4x_band3_freq,          frequency_family(per_channel, 15.48682f, 135.07623f, 0.0f, 1.0f, 69.0f).shown_as("3.Freq"))           \
    F(eq4x_band3_q,             float_family(per_channel, 0.1f, 20.0f, 0.0001f, 0.3f, 0.5f).shown_as("3.Q/Order"))                    \
    F(eq4x_band4_type,          choice_family(per_channel, choices::eq4x_band_type, 0).shown_as("4.Type"))                            \
    F(eq4x_band4_gain,          float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("4.Gain", "dB"))           \
    F(eq4x_band4_freq,          frequency_family(per_channel, 15.48682f, 135.07623f, 0.0f, 1.0f, 69.0f).shown_as("4.Freq"))           \
    F(eq4x_band4_q,             float_family(per_channel, 0.1f, 20.0f, 0.0001f, 0.3f, 0.5f).shown_as("4.Q/Order"))                    \
    F(eq4x_band1_tolerance,     float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("1.LR-Diff", "%"))             \
    F(eq4x_band2_tolerance,     float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("2.LR-Diff", "%"))             \
    F(eq4x_band3_tolerance,     float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("3.LR-Diff", "%"))             \
    F(eq4x_band4_tolerance,     float_family(per_channel, -100.0f, 100.0f, 0.05f, 1.0f, 0.0f).shown_as("4.LR-Diff", "%"))             \
    F(eq4x_band4_topology,      choice_family(per_channel, choices::eq4x_band4_topology, 0).shown_as("Topology"))                     \
    F(eq4x_upsampling,          choice_family(per_channel, choices::oversampling, 0).shown_as("Upsample"))                            \
    F(pelk_phaser_lfo_depth,    float_family(per_channel, 0.0f, 0.95f, 0.01f, 1.0f, 0.1f).shown_as("Depth"))                          \
    F(pelk_phaser_lfo_freq,     frequency_family(per_channel, -80.0f, 11.623683f, 0.0f, 1.0f, -64.239456f).shown_as("Freq"))          \
    F(pelk_phaser_feedback,     float_family(per_channel, 0.0f, 0.97f, 0.01f, 1.0f, 0.0f).shown_as("Feedbk"))                         \
    F(pelk_phaser_modulation,   float_family(per_channel, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f).shown_as("Mod"))                            \
    F(pelk_phaser_stages,       float_family(per_channel, 1.0f, 50.0f, 0.01f, 1.0f, 8.0f).shown_as("Stages"))                         \
    F(pelk_phaser_freq_mult,    choice_family(per_channel, choices::pelk_phaser_freq_mult, 0).shown_as("Freq Mult"))                  \
    F(pelk_phaser_skew,         float_family(per_channel, -3.0f, 3.0f, 0.01f, 1.0f, 0.0f).shown_as("Skew"))                           \
    F(pelk_phaser_src_channel,  choice_family(per_channel, choices::pelk_phaser_src_channel, 0).shown_as("Chnl In"))                  \
    F(pelk_phaser_d1,           float_family(per_channel, 0.1f, 5.0f, 0.01f, 1.0f, 1.0f).shown_as("Drive"))                           \
    F(pelk_phaser_d2,           float_family(per_channel, 0.1f, 5.0f, 0.01f, 1.0f, 1.0f).shown_as("Trash"))                           \
    F(pelk_phaser_d3,           float_family(per_channel, 0.1f, 5.0f, 0.01f, 1.0f, 1.0f).shown_as("Dirt"))                            \
    F(pelk_phaser_oversampling, choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))                            \
    F(myphaser_lfo_rate,        frequency_family(per_channel, -80.0f, 10.506371f, 0.0f, 1.0f, -43.569862f).shown_as("LFO Freq"))      \
    F(myphaser_lfo_rate_sync,   float_family(per_channel, 0.0f, 32.0f, 1.0f, 1.0f, 0.0f).shown_as("LFO Sync", "eights"))              \
    F(myphaser_lfo_depth,       float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 25.0f).shown_as("LFO Amt", "%"))                \
    F(myphaser_stages,          choice_family(per_channel, choices::myphaser_stages, 6).shown_as("N Stages"))                         \
    F(myphaser_low_freq,        frequency_family(per_channel, 15.48682f, 123.07623f, 0.0f, 1.0f, 57.389057f).shown_as("Low Freq/T"))  \
    F(myphaser_high_freq,       frequency_family(per_channel, 15.48682f, 123.07623f, 0.0f, 1.0f, 103.88269f).shown_as("High Freq/T")) \
    F(myphaser_q,               float_family(per_channel, 0.02f, 3.5f, 0.001f, 0.4f, 0.18f).shown_as("Q/Special"))                    \
    F(myphaser_topology,        choice_family(per_channel, choices::myphaser_topology, 1).shown_as("Topology"))                       \
    F(myphaser_feedback,        float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Feedbk", "%"))                 \
    F(myphaser_feedback_sat,    float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Feedbk Sat", "%"))                \
    F(myphaser_feedback_hp,     float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Feedbk HP", "%"))                 \
    F(myphaser_feedback_lp,     float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Feedbk LP", "%"))                 \
    F(myphaser_delay_feedback,  float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("Flan Fback", "%"))            \
    F(myphaser_delay_time,      float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 33.0f).shown_as("Flan Del", "%"))               \
    F(myphaser_delay_lfo,       float_family(per_channel, -100.0f, 100.0f, 0.001f, 1.0f, 0.0f).shown_as("Flan LFO", "%"))             \
    F(myphaser_parallel_mix,    float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 100.0f).shown_as("Parallel Mix", "%"))         \
    F(myphaser_stages_mode,     choice_family(per_channel, choices::myphaser_stages_mode, 8).shown_as("Mode"))                        \
    F(myphaser_lfo_wave,        choice_family(per_channel, choices::myphaser_lfo_wave, 0).shown_as("LFO Wave"))                       \
    F(myphaser_lfo_stereo,      float_family(per_channel, 0.0f, 360.0f, 0.1f, 1.0f, 0.0f).shown_as("LFO Ster", "deg"))                \
    F(myphaser_lfo_start_phase, float_family(per_channel, 0.0f, 360.0f, 0.001f, 1.0f, 0.0f).shown_as("LFO Phase", "deg"))             \
    F(myphaser_oversampling,    choice_family(per_channel, choices::oversampling, 0).shown_as("Upsample"))
// clang-format on
