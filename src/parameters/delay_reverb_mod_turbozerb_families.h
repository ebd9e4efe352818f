/*
 * Describes the parameters of three effects as rows for a caller-supplied macro F, with the choice
 * lists that the rows point to declared ahead of it. Each row is scoped per channel. The rows hold
 * only static facts: limits, default, label and unit. Most lists reserve more values than they
 * name, which lets a choice be appended without moving the largest value, whereas reordering names
 * changes what an existing index selects. To add a row at the end, give the present last row a
 * backslash first, or the new one falls outside the macro.
 */
#pragma once

// Families of the delay-reverb, the modulation effect and TurboZerb (effects 51 to 53).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// Indices 6 to 10 are five orderings of the same four positions, L, LC, RC and R, so two swapped
// entries are easy to overlook: 6 is "L-LC-RC-R" and 8 is "L-RC-LC-R". The row defaults to 1,
// "Ping-Pong".
inline constexpr std::string_view diffuse_delay_mode_names[] = {
    "Stereo", "Ping-Pong", "Ping-Pong Stereo", "L-C-R", "L-R-C", "L-C-C-R", "L-LC-RC-R", "LC-R-L-RC", "L-RC-LC-R",
    "LC-RC-L-R", "L-R-LC-RC", "4 parallel taps",
};
// Twelve names in 32 values leave indices 12 to 31 as padding. The delay time that goes with this
// mode counts sixteenths, from 0.5 to 32 with 6 as default, whereas the modulation effect's delay
// time counts quarters. Four sixteenths make a quarter, so the default of 6 is 1.5 quarters there,
// and both ranges end at the same length, 32 / 4 = 8 quarters.
inline constexpr choice_list diffuse_delay_mode{diffuse_delay_mode_names, 32};

// Time ratios of a pair of taps, for taps 1 and 2 as for taps 3 and 4.
inline constexpr std::string_view diffuse_tap_ratio_names[] = {
    "1:1", "8:9", "9:8", "7:8", "8:7", "4:5", "5:4", "3:4", "4:3", "2:3", "3:2", "1:2", "2:1", "2:5", "5:2", "3:8",
    "8:3", "1:3", "3:1", "1:4", "4:1", "1:5", "5:1",
};
// After "1:1" at index 0 the ratios come in mirrored pairs: an odd index has the smaller number
// first and the next index is its inverse, as with 9, "2:3", and 10, "3:2". The pairs also move
// steadily away from 1:1, from 8:9 down to 1:5. A new pair appended at 23 and 24 keeps the
// mirroring, and 25 to 31 stay as padding. Both tap rows use this list and start at 0, so each
// pair of taps begins with equal times.
inline constexpr choice_list diffuse_tap_ratio{diffuse_tap_ratio_names, 32};

// Index 0 is "Random", which is also the default, so the waves that follow sit at other positions
// than in mod_lfo_wave_names: "Sine" is 1 here and 0 there, "Triangle" 2 and 1, "Trapezoid" 3 and
// 4. An index cannot be carried from one list to the other.
inline constexpr std::string_view diffuse_delay_mod_mode_names[] = {"Random", "Sine", "Triangle", "Trapezoid"};
// Four names in 10 values leave room for six more, at indices 4 to 9, before the count has to
// grow.
inline constexpr choice_list diffuse_delay_mod_mode{diffuse_delay_mod_mode_names, 10};

// "Ping-Pong" is index 5 here but 1 in diffuse_delay_mode_names, so the two delay modes need
// separate handling. "Pong-Ping" follows at 6 as a choice of its own.
inline constexpr std::string_view mod_delay_mode_names[] = {
    "Off", "Stereo", "Stereo-inv", "Ping-Pong L", "Ping-Pong R", "Ping-Pong", "Pong-Ping",
};
// The row defaults to 0, "Off", although the amount beside it defaults to 50 % and the time to 3
// quarters. Choosing another mode therefore brings in values that are already set. Indices 7 to 19
// are padding.
inline constexpr choice_list mod_delay_mode{mod_delay_mode_names, 20};

