/*
 * Supplies eight families for a stereo effect, seven floats and one yes/no choice. Sat has by far
 * the finest step, 1e-7 over 0 to 1, against 0.0001 for Strength and Crossovr. Old Side runs from
 * 0 to 2 and starts at 1, the middle of its range. Vib Speed starts at 15 but Vib Amt at 0.
 */
#pragma once

// The parameter families of ":Stereo Stereo Bub 3", effect type 35.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

inline constexpr std::string_view stereo_bub3_sidehp_names[] = {"No", "Yes"};
// A yes/no setting held as a choice: index 0 is No, the default, and 1 is Yes, so the names must
// keep this order.
inline constexpr choice_list stereo_bub3_sidehp{stereo_bub3_sidehp_names, 2};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_STEREO_BUB3_FAMILIES(F)                                                                                             \
    F(stereo_bub3_delay,              float_family(per_channel, 1.0f, 25.0f, 1.0f, 1.0f, 8.0f).shown_as("Delay", "ms"))          \
    F(stereo_bub3_strength,           float_family(per_channel, 0.0f, 1.0f, 0.0001f, 1.0f, 0.3f).shown_as("Strength"))           \
    F(stereo_bub3_lowcut,             float_family(per_channel, 0.0f, 1.0f, 0.0001f, 1.0f, 0.4f).shown_as("Crossovr", "log(w)")) \
    F(stereo_bub3_side_level,         float_family(per_channel, 0.0f, 2.0f, 0.0001f, 1.0f, 1.0f).shown_as("Old Side"))           \
    F(stereo_bub3_vibratospeed,       float_family(per_channel, 0.0f, 30.0f, 0.1f, 1.0f, 15.0f).shown_as("Vib Speed"))           \
    F(stereo_bub3_vibratoamount,      float_family(per_channel, 0.0f, 40.0f, 0.1f, 1.0f, 0.0f).shown_as("Vib Amt"))              \
    F(stereo_bub3_saturation,         float_family(per_channel, 0.0f, 1.0f, 1e-7f, 1.0f, 0.0f).shown_as("Sat"))                  \
    F(stereo_bub3_sidehp,             choice_family(per_channel, choices::stereo_bub3_sidehp, 0).shown_as("Side HP"))
// clang-format on
