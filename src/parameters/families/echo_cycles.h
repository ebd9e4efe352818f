/*
 * Declares a list of parameters as a macro that calls the caller's F once per row, passing an
 * identifier and an expression that builds the family. Nothing is created here: the rows become
 * code only where the macro is expanded, so float_family, per_channel and choices:: are looked up
 * at that place and must be visible there. The rows have no separator between them, so F has to
 * supply its own comma or semicolon. The one choice row draws its texts from the small name table
 * declared ahead of the macro.
 */
#pragma once

// The parameter families of ":Delay Echo Cycles", effect type 4.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// Position gives each name its index, counted from 0: the mode row passes 0, which is "Fixed", and
// "LFO" is 1. Swapping the two would change what that 0 selects without any compile error.
inline constexpr std::string_view echo_cycles_rotation_mode_names[] = {"Fixed", "LFO"};
// The table has to be defined before this line, because the list is a constant built from it.
inline constexpr choice_list echo_cycles_rotation_mode{echo_cycles_rotation_mode_names, 2};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_ECHO_CYCLES_FAMILIES(F)                                                                                                       \
    F(echo_cycles_delay_ms,               float_family(per_channel, 0.0f, 1000.0f, 0.1f, 0.4f, 0.0f).shown_as("Delay", "ms"))              \
    F(echo_cycles_delay_beats,            float_family(per_channel, 0.0f, 4.0f, 0.25f, 1.0f, 0.75f).shown_as("Del Sync", "beats"))         \
    F(echo_cycles_feedback_ratio,         float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 50.0f).shown_as("Fb Ratio", "%"))           \
    F(echo_cycles_feedback_rotation,      float_family(per_channel, 0.0f, 360.0f, 0.1f, 1.0f, 90.0f).shown_as("Fb Rot", "deg"))            \
    F(echo_cycles_input_rotation_initial, float_family(per_channel, 0.0f, 360.0f, 0.1f, 1.0f, 2.0f).shown_as("In Rot", "deg"))             \
    F(echo_cycles_rotation_mode,          choice_family(per_channel, choices::echo_cycles_rotation_mode, 0).shown_as("Mode"))              \
    F(echo_cycles_input_width,            float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f).shown_as("In Width", "%"))            \
    F(echo_cycles_output_variation,       float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f).shown_as("Out Var", "%"))             \
    F(echo_cycles_ducking_threshold,      float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))       \
    F(echo_cycles_ducking_speed,          float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))           \
    F(echo_cycles_filter_freq,            frequency_family(per_channel, 31.349958f, 133.2522f, 0.0f, 1.0f, 95.2131f).shown_as("Filt Frq")) \
    F(echo_cycles_filter_db,              float_family(per_channel, 0.0f, 24.0f, 0.1f, 1.0f, 2.0f).shown_as("Filt Drv", "dB"))             \
    F(echo_cycles_filter_bandwidth,       float_family(per_channel, 0.1f, 5.0f, 0.05f, 1.0f, 2.0f).shown_as("Filt BW"))
// clang-format on