// The two middle labels differ only in word order, "PhaserFlanger" at 1 and "FlangerPhaser" at 2,
// so check the position and not just the wording when matching an index. There is no "Off" entry:
// index 0, the default, is already a phaser.
inline constexpr std::string_view mod_mode_names[] = {
    "Phaser (ZDF)", "PhaserFlanger", "FlangerPhaser", "Flanger", "Chorus",
};
// Indices 5 to 15 are padding. Only the mode is a choice; the "N Stages" row is a percentage from
// 0 to 100 with 25 as default, so its value must not be read as a count of stages.
inline constexpr choice_list mod_mode{mod_mode_names, 16};

inline constexpr std::string_view mod_lfo_wave_names[] = {
    "Sine", "Triangle", "S&H", "Noise", "Trapezoid", "Square", "Saw",
};
// Seven names in 10 values leave just three spare indices, 7 to 9. A fourth extra wave would need
// a larger count, and that would move the largest value.
inline constexpr choice_list mod_lfo_wave{mod_lfo_wave_names, 10};

// The labels state which length goes with 10 % on the "LFO Rate" row, so the same percentage has a
// different meaning for each entry. At 10 %, entry 2 gives 2 beats and entry 1 a quarter beat,
// which is 2 / 0.25 = 8 times as long. With "Free", the default, the label ties the rate to no
// beat length.
inline constexpr std::string_view mod_lfo_time_base_names[] = {"Free", "1/4 beat=10%", "2 beats=10%"};
inline constexpr choice_list mod_lfo_time_base{mod_lfo_time_base_names, 16};

inline constexpr std::string_view turbozerb_algorithm_names[] = {
    "Ambience", "Room", "Hall", "Comb Hall", "Comb Arena", "Echo Verb", "Ping Pong", "FlutterPlate", "Abyss",
    "Chorus A", "Chorus B", "Vq Midi 49", "Vq Midi 50", "Vq Dre A", "Vq Dre B", "Vq Dre C", "Vq Dre D",
    "Vq REV5 L Hall",
};
// Eighteen names in 128 values leave indices 18 to 127 as padding, the largest reserve in this
// header. The row starts at 0, "Ambience". A new algorithm goes after "Vq REV5 L Hall" even if it
// belongs with an earlier group, since grouping it there would shift the entries behind it.
inline constexpr choice_list turbozerb_algorithm{turbozerb_algorithm_names, 128};

inline constexpr std::string_view turbozerb_mode_names[] = {"16-bit fixed", "16-bit float", "32-bit float"};
// The default is 2, "32-bit float", the last of the named entries, while most other choices here
// start at 0. It has to stay third when names are added, so anything new goes in from index 3 up
// to 15.
inline constexpr choice_list turbozerb_mode{turbozerb_mode_names, 16};

