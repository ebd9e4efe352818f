/*
 * Publishes thirteen families for a reverb, ten floats and three choices. The choices differ in
 * starting index, Algo at 0, Mode at 2 and Clock at 5, so inserting a name at or before one of
 * those positions would change what the default means. Predelay and In Peak are the two floats
 * whose range number is not 1.0, and In Peak alone passes an extra argument, true, after the
 * default. A line comment inside the macro would swallow the rows after it, since the backslashes
 * join them into one line.
 */
#pragma once

// The parameter families of ":Reverb Qelm TurboZerb", effect type 53.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

inline constexpr std::string_view turbozerb_algorithm_names[] = {
    "Ambience", "Room", "Hall", "Comb Hall", "Comb Arena", "Echo Verb", "Ping Pong", "FlutterPlate", "Abyss",
    "Chorus A", "Chorus B", "Vq Midi 49", "Vq Midi 50", "Vq Dre A", "Vq Dre B", "Vq Dre C", "Vq Dre D",
    "Vq REV5 L Hall",
};
// Eighteen names occupy indices 0 to 17 of 128, leaving 110 spare, so algorithms can be appended
// while the largest index stays 127.
inline constexpr choice_list turbozerb_algorithm{turbozerb_algorithm_names, 128};

inline constexpr std::string_view turbozerb_mode_names[] = {"16-bit fixed", "16-bit float", "32-bit float"};
// Index 2, 32-bit float, is the default and the last named mode; 3 to 15 are spare.
inline constexpr choice_list turbozerb_mode{turbozerb_mode_names, 16};

// Unlike the other lists here it has no "future choice" padding, so index 8 is its largest value.
inline constexpr std::string_view turbozerb_clock_names[] = {
    "Downclock 5", "Downclock 4", "Downclock 3", "Downclock 2", "Downclock 1", "Base Clock", "Overclock 1",
    "Overclock 2", "Overclock 3",
};
// Index minus 5 gives the signed clock step: 0 is Downclock 5, 5 is Base Clock and 8 is Overclock
// 3. The default of 5 depends on there being five downclock names in front.
inline constexpr choice_list turbozerb_clock{turbozerb_clock_names, 9};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_TURBOZERB_FAMILIES(F)                                                                                                   \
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
