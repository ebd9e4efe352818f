/*
 * Describes the per-channel controls of one modulation effect as an X-macro, preceded by the four
 * choice lists that only its own rows name. Expanding the macro calls F once per row with an
 * identifier and a builder expression, and the last argument of a choice row is the index of its
 * default text. The oversampling row takes its list from the shared choice lists, so a change
 * there reaches other effects too. Names such as choices::mod_mode are resolved at the place of
 * expansion, not here.
 */
#pragma once

// The parameter families of ":Modulation: Qelm Mod", effect type 52.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The position is the value: "Off" is index 0, which mod_delay_mode takes as its default.
// "Ping-Pong" (5) and "Pong-Ping" (6) differ only in word order, so swapping them is easy to
// overlook.
inline constexpr std::string_view mod_delay_mode_names[] = {
    "Off", "Stereo", "Stereo-inv", "Ping-Pong L", "Ping-Pong R", "Ping-Pong", "Pong-Ping",
};
// Seven texts, indexes 0 to 6, under a separate figure of 20.
inline constexpr choice_list mod_delay_mode{mod_delay_mode_names, 20};

// "PhaserFlanger" (1) and "FlangerPhaser" (2) are two distinct modes, not two spellings of one.
// The default index 0 is "Phaser (ZDF)".
inline constexpr std::string_view mod_mode_names[] = {
    "Phaser (ZDF)", "PhaserFlanger", "FlangerPhaser", "Flanger", "Chorus",
};
inline constexpr choice_list mod_mode{mod_mode_names, 16};

// The same seven texts in the same order as myphaser_lfo_wave_names, but a separate array: an edit
// here does not reach the phaser's list, and the differing prefixes let both headers be included
// together.
inline constexpr std::string_view mod_lfo_wave_names[] = {
    "Sine", "Triangle", "S&H", "Noise", "Trapezoid", "Square", "Saw",
};
inline constexpr choice_list mod_lfo_wave{mod_lfo_wave_names, 10};

// The scale after the equals sign is part of the text, so changing the scale in a text also
// changes the text itself. Index 0, "Free", is the default.
inline constexpr std::string_view mod_lfo_time_base_names[] = {"Free", "1/4 beat=10%", "2 beats=10%"};
// Three texts, indexes 0 to 2, against a figure of 16 that the array size does not determine.
inline constexpr choice_list mod_lfo_time_base{mod_lfo_time_base_names, 16};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_MOD_FAMILIES(F)                                                                                                       \
    F(mod_lfo_rate,                    float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 75.0f).shown_as("LFO Rate", "%"))     \
    F(mod_lfo_depth,                   float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 50.0f).shown_as("LFO Amt", "%"))      \
    F(mod_depth,                       float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 50.0f).shown_as("Depth", "%"))        \
    F(mod_center,                      float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 50.0f).shown_as("Center", "%"))       \
    F(mod_spread,                      float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Spread", "%"))       \
    F(mod_feedback,                    float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 70.0f).shown_as("Feedback", "%"))    \
    F(mod_param_a,                     float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 25.0f).shown_as("Param A", "%"))      \
    F(mod_param_b,                     float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Param B", "%"))      \
    F(mod_mod_warp,                    float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 50.0f).shown_as("Mod Warp", "%"))   \
    F(mod_stereo,                      float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Stereo", "%"))       \
    F(mod_drive,                       float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Drive", "%"))           \
    F(mod_delay_mode,                  choice_family(per_channel, choices::mod_delay_mode, 0).shown_as("Del Mode"))                \
    F(mod_delay_gain,                  float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 50.0f).shown_as("Del Amt", "%"))     \
    F(mod_delay_time,                  float_family(per_channel, 0.0f, 8.0f, 0.001f, 1.0f, 3.0f).shown_as("Del Time", "quarters")) \
    F(mod_feedback_locut,              float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Fb LoCut", "%"))        \
    F(mod_feedback_hicut,              float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Fb HiCut", "%"))        \
    F(mod_mode,                        choice_family(per_channel, choices::mod_mode, 0).shown_as("Mode"))                          \
    F(mod_stages,                      float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 25.0f).shown_as("N Stages", "%"))     \
    F(mod_env_depth,                   float_family(per_channel, -100.0f, 100.0f, 0.001f, 1.0f, 0.0f).shown_as("Env Amt", "%"))    \
    F(mod_env_speed,                   float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 20.0f).shown_as("Env Spd", "%"))      \
    F(mod_lfo_wave,                    choice_family(per_channel, choices::mod_lfo_wave, 0).shown_as("LFO Wave"))                  \
    F(mod_lfo_time_base,               choice_family(per_channel, choices::mod_lfo_time_base, 0).shown_as("LFO Clock"))            \
    F(mod_oversampling,                choice_family(per_channel, choices::oversampling, 0).shown_as("Upsample"))
// clang-format on
