/*
 * Creates six families for a dynamics effect whose four numeric controls all run from 0 to 10 in
 * steps of 0.1 but start apart: Gain and Peak at 0, Ratio at 5 and Empha at the top, 10.
 */
#pragma once

// The parameter families of ":Dynamics Slax (lala)", effect type 14.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

inline constexpr std::string_view slax_mode_names[] = {"Flat", "Fat 1", "Fat 2"};
// Three names for three slots, with Flat as the default; a fourth mode must raise the count, which
// also moves the largest index from 2 to 3.
inline constexpr choice_list slax_mode{slax_mode_names, 3};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_SLAX_FAMILIES(F)                                                                                     \
    F(slax_gain,                     float_family(per_channel, 0.0f, 10.0f, 0.1f, 1.0f, 0.0f).shown_as("Gain"))   \
    F(slax_peak,                     float_family(per_channel, 0.0f, 10.0f, 0.1f, 1.0f, 0.0f).shown_as("Peak"))   \
    F(slax_ratio,                    float_family(per_channel, 0.0f, 10.0f, 0.1f, 1.0f, 5.0f).shown_as("Ratio"))  \
    F(slax_mode,                     choice_family(per_channel, choices::slax_mode, 0).shown_as("Mode"))          \
    F(slax_emphasis,                 float_family(per_channel, 0.0f, 10.0f, 0.1f, 1.0f, 10.0f).shown_as("Empha")) \
    F(slax_oversampling,             choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))
// clang-format on
