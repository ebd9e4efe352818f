/*
 * Describes one effect's parameters as a macro list: each entry hands F a name and a builder
 * expression, and no parameter comes into being until some code passes its own F. In a float entry
 * the range comes first and the default last. The choice entry reaches its names through
 * choices::, which is looked up where the macro is expanded, so that place must see
 * qelm::parameters::choices under the short name.
 */
#pragma once

// The parameter families of ":Delay BBD", effect type 2.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// Each name doubles the one before it, so position i reads 64 << i. The macro gives the default as
// a position, 9, which counted from 0 is 64 << 9 = 32768; a name inserted ahead of it would move
// the default to another value.
inline constexpr std::string_view bbd_echo_stages_names[] = {
    "64", "128", "256", "512", "1024", "2048", "4096", "8192", "16384", "32768", "65536",
};
// The 20 is larger than the 11 names, so it is no bound for indexing the array, whose positions
// run from 0 to 10.
inline constexpr choice_list bbd_echo_stages{bbd_echo_stages_names, 20};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_BBD_ECHO_FAMILIES(F)                                                                                                    \
    F(bbd_echo_stages,                    choice_family(per_channel, choices::bbd_echo_stages, 9).shown_as("Stages"))                \
    F(bbd_echo_feedback,                  float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 40.0f).shown_as("Feedbk", "%"))     \
    F(bbd_echo_delay_sync_l,              float_family(per_channel, 0.0f, 100.0f, 0.0001f, 1.0f, 50.0f).shown_as("SynTime L", "%"))  \
    F(bbd_echo_delay_sync_r,              float_family(per_channel, 0.0f, 100.0f, 0.0001f, 1.0f, 50.0f).shown_as("SynTime R", "%"))  \
    F(bbd_echo_delay,                     float_family(per_channel, 0.0f, 100.0f, 0.0001f, 1.0f, 0.0f).shown_as("Time", "%"))        \
    F(bbd_echo_clock_scale,               float_family(per_channel, 0.017f, 1.0f, 0.001f, 0.5f, 1.0f).shown_as("Clk Scale"))         \
    F(bbd_echo_clock_curve,               float_family(per_channel, 0.8f, 1.2f, 0.01f, 1.0f, 1.0f).shown_as("Clk Curve"))            \
    F(bbd_echo_clock_offset,              float_family(per_channel, 0.001f, 100.0f, 0.001f, 1.0f, 0.0f).shown_as("Clk Offset", "%")) \
    F(bbd_echo_lfo_depth,                 float_family(per_channel, 0.0f, 1.0f, 0.01f, 1.0f, 0.01f).shown_as("Lfo Amt"))             \
    F(bbd_echo_lfo_speed,                 float_family(per_channel, 0.0f, 1.0f, 0.01f, 1.0f, 0.65f).shown_as("Lfo Spd"))             \
    F(bbd_echo_hp_filter,                 float_family(per_channel, 0.0f, 100.0f, 1.0f, 1.0f, 30.0f).shown_as("HP Freq"))            \
    F(bbd_echo_hp_res,                    float_family(per_channel, 0.0f, 1.0f, 0.01f, 1.0f, 0.5f).shown_as("HP Res"))               \
    F(bbd_echo_lp_filter,                 float_family(per_channel, 0.0f, 100.0f, 1.0f, 1.0f, 80.0f).shown_as("LP Freq"))            \
    F(bbd_echo_lp_res,                    float_family(per_channel, 0.0f, 1.0f, 0.01f, 1.0f, 0.5f).shown_as("LP Res"))               \
    F(bbd_echo_hiss,                      float_family(per_channel, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f).shown_as("Hiss"))                 \
    F(bbd_echo_age,                       float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("LR-Diff"))          \
    F(bbd_echo_ducking_threshold,         float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB")) \
    F(bbd_echo_ducking_speed,             float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Duck Spd", "%"))
// clang-format on
