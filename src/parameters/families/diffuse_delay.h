/*
 * Describes one delay's parameters through three choice tables and a macro list that feeds them,
 * along with numeric ranges, to a caller's F. The two tap ratio entries share a single table, so
 * an edit to it changes both pairs of taps. Base time is counted in sixteenths: the default 6 is a
 * dotted quarter, and the top value 32 is two bars of 4/4. The filter frequency is a note number,
 * so its default 69 is 440 Hz and its range runs from 100 to 3500 Hz.
 */
#pragma once

// The parameter families of ":Delay Qelm RazivIred", effect type 51.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// Order matters, because the macro picks the default by position: 1 is "Ping-Pong", while "Stereo"
// is 0. Append new modes at the end to keep the existing positions.
inline constexpr std::string_view diffuse_delay_mode_names[] = {
    "Stereo", "Ping-Pong", "Ping-Pong Stereo", "L-C-R", "L-R-C", "L-C-C-R", "L-LC-RC-R", "LC-R-L-RC", "L-RC-LC-R",
    "LC-RC-L-R", "L-R-LC-RC", "4 parallel taps",
};
// 12 names stand beside the number 32, so valid positions end at 11 and the second argument cannot
// serve as the name count.
inline constexpr choice_list diffuse_delay_mode{diffuse_delay_mode_names, 32};

// Time ratios of a pair of taps, for taps 1 and 2 as for taps 3 and 4.
inline constexpr std::string_view diffuse_tap_ratio_names[] = {
    "1:1", "8:9", "9:8", "7:8", "8:7", "4:5", "5:4", "3:4", "4:3", "2:3", "3:2", "1:2", "2:1", "2:5", "5:2", "3:8",
    "8:3", "1:3", "3:1", "1:4", "4:1", "1:5", "5:1",
};
// After "1:1" the names come in mirrored pairs, the smaller number first at odd positions and its
// inverse right after: 9 is "2:3" and 10 is "3:2". Add new ratios as a pair at the end, or this
// pattern and the positions already in use shift. The 23 names fill positions 0 to 22. Both tap
// pairs default to 0, equal times.
inline constexpr choice_list diffuse_tap_ratio{diffuse_tap_ratio_names, 32};

// "Random" is the default at position 0, so a fresh setting does not start on one of the periodic
// shapes.
inline constexpr std::string_view diffuse_delay_mod_mode_names[] = {"Random", "Sine", "Triangle", "Trapezoid"};
// The 10 exceeds the four names, whose positions stop at 3.
inline constexpr choice_list diffuse_delay_mod_mode{diffuse_delay_mod_mode_names, 10};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_DIFFUSE_DELAY_FAMILIES(F)                                                                                               \
    F(diffuse_delay_mode,              choice_family(per_channel, choices::diffuse_delay_mode, 1).shown_as("Mode"))                  \
    F(diffuse_delay_sixteenths,        float_family(per_channel, 0.5f, 32.0f, 0.01f, 0.5f, 6.0f).shown_as("Time", "sixteenths"))     \
    F(diffuse_ratio_tap12,             choice_family(per_channel, choices::diffuse_tap_ratio, 0).shown_as("Tap1/Tap2"))              \
    F(diffuse_ratio_tap34,             choice_family(per_channel, choices::diffuse_tap_ratio, 0).shown_as("Tap3/Tap4"))              \
    F(diffuse_delay_feedback,          float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 30.0f).shown_as("Feedback", "%"))       \
    F(diffuse_delay_tap_diff,          float_family(per_channel, -50.0f, 50.0f, 0.01f, 1.0f, 0.0f).shown_as("Tap diff", "%"))        \
    F(diffuse_delay_diffusion,         float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Diffusion", "%"))       \
    F(diffuse_delay_transients,        float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("Transient", "%"))     \
    F(diffuse_delay_damp,              float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 15.0f).shown_as("Damp", "%"))            \
    F(diffuse_delay_hipass,            float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 25.0f).shown_as("Hipass", "%"))          \
    F(diffuse_delay_tilt,              float_family(per_channel, -14.0f, 14.0f, 0.1f, 1.0f, 0.0f).shown_as("Tilt", "dB"))            \
    F(diffuse_delay_freq_spread,       float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("F Spread", "%"))      \
    F(diffuse_delay_mod_mode,          choice_family(per_channel, choices::diffuse_delay_mod_mode, 0).shown_as("Mod Mode"))          \
    F(diffuse_delay_mod_freq,          float_family(per_channel, 0.0f, 12.0f, 0.001f, 0.4f, 0.17f).shown_as("Mod Freq", "Hz"))       \
    F(diffuse_delay_desync,            float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("Desync", "%"))           \
    F(diffuse_delay_mod_depth,         float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Mod Amt", "%"))         \
    F(diffuse_bp_wet_dry,              float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("BP WetDry", "%"))     \
    F(diffuse_bp_freq,                 frequency_family(per_channel, 43.349957f, 104.90135f, 0.0f, 1.0f, 69.0f).shown_as("BP Freq")) \
    F(diffuse_bp_drive,                float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("BP Drv", "%"))         \
    F(diffuse_bp_reso,                 float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 0.0f).shown_as("BP Reso", "%"))         \
    F(diffuse_bp_envfollow,            float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("BP EnvF", "%"))        \
    F(diffuse_delay_gain,              float_family(per_channel, -50.0f, 12.0f, 0.2f, 1.0f, -10.0f).shown_as("Out Gain", "dB"))      \
    F(diffuse_delay_ducking_threshold, float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))    \
    F(diffuse_delay_ducking_speed,     float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))
// clang-format on
