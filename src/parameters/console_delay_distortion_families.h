/*
 * Defines the menu texts first and then one macro that hands its argument F an identifier and a
 * descriptor for each parameter, so the same table can be expanded for several purposes without
 * being written twice. The macro declares nothing until it is expanded, and the names inside it,
 * such as per_channel, float_family and choices::, are looked up at that place, so they must be
 * visible there. Each entry here is per channel. Expansion follows the written order, so moving an
 * entry changes the position of those after it. Entries of the choice kind refer to the lists by
 * name and start at an index into them.
 */
#pragma once

// Families of the console summing, the delays and the first distortions (effects 1 to 8).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// A saved state holds the position and not the text, so these four keep their places: 0 is
// Console4 and 3 is Console7, the digit in the label being the index plus 4. Swapping two names
// would make old sessions load another console; a new one goes at the end.
inline constexpr std::string_view consoles_type_names[] = {"Console4", "Console5", "Console6", "Console7"};
// The 20 counts places without a name too, in the same scheme as the routing list with its three
// names and length of 10. Indices 4 to 19 are free here, so a name can be added without touching
// the length. The size of the name array is deduced, which leaves this figure as the only one kept
// by hand.
inline constexpr choice_list consoles_type{consoles_type_names, 20};

// Each entry doubles the one before, so index i reads 64 times 2 to the power i. The family
// bbd_echo_stages starts at index 9, which is 64 * 512 = 32768, the last but one. Inserting a
// value in the middle would break this rule and shift the stored index of every larger one.
inline constexpr std::string_view bbd_echo_stages_names[] = {
    "64", "128", "256", "512", "1024", "2048", "4096", "8192", "16384", "32768", "65536",
};
// Eleven names use indices 0 to 10, which leaves 11 to 19 unnamed. An index read from this list
// can therefore lie past the last text, and code that looks a name up has to allow for that.
inline constexpr choice_list bbd_echo_stages{bbd_echo_stages_names, 20};

// The family starts at index 0, so a new channel has the Fixed mode. Exchanging the two texts
// would change that start as well as the meaning of each stored choice.
inline constexpr std::string_view echo_cycles_rotation_mode_names[] = {"Fixed", "LFO"};
// The length equals the number of names, so nothing is held back for later modes. A third name
// needs a 3 here, and that moves existing positions for a host that automates the choice as a
// fraction of the list: index 1 is 1.0 with two entries but 0.5 with three.
inline constexpr choice_list echo_cycles_rotation_mode{echo_cycles_rotation_mode_names, 2};

// Index 0, "even", is where spring_box_shape starts. The texts are the ones users see, so
// rewording one is harmless to saved states as long as its position stays.
inline constexpr std::string_view spring_box_shape_names[] = {"even", "long"};
// Full at two entries, unlike the stage list above, so a further shape means raising the length
// together with the names.
inline constexpr choice_list spring_box_shape{spring_box_shape_names, 2};

// The family spring_box_chorus_alignment starts at 0, so the chorus is "independent" until the
// user picks "linked". Code that reads this choice as a plain on/off value depends on "linked"
// staying at 1.
inline constexpr std::string_view spring_box_chorus_alignment_names[] = {"independent", "linked"};
// Both places are named, so each index from 0 to 1 has a text and no fallback for an unnamed one
// is needed.
inline constexpr choice_list spring_box_chorus_alignment{spring_box_chorus_alignment_names, 2};

