/*
 * Prepares eight families for a transient shaper. The four attack and decay rows use a step of
 * 1e-9, finer than the gap between neighbouring floats just above 0.5, which is about 6e-8, so
 * there the float type sets the real resolution. Both amounts run from -1 to 1 and start at 0, the
 * middle.
 */
#pragma once

// The parameter families of ":Dynamics Transience", effect type 15.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

inline constexpr std::string_view transience_mode_names[] = {"Peak", "Squared"};
// Exactly two detectors, Peak at the default index 0 and Squared at 1, with no spare index.
inline constexpr choice_list transience_mode{transience_mode_names, 2};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_TRANSIENCE_FAMILIES(F)                                                                                     \
    F(transience_attack,            float_family(per_channel, 0.0f, 1.0f, 1e-9f, 1.0f, 0.5f).shown_as("Attk T"))        \
    F(transience_attack_amt,        float_family(per_channel, -1.0f, 1.0f, 1e-9f, 1.0f, 0.0f).shown_as("Attk Amt"))     \
    F(transience_decay,             float_family(per_channel, 0.0f, 1.0f, 1e-9f, 1.0f, 0.5f).shown_as("Dec Time"))      \
    F(transience_decay_amt,         float_family(per_channel, -1.0f, 1.0f, 1e-9f, 1.0f, 0.0f).shown_as("Dec Amt"))      \
    F(transience_mode,              choice_family(per_channel, choices::transience_mode, 0).shown_as("Detector"))       \
    F(transience_gainsmoothing,     float_family(per_channel, 0.0f, 1.0f, 0.00001f, 1.0f, 0.0f).shown_as("G Smooth"))   \
    F(transience_gaincompensation,  float_family(per_channel, -20.0f, 20.0f, 0.0005f, 1.0f, 0.0f).shown_as("G Compen")) \
    F(transience_oversampling,      choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))
// clang-format on
