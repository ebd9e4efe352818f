/*
 * Describes an equalizer with fixed bands as nine rows for a caller-supplied macro F. Six gain
 * rows share one range, -10 to 10 dB, and the remaining three are choices. The high shelf is split
 * over two rows, one for its gain and one for its frequency.
 */
#pragma once

// The parameter families of ":EQ Luftikus", effect type 22.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// Index 0 is "Off" and is what the row passes, so this list holds a disabled state as well as the
// frequencies; "2.5kHz" starts at index 1.
inline constexpr std::string_view luftikus_freq_hi_names[] = {"Off", "2.5kHz", "5kHz", "10kHz", "20kHz", "40kHz"};
inline constexpr choice_list luftikus_freq_hi{luftikus_freq_hi_names, 6};

// The order lets the index read as two flags: 1 is "Mastering", 2 is "Analog" and 3, their sum, is
// "Analog Mastering". Reordering the names would break that pattern.
inline constexpr std::string_view luftikus_mode_names[] = {"Normal", "Mastering", "Analog", "Analog Mastering"};
inline constexpr choice_list luftikus_mode{luftikus_mode_names, 4};

// "Off" comes first so that the index agrees with a boolean, 0 for off and 1 for on.
inline constexpr std::string_view luftikus_keep_gain_names[] = {"Off", "On"};
inline constexpr choice_list luftikus_keep_gain{luftikus_keep_gain_names, 2};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_LUFTIKUS_FAMILIES(F)                                                                                         \
    F(luftikus_gain_10hz,           float_family(per_channel, -10.0f, 10.0f, 0.5f, 1.0f, 0.0f).shown_as("10Hz", "dB"))    \
    F(luftikus_gain_40hz,           float_family(per_channel, -10.0f, 10.0f, 0.5f, 1.0f, 0.0f).shown_as("40Hz", "dB"))    \
    F(luftikus_gain_160hz,          float_family(per_channel, -10.0f, 10.0f, 0.5f, 1.0f, 0.0f).shown_as("160Hz", "dB"))   \
    F(luftikus_gain_640hz,          float_family(per_channel, -10.0f, 10.0f, 0.5f, 1.0f, 0.0f).shown_as("640Hz", "dB"))   \
    F(luftikus_gain_2k5,            float_family(per_channel, -10.0f, 10.0f, 0.5f, 1.0f, 0.0f).shown_as("2.5kHz", "dB"))  \
    F(luftikus_gain_hi,             float_family(per_channel, -10.0f, 10.0f, 0.5f, 1.0f, 0.0f).shown_as("HiShelf", "dB")) \
    F(luftikus_freq_hi,             choice_family(per_channel, choices::luftikus_freq_hi, 0).shown_as("HiShelf F"))       \
    F(luftikus_mode,                choice_family(per_channel, choices::luftikus_mode, 0).shown_as("Mode"))               \
    F(luftikus_keep_gain,           choice_family(per_channel, choices::luftikus_keep_gain, 0).shown_as("Keep Gain"))
// clang-format on
