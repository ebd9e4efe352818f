#pragma once

// The parameter families of ":Compand/Expand Zw Consoles", effect type 1.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

inline constexpr std::string_view consoles_type_names[] = {"Console4", "Console5", "Console6", "Console7"};
inline constexpr choice_list consoles_type{consoles_type_names, 20};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_CONSOLES_FAMILIES(F)                                                                                              \
    F(consoles_type,                      choice_family(per_channel, choices::consoles_type, 0).shown_as("Type"))              \
    F(consoles_drive,                     float_family(per_channel, -20.0f, 20.0f, 0.01f, 1.0f, 0.0f).shown_as("Drive", "dB"))
// clang-format on
