/*
 * Declares the algorithm list and the 12 per-channel families of a chorus, 96 parameters over 8
 * channels. Each F entry pairs a tag name with a description whose shown_as call returns a copy
 * carrying the caption and unit. The float families use a skew of 1, so knob travel is linear, and
 * nearly all step by 0.00001; gain steps by 0.1. G1 and G0 stop at 0.95 on either side of zero.
 */
#pragma once

// The parameter families of ":Modulation: Ze Big Chorus", effect type 27.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The index is the parameter's value; the default of 4 picks "Parallel Series".
inline constexpr std::string_view zebigchorus3_algo_names[] = {
    "Series",           "Series Nested 1",  "Series Nested 2", "Parallel",        "Parallel Series", "Series Parallel",
    "Nested Parallel1", "Nested Parallel2", "All Nested",      "Series And Nest", "Comb Series",     "Catacombs",
};
// The size equals the number of names, so this list has no reserved places. A thirteenth name
// needs the size raised too, since the layout reads entries only up to the size. That also shifts
// normalised positions: index 4 would go from 4/11 to 4/12.
inline constexpr choice_list zebigchorus3_algo{zebigchorus3_algo_names, 12};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_ZE_BIG_CHORUS_FAMILIES(F)                                                                                          \
    F(zebigchorus3_algo,             choice_family(per_channel, choices::zebigchorus3_algo, 4).shown_as("Algo"))                \
    F(zebigchorus3_gain,             float_family(per_channel, -48.0f, 12.0f, 0.1f, 1.0f, 0.0f).shown_as("Gain"))               \
    F(zebigchorus3_delay,            float_family(per_channel, 0.0f, 100.0f, 0.00001f, 1.0f, 15.0f).shown_as("Delay", "ms"))    \
    F(zebigchorus3_dmod,             float_family(per_channel, 0.0f, 100.0f, 0.00001f, 1.0f, 90.0f).shown_as("Delay Mod", "%")) \
    F(zebigchorus3_dispstatic,       float_family(per_channel, 0.0f, 1.0f, 0.00001f, 1.0f, 1.0f).shown_as("Disp Static"))       \
    F(zebigchorus3_dispmod,          float_family(per_channel, 0.0f, 1.0f, 0.00001f, 1.0f, 1.0f).shown_as("Disp Mod"))          \
    F(zebigchorus3_rate,             float_family(per_channel, 0.0f, 1.0f, 0.00001f, 1.0f, 0.05f).shown_as("Rate"))             \
    F(zebigchorus3_ratedisp,         float_family(per_channel, 0.0f, 1.0f, 0.00001f, 1.0f, 0.1f).shown_as("Rate Disp"))         \
    F(zebigchorus3_grate,            float_family(per_channel, 0.0f, 1.0f, 0.00001f, 1.0f, 0.05f).shown_as("G Rate"))           \
    F(zebigchorus3_gratedisp,        float_family(per_channel, 0.0f, 1.0f, 0.00001f, 1.0f, 0.1f).shown_as("G R Disper"))        \
    F(zebigchorus3_g1,               float_family(per_channel, -0.95f, 0.95f, 0.00001f, 1.0f, 0.65f).shown_as("G1"))            \
    F(zebigchorus3_g0,               float_family(per_channel, -0.95f, 0.95f, 0.00001f, 1.0f, 0.75f).shown_as("G0"))
// clang-format on
