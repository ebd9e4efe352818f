/*
 * Gives one effect its own program list and an X-macro of eighteen rows that otherwise draw on the
 * lists of the included MV1 header. F is called with the identifier and the builder expression, in
 * row order, and must bring its own separators. Two rows, redidede2_modtype and redidede2_mode,
 * are both shown as "Mode", so the identifier and not the shown text tells them apart. All rows
 * are per channel: 18 times 8 is 144 slots, from 4658 to 4801. A row added or removed here moves
 * the MFX range that starts at 4802.
 */
#pragma once

// Families of the MV2 emulation (effect 55, slots 4658 to 4801); every choice list but the program list
// is MV1's.

#include "parameters/choice_lists.h"
#include "parameters/family.h"
#include "parameters/families/mv1.h"

#include <string_view>

namespace qelm::parameters::choices {

// The pass-through setting comes first and is the default; index N (1 to 99) is the unit's program N.
// The texts are kept exactly as saved states and host automation know them, misspellings included.
inline constexpr std::string_view mv2_program_names[] = {
    "Pass-trough",
    "1. Small Bright .1 Sec",
    "2. Small Bright .2 Sec",
    "3. Small Bright .3 Sec",
    "4. Medium Warm 1.1 Sec",
    "5. Medium Bright .6 Sec",
    "6. Large Bright 1.2 Sec",
    "7. Large Dark 1.0 Sec",
    "8. Medium Dark .6 Sec",
    "9. Medium Dark .5 Sec",
    "10. Medium Bright .6 Sec",
    "11. Medium Bright .8 Sec",
    "12. Large Warm 1.0 Sec",
    "13. Large Warm 1.1 Sec",
    "14. Medium Dark 1.0 Sec",
    "15. Medium Bright 1.1 Sec",
    "16. Medium Bright 1.15 Sec",
    "17. Large Bright 1.6 Sec",
    "18. Large Dark 1.7 Sec",
    "19. Medum Bright 1.65 Sec",
    "20. Medium Bright 1.9 Sec",
    "21. Large Warm 2.2 Sec",
    "22. Large Warm 1.75 Sec",
    "23. Large Bright 1.45 Sec",
    "24. Large Dark 2.2 Sec",
    "25. Large Warm 2.3 Sec",
    "26. Large Bright 2.4 Sec",
    "27. Large Bright 2.5 Sec",
    "28. Xlarge Warm 5.0 Sec",
    "29. Xlarge Warm 15.0 Sec",
    "30. Slow Gate 100 Msec",
    "31. Slow Gate 200 Msec",
    "32. Slow Gate 250 Msec",
    "33. Slow Gate 400 Msec",
    "34. Slow Gate 450 Msec",
    "35. Fast Gate 150 Msec",
    "36. Fast Gate 75 Msec",
    "37. Fast Gate 200 Msec",
    "38. Fast Gate 100 Msec",
    "39. Fast Gate 175 Msec",
    "40. Reverse 400 Msec",
    "41. Reverse 450 Msec",
    "42. Reverse 250 Msec",
    "43. Reverse 200 Msec",
    "44. Reverse 150 Msec",
    "45. Bloom 1 8 Sec",
    "46. Reverse 500 Msec",
    "47. Reverse Regen. 2 Sec",
    "48. Reverse Regen. 8 Sec",
    "49. Bloom 2 7 Sec",
    "50. Triggered Flange",
    "51. Flange Pan 1",
    "52. Flange Pan 2",
    "53. Triggered Flange 2",
    "54. Flange Pan 3",
    "55. Flange Pan 4",
    "56. Flange Pan 5",
    "57. Triggered Flange 3",
    "58. Flange Pan 6",
    "59. Flange Pan 7",
    "60. Light Chorus 1",
    "61. Light Chorus 2",
    "62. Medium Chorus 1",
    "63. Medium Chorus 2",
    "64. Medium Chorus 3",
    "65. Deep Chorus 1",
    "66. Deep Chorus 2",
    "67. Deep Chorus 3",
    "68. Fast Chorus 1",
    "69. Fast Chorus 2",
    "70. 35 Msec",
    "71. 55 Msec",
    "72. 75 Msec",
    "73. 115 Msec",
    "74. 140 Msec",
    "75. 155 Msec",
    "76. 160 Msec",
    "77. 170 Msec",
    "78. 175 Msec",
    "79. 180 Msec",
    "80. 185 Msec",
    "81. 195 Msec",
    "82. 205 Msec",
    "83. 210 Msec",
    "84. 220 Msec",
    "85. 240 Msec",
    "86. 250 Msec",
    "87. 275 Msec",
    "88. 375 Msec",
    "89. 460 Msec",
    "90. 2 Tap Ambient",
    "91. 3 Tap Pan",
    "92. Multitap",
    "93. Multitap Reverse Pan",
    "94. Thickener/frozen Flange",
    "95. Stereo Generation",
    "96. Stereo Generation Wide",
    "97. Regenerated Delay 2 Sec",
    "98. Regenerated Delay 3 Sec",
    "99. Regenerated Delay 4 Sec",
};
// With pass-through in front, the index equals the number in the text: "28. Xlarge Warm 5.0 Sec"
// is index 28, while program 28 of MV1 is index 27. Code that turns a program number into an index
// therefore cannot be shared between the two lists. The same default of 0 also means different
// things: pass-through here, program 1 there. The 100 texts use indexes 0 to 99, below the figure
// of 128. Programs 5 and 10 have the same description, so the leading number is what keeps their
// texts distinct.
inline constexpr choice_list mv2_program{mv2_program_names, 128};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_MV2_FAMILIES(F)                                                                                                   \
    F(redidede2_algorithm,       choice_family(per_channel, choices::mv2_program, 0).shown_as("Program"))                      \
    F(redidede2_size,            float_family(per_channel, 25.0f, 200.0f, 0.01f, 1.0f, 100.0f).shown_as("Size", "%"))          \
    F(redidede2_dry,             float_family(per_channel, -120.0f, 12.0f, 0.01f, 2.0f, 0.0f).shown_as("Dry", "dB"))           \
    F(redidede2_wet,             float_family(per_channel, -70.0f, 12.0f, 0.01f, 2.0f, 0.0f).shown_as("Wet", "dB"))            \
    F(redidede2_predelay,        float_family(per_channel, 0.0f, 1000.0f, 0.01f, 0.4f, 0.0f).shown_as("Predelay", "ms"))       \
    F(redidede2_modtype,         choice_family(per_channel, choices::unit_modulation_type, 0).shown_as("Mode"))                \
    F(redidede2_mod_rate,        float_family(per_channel, 1.0f, 100.0f, 0.01f, 0.5f, 50.0f).shown_as("Mod Rate", "%"))        \
    F(redidede2_mod_amount,      float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Mod Amt", "%"))           \
    F(redidede2_clock,           choice_family(per_channel, choices::unit_clock, 3).shown_as("Clock"))                         \
    F(redidede2_stereo,          float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 100.0f).shown_as("Stereo", "%"))      \
    F(redidede2_lf,              float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f).shown_as("Lows", "%"))            \
    F(redidede2_hf,              float_family(per_channel, 0.0f, 200.0f, 0.1f, 1.0f, 100.0f).shown_as("Highs", "%"))           \
    F(redidede2_dyn_threshold,   float_family(per_channel, -60.0f, 0.0f, 0.01f, 1.0f, 0.0f).shown_as("Dyn Thres", "dB"))       \
    F(redidede2_dyn_speed,       float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Dyn Spd", "%"))      \
    F(redidede2_in_peak_level,   float_family(per_channel, -36.0f, 36.0f, 0.1f, 0.7f, 0.0f, true).shown_as("In Peak", "dBFS")) \
    F(redidede2_in_clipper_type, choice_family(per_channel, choices::unit_input_clipper, 0).shown_as("In Clip"))               \
    F(redidede2_mode,            choice_family(per_channel, choices::unit_converter_mode, 0).shown_as("Mode"))                 \
    F(redidede2_aa,              choice_family(per_channel, choices::unit_anti_aliasing, 0).shown_as("AA"))
// clang-format on