// Unlike the other lists here it has no "future choice" padding, so index 8 is its largest value.
inline constexpr std::string_view turbozerb_clock_names[] = {
    "Downclock 5", "Downclock 4", "Downclock 3", "Downclock 2", "Downclock 1", "Base Clock", "Overclock 1",
    "Overclock 2", "Overclock 3",
};
// The index minus 5 is the number of clock steps away from "Base Clock": 0 gives -5, "Downclock
// 5", and 8 gives +3, "Overclock 3". The row's default of 5 is therefore no step at all. A further
// overclock would need a count of 10, and a slower clock put in front would shift the base to 6
// and require a new default.
inline constexpr choice_list turbozerb_clock{turbozerb_clock_names, 9};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_DELAY_REVERB_MOD_TURBOZERB_FAMILIES(F)                                                                                  \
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
    F(diffuse_delay_ducking_speed,     float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))        \
    F(mod_lfo_rate,                    float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 75.0f).shown_as("LFO Rate", "%"))       \
    F(mod_lfo_depth,                   float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 50.0f).shown_as("LFO Amt", "%"))        \
    F(mod_depth,                       float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 50.0f).shown_as("Depth", "%"))          \
    F(mod_center,                      float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 50.0f).shown_as("Center", "%"))         \
    F(mod_spread,                      float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Spread", "%"))         \
    F(mod_feedback,                    float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 70.0f).shown_as("Feedback", "%"))      \
    F(mod_param_a,                     float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 25.0f).shown_as("Param A", "%"))        \
    F(mod_param_b,                     float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Param B", "%"))        \
    F(mod_mod_warp,                    float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 50.0f).shown_as("Mod Warp", "%"))     \
    F(mod_stereo,                      float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Stereo", "%"))         \
    F(mod_drive,                       float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Drive", "%"))             \
    F(mod_delay_mode,                  choice_family(per_channel, choices::mod_delay_mode, 0).shown_as("Del Mode"))                  \
    F(mod_delay_gain,                  float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 50.0f).shown_as("Del Amt", "%"))       \
    F(mod_delay_time,                  float_family(per_channel, 0.0f, 8.0f, 0.001f, 1.0f, 3.0f).shown_as("Del Time", "quarters"))   \
    F(mod_feedback_locut,              float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Fb LoCut", "%"))          \
    F(mod_feedback_hicut,              float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Fb HiCut", "%"))          \
    F(mod_mode,                        choice_family(per_channel, choices::mod_mode, 0).shown_as("Mode"))                            \
    F(mod_stages,                      float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 25.0f).shown_as("N Stages", "%"))       \
    F(mod_env_depth,                   float_family(per_channel, -100.0f, 100.0f, 0.001f, 1.0f, 0.0f).shown_as("Env Amt", "%"))      \
    F(mod_env_speed,                   float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 20.0f).shown_as("Env Spd", "%"))        \
    F(mod_lfo_wave,                    choice_family(per_channel, choices::mod_lfo_wave, 0).shown_as("LFO Wave"))                    \
    F(mod_lfo_time_base,               choice_family(per_channel, choices::mod_lfo_time_base, 0).shown_as("LFO Clock"))              \
    F(mod_oversampling,                choice_family(per_channel, choices::oversampling, 0).shown_as("Upsample"))                    \
    F(turbozerb_algorithm,             choice_family(per_channel, choices::turbozerb_algorithm, 0).shown_as("Algo"))                 \
    F(turbozerb_predelay,              float_family(per_channel, 0.0f, 1000.0f, 0.01f, 0.6f, 0.0f).shown_as("Predelay", "msec"))     \
    F(turbozerb_decay,                 float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 50.0f).shown_as("Decay", "%"))          \
    F(turbozerb_character,             float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 0.0f).shown_as("Character", "%"))       \
    F(turbozerb_stereo,                float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 100.0f).shown_as("Stereo", "%"))      \
    F(turbozerb_mod,                   float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 50.0f).shown_as("Mod", "%"))            \
    F(turbozerb_lf,                    float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 80.0f).shown_as("Lows", "%"))            \
    F(turbozerb_hf,                    float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 80.0f).shown_as("Highs", "%"))           \
    F(turbozerb_dyn_threshold,         float_family(per_channel, -60.0f, 0.0f, 0.01f, 1.0f, 0.0f).shown_as("Dyn Thres", "dB"))       \
    F(turbozerb_dyn_speed,             float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Dyn Spd", "%"))      \
    F(turbozerb_mode,                  choice_family(per_channel, choices::turbozerb_mode, 2).shown_as("Mode"))                      \
    F(turbozerb_clock,                 choice_family(per_channel, choices::turbozerb_clock, 5).shown_as("Clock"))                    \
    F(turbozerb_operating_range,       float_family(per_channel, -36.0f, 36.0f, 0.1f, 0.5f, 0.0f, true).shown_as("In Peak", "dBFS"))
// clang-format on
