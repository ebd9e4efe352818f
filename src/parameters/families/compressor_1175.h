/*
 * Lists one compressor's parameters for a caller's F, mixing a choice table declared here with the
 * oversampling list, which comes in through choice_lists.h. That list also serves the
 * consolidator, so a change to it reaches both effects.
 */
#pragma once

// The parameter families of ":Dynamics 1175", effect type 9.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// An identifier cannot start with a digit, hence the underscore; such names are reserved in the
// global namespace, so keep them inside this one.
inline constexpr std::string_view _1175_ratio_names[] = {"1:4", "1:8", "1:12", "1:20", "All"};
// Five names, positions 0 to 4; "All" has no 1:n form.
inline constexpr choice_list _1175_ratio{_1175_ratio_names, 5};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_COMPRESSOR_1175_FAMILIES(F)                                                                                      \
    F(_1175_threshold,               float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.6f, 0.0f).shown_as("Thres", "dB"))       \
    F(_1175_ratio,                   choice_family(per_channel, choices::_1175_ratio, 0).shown_as("Ratio"))                   \
    F(_1175_attack,                  float_family(per_channel, 20.0f, 2000.0f, 1.0f, 0.7f, 20.0f).shown_as("Attack", "uS"))   \
    F(_1175_release,                 float_family(per_channel, 20.0f, 1000.0f, 1.0f, 0.7f, 250.0f).shown_as("Release", "mS")) \
    F(_1175_gain,                    float_family(per_channel, -20.0f, 20.0f, 0.1f, 1.0f, 0.0f).shown_as("Gain", "dB"))       \
    F(_1175_oversampling,            choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))
// clang-format on
