/*
 * Describes an EQ in six families, pairing a frequency choice with a gain for the low and mid
 * bands. All three choices default to index 0, which is Off, and all three gains default to 0 in a
 * range of -20 to 20.
 */
#pragma once

// The parameter families of ":EQ Tiver 1073", effect type 21.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

inline constexpr std::string_view tiver1073_low_shelf_names[] = {"Off", "35Hz", "60Hz", "110Hz", "220Hz"};
inline constexpr choice_list tiver1073_low_shelf{tiver1073_low_shelf_names, 5};

// The same index names a different frequency in each list: 3 is 1.6kHz here, 110Hz for the low
// shelf and 160Hz for the HPF.
inline constexpr std::string_view tiver1073_mid_freq_names[] = {
    "Off", "360Hz", "700Hz", "1.6kHz", "3.2kHz", "4.8kHz", "7.2kHz",
};
inline constexpr choice_list tiver1073_mid_freq{tiver1073_mid_freq_names, 7};

inline constexpr std::string_view tiver1073_hpf_names[] = {"Off", "50Hz", "80Hz", "160Hz", "300Hz"};
// There are no spare slots: index 4, 300Hz, is the last.
inline constexpr choice_list tiver1073_hpf{tiver1073_hpf_names, 5};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_TIVER1073_FAMILIES(F)                                                                                       \
    F(tiver1073_low_shelf,          choice_family(per_channel, choices::tiver1073_low_shelf, 0).shown_as("L Shelf"))     \
    F(tiver1073_low_gain,           float_family(per_channel, -20.0f, 20.0f, 0.1f, 1.0f, 0.0f).shown_as("L Gain", "dB")) \
    F(tiver1073_mid_freq,           choice_family(per_channel, choices::tiver1073_mid_freq, 0).shown_as("M Freq"))       \
    F(tiver1073_mid_gain,           float_family(per_channel, -20.0f, 20.0f, 0.1f, 1.0f, 0.0f).shown_as("M Gain"))       \
    F(tiver1073_high_12k_gain,      float_family(per_channel, -20.0f, 20.0f, 0.1f, 1.0f, 0.0f).shown_as("12kHz Gain"))   \
    F(tiver1073_hpf,                choice_family(per_channel, choices::tiver1073_hpf, 0).shown_as("HPF"))
// clang-format on