// Eight colors at indices 0 to 7, with Dark as the start. The order follows no sorting rule that
// could be rebuilt later, so treat it as fixed data: sorting the names by alphabet would put Dark
// first still, but Rock would move from 1 to 5 and old sessions would change their sound.
inline constexpr std::string_view busscolors4_color_names[] = {
    "Dark", "Rock", "Lush", "Vibe", "Holo", "Punch", "Steel", "Tube",
};
// All eight places are named, so a ninth color needs a larger length too. When editing the macro
// below, end each line but the last with a backslash; an entry added at the bottom needs one on
// the line that was last before. A // comment inside the macro would swallow all entries after it,
// because lines are joined before comments are removed.
inline constexpr choice_list busscolors4_color{busscolors4_color_names, 8};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_CONSOLE_DELAY_DISTORTION_FAMILIES(F)                                                                                           \
    F(consoles_type,                      choice_family(per_channel, choices::consoles_type, 0).shown_as("Type"))                           \
    F(consoles_drive,                     float_family(per_channel, -20.0f, 20.0f, 0.01f, 1.0f, 0.0f).shown_as("Drive", "dB"))              \
    F(bbd_echo_stages,                    choice_family(per_channel, choices::bbd_echo_stages, 9).shown_as("Stages"))                       \
    F(bbd_echo_feedback,                  float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 40.0f).shown_as("Feedbk", "%"))            \
    F(bbd_echo_delay_sync_l,              float_family(per_channel, 0.0f, 100.0f, 0.0001f, 1.0f, 50.0f).shown_as("SynTime L", "%"))         \
    F(bbd_echo_delay_sync_r,              float_family(per_channel, 0.0f, 100.0f, 0.0001f, 1.0f, 50.0f).shown_as("SynTime R", "%"))         \
    F(bbd_echo_delay,                     float_family(per_channel, 0.0f, 100.0f, 0.0001f, 1.0f, 0.0f).shown_as("Time", "%"))               \
    F(bbd_echo_clock_scale,               float_family(per_channel, 0.017f, 1.0f, 0.001f, 0.5f, 1.0f).shown_as("Clk Scale"))                \
    F(bbd_echo_clock_curve,               float_family(per_channel, 0.8f, 1.2f, 0.01f, 1.0f, 1.0f).shown_as("Clk Curve"))                   \
    F(bbd_echo_clock_offset,              float_family(per_channel, 0.001f, 100.0f, 0.001f, 1.0f, 0.0f).shown_as("Clk Offset", "%"))        \
    F(bbd_echo_lfo_depth,                 float_family(per_channel, 0.0f, 1.0f, 0.01f, 1.0f, 0.01f).shown_as("Lfo Amt"))                    \
    F(bbd_echo_lfo_speed,                 float_family(per_channel, 0.0f, 1.0f, 0.01f, 1.0f, 0.65f).shown_as("Lfo Spd"))                    \
    F(bbd_echo_hp_filter,                 float_family(per_channel, 0.0f, 100.0f, 1.0f, 1.0f, 30.0f).shown_as("HP Freq"))                   \
    F(bbd_echo_hp_res,                    float_family(per_channel, 0.0f, 1.0f, 0.01f, 1.0f, 0.5f).shown_as("HP Res"))                      \
    F(bbd_echo_lp_filter,                 float_family(per_channel, 0.0f, 100.0f, 1.0f, 1.0f, 80.0f).shown_as("LP Freq"))                   \
    F(bbd_echo_lp_res,                    float_family(per_channel, 0.0f, 1.0f, 0.01f, 1.0f, 0.5f).shown_as("LP Res"))                      \
    F(bbd_echo_hiss,                      float_family(per_channel, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f).shown_as("Hiss"))                        \
    F(bbd_echo_age,                       float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("LR-Diff"))                 \
    F(bbd_echo_ducking_threshold,         float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))        \
    F(bbd_echo_ducking_speed,             float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))            \
    F(sound_delay_main,                   float_family(per_channel, 0.0f, 500.0f, 0.001f, 1.0f, 0.0f).shown_as("Main", "ms"))               \
    F(sound_delay_main_samples,           float_family(per_channel, 0.0f, 1024.0f, 1.0f, 1.0f, 0.0f).shown_as("Main", "Spls"))              \
    F(sound_delay_l,                      float_family(per_channel, 0.0f, 500.0f, 0.001f, 1.0f, 0.0f).shown_as("Left", "ms"))               \
    F(sound_delay_r,                      float_family(per_channel, 0.0f, 500.0f, 0.001f, 1.0f, 0.0f).shown_as("Right", "ms"))              \
    F(sound_delay_l_sync,                 float_family(per_channel, 0.0f, 32.0f, 1.0f, 1.0f, 0.0f).shown_as("L Sync", "Sixteenths"))        \
    F(sound_delay_r_sync,                 float_family(per_channel, 0.0f, 32.0f, 1.0f, 1.0f, 0.0f).shown_as("R Sync", "Sixteenths"))        \
    F(sound_delay_mid_ms,                 float_family(per_channel, 0.0f, 500.0f, 0.001f, 1.0f, 0.0f).shown_as("Mid", "ms"))                \
    F(sound_delay_side_ms,                float_family(per_channel, 0.0f, 500.0f, 0.001f, 1.0f, 0.0f).shown_as("Side", "ms"))               \
    F(echo_cycles_delay_ms,               float_family(per_channel, 0.0f, 1000.0f, 0.1f, 0.4f, 0.0f).shown_as("Delay", "ms"))               \
    F(echo_cycles_delay_beats,            float_family(per_channel, 0.0f, 4.0f, 0.25f, 1.0f, 0.75f).shown_as("Del Sync", "beats"))          \
    F(echo_cycles_feedback_ratio,         float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 50.0f).shown_as("Fb Ratio", "%"))            \
    F(echo_cycles_feedback_rotation,      float_family(per_channel, 0.0f, 360.0f, 0.1f, 1.0f, 90.0f).shown_as("Fb Rot", "deg"))             \
    F(echo_cycles_input_rotation_initial, float_family(per_channel, 0.0f, 360.0f, 0.1f, 1.0f, 2.0f).shown_as("In Rot", "deg"))              \
    F(echo_cycles_rotation_mode,          choice_family(per_channel, choices::echo_cycles_rotation_mode, 0).shown_as("Mode"))               \
    F(echo_cycles_input_width,            float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f).shown_as("In Width", "%"))             \
    F(echo_cycles_output_variation,       float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f).shown_as("Out Var", "%"))              \
    F(echo_cycles_ducking_threshold,      float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))        \
    F(echo_cycles_ducking_speed,          float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))            \
    F(echo_cycles_filter_freq,            frequency_family(per_channel, 31.349958f, 133.2522f, 0.0f, 1.0f, 95.2131f).shown_as("Filt Frq"))  \
    F(echo_cycles_filter_db,              float_family(per_channel, 0.0f, 24.0f, 0.1f, 1.0f, 2.0f).shown_as("Filt Drv", "dB"))              \
    F(echo_cycles_filter_bandwidth,       float_family(per_channel, 0.1f, 5.0f, 0.05f, 1.0f, 2.0f).shown_as("Filt BW"))                     \
    F(spring_box_density,                 float_family(per_channel, 1.0f, 1000.0f, 0.1f, 0.8f, 50.0f).shown_as("Density", "ms"))            \
    F(spring_box_density_sync,            float_family(per_channel, 0.0f, 1000.0f, 0.1f, 0.7f, 0.0f).shown_as("Dens Sync", "ms"))           \
    F(spring_box_feedback,                float_family(per_channel, 0.0f, 99.0f, 1.0f, 1.0f, 60.0f).shown_as("Feedbk", "%"))                \
    F(spring_box_late_bias,               float_family(per_channel, 0.0f, 95.0f, 1.0f, 1.0f, 80.0f).shown_as("Late Bias", "%"))             \
    F(spring_box_shape,                   choice_family(per_channel, choices::spring_box_shape, 0).shown_as("Shape"))                       \
    F(spring_box_filter,                  frequency_family(per_channel, 43.349957f, 135.07623f, 0.0f, 1.0f, 119.2131f).shown_as("Filter"))  \
    F(spring_box_ducking_threshold,       float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))        \
    F(spring_box_ducking_speed,           float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))            \
    F(spring_box_detune,                  float_family(per_channel, 0.0f, 100.0f, 1.0f, 1.0f, 10.0f).shown_as("Detune", "Cents"))           \
    F(spring_box_speed,                   float_family(per_channel, 0.1f, 10.0f, 0.01f, 1.0f, 2.5f).shown_as("Ch Speed", "Hz"))             \
    F(spring_box_chorus_alignment,        choice_family(per_channel, choices::spring_box_chorus_alignment, 0).shown_as("Ch Align"))         \
    F(busscolors4_drive,                  float_family(per_channel, -24.0f, 24.0f, 0.01f, 1.0f, 0.0f).shown_as("Drive", "dB"))              \
    F(busscolors4_color,                  choice_family(per_channel, choices::busscolors4_color, 0).shown_as("Color"))                      \
    F(busscolors4_dry_wet,                float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.3f, 100.0f).shown_as("Dry/Wet", "%"))            \
    F(nonlinear_saturation,               float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 30.0f).shown_as("Sat", "%"))                 \
    F(nonlinear_fluctuation,              float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 50.0f).shown_as("Fluctu", "%"))              \
    F(nonlinear_noise_floor,              float_family(per_channel, 0.0f, 32.0f, 1.0f, 1.0f, 16.0f).shown_as("Noise Flr", "bits"))          \
    F(sandwitch_amp_limit_db,             float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.0f, -12.0f).shown_as("Limit", "dB"))              \
    F(sandwitch_amp_output_db,            float_family(per_channel, -12.0f, 20.0f, 0.1f, 1.0f, 0.0f).shown_as("Output", "dB"))              \
    F(sandwitch_amp_asymmetry,            float_family(per_channel, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f).shown_as("Asym"))                       \
    F(sandwitch_amp_distortion_width,     float_family(per_channel, 0.1f, 2.0f, 0.01f, 1.0f, 0.5f).shown_as("Dist Wd"))                     \
    F(sandwitch_amp_filter_freq,          frequency_family(per_channel, 31.349958f, 107.2131f, 0.0f, 1.0f, 81.38906f).shown_as("Filter F")) \
    F(sandwitch_amp_filter_gain,          float_family(per_channel, 0.0f, 50.0f, 0.1f, 1.0f, 20.0f).shown_as("Filter G"))                   \
    F(sandwitch_amp_bandwidth_octaves,    float_family(per_channel, 0.5f, 4.0f, 0.1f, 1.0f, 2.0f).shown_as("BW", "Octaves"))                \
    F(sandwitch_amp_secondary_gain_db,    float_family(per_channel, -40.0f, 40.0f, 0.1f, 1.0f, 0.0f).shown_as("Sec Gain", "dB"))
// clang-format on
