/*
 * Supplies the choice lists for modulation type, clock, input clipper, converter mode and
 * anti-aliasing that three effects use, then this effect's program list and its rows as an
 * X-macro. The MV2 and MFX headers include this one and name the same list objects, so an edit to
 * a unit_ list changes all three effects at once. Their rows, by contrast, are written out
 * separately and match these in ranges and defaults, so a changed range must be repeated by hand
 * to keep them alike. The 18 rows over 8 channels fill 144 slots; one more row would take 8 more
 * and push the later ranges up.
 */
#pragma once

// Families of the MV1 emulation (effect 54, slots 4514 to 4657) and the choice lists that the three
// hardware-unit emulations share.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// Four groups of eight: the group picks how the modulated delay taps interpolate (allpass, cubic
// spline, linear, hold), the place within the group the modulation variant.
inline constexpr std::string_view unit_modulation_type_names[] = {
    "Allp/Mod1", "Allp/Mod2", "Allp/Mod3", "Allp/Mod4",
    "Allp/Mod5", "Allp/Mod6", "Allp/Mod7", "Allp/Mod8",
    "Spline/Mod1", "Spline/Mod2", "Spline/Mod3", "Spline/Mod4",
    "Spline/Mod5", "Spline/Mod6", "Spline/Mod7", "Spline/Mod8",
    "Lerp/Mod1", "Lerp/Mod2", "Lerp/Mod3", "Lerp/Mod4",
    "Lerp/Mod5", "Lerp/Mod6", "Lerp/Mod7", "Lerp/Mod8",
    "Zohl/Mod1", "Zohl/Mod2", "Zohl/Mod3", "Zohl/Mod4",
    "Zohl/Mod5", "Zohl/Mod6", "Zohl/Mod7", "Zohl/Mod8",
};
// The index is 8 times the group plus the place, both counted from 0: "Lerp/Mod3" is 2 * 8 + 2 =
// 18. A variant added to just one group would break this for the groups after it. The 32 texts use
// indexes 0 to 31, half the figure of 64.
inline constexpr choice_list unit_modulation_type{unit_modulation_type_names, 64};

// The first text is an absolute rate and the others are factors, so the list as a whole is not
// ordered in one unit. The clock rows of the three effects default to index 3, which is "1x"; a
// text inserted before it would make "0.75x" the default.
inline constexpr std::string_view unit_clock_names[] = {
    "8.4kHz", "0.5x", "0.75x", "1x", "1.5x", "2x",
};
// Six texts, indexes 0 to 5, under a figure of 16.
inline constexpr choice_list unit_clock{unit_clock_names, 16};

// Index 0, "Soft clip", is the default in all three effects, so the order of these two texts also
// decides the default.
inline constexpr std::string_view unit_input_clipper_names[] = {
    "Soft clip", "Hard clip",
};
// Here the figure equals the number of texts, unlike in the clock list above, so a third text
// would exceed it.
inline constexpr choice_list unit_input_clipper{unit_input_clipper_names, 2};

// Indexes 4 to 7 repeat the first four settings with a "Float" prefix, so the float counterpart
// lies 4 further on: "13bit A/D NS" is 1 and "Float 13b A/D NS" is 5. "Full Float" at 8 stands
// outside the pairs. The default 0 is "13bit A/D".
inline constexpr std::string_view unit_converter_mode_names[] = {
    "13bit A/D", "13bit A/D NS", "16bit A/D", "16bit A/D Dt",
    "Float 13b A/D", "Float 13b A/D NS", "Float 16b A/D", "Float 16b A/D Dt",
    "Full Float",
};
// Nine texts, indexes 0 to 8, under a figure of 32.
inline constexpr choice_list unit_converter_mode{unit_converter_mode_names, 32};

// The default index 0 is "Neutral".
inline constexpr std::string_view unit_anti_aliasing_names[] = {
    "Neutral", "Vintage", "Lofi", "Horrible",
};
// Four texts and a figure of 4, so the list is exactly full.
inline constexpr choice_list unit_anti_aliasing{unit_anti_aliasing_names, 4};

// Index k (0 to 62) is the unit's program k + 1; the pass-through setting comes last, so the default
// is a real program. The texts are kept exactly as saved states and host automation know them.
inline constexpr std::string_view mv1_program_names[] = {
    "1. .2 Sec SMALL BRIGHT",
    "2. .2 Sec SMALL WARM",
    "3. .2 Sec MEDIUM BRIGHT",
    "4. .3 Sec SMALL BRIGHT",
    "5. .3 Sec SMALL WARM",
    "6. .4 Sec MEDIUM BRIGHT",
    "7. .4 Sec MEDIUM WARM",
    "8. .6 Sec SMALL BRIGHT",
    "9. .6 Sec MEDIUM WARM",
    "10. .6 Sec MEDIUM DARK",
    "11. .8 Sec SMALL BRIGHT",
    "12. .8 Sec LARGE WARM",
    "13. 1.0 Sec SMALL WARM",
    "14. 1.0 Sec MEDIUM WARM",
    "15. 1.0 Sec LARGE BRIGHT",
    "16. 1.2 Sec MEDIUM WARM",
    "17. 1.2 Sec SMALL WARM",
    "18. 1.2 Sec SMALL BRIGHT",
    "19. 1.4 Sec LARGE WARM",
    "20. 1.4 Sec LARGE DARK",
    "21. 1.4 Sec MEDIUM WARM",
    "22. 1.6 Sec SMALL DARK",
    "23. 1.6 Sec LARGE BRIGHT",
    "24. 1.6 Sec MEDIUM BRIGHT",
    "25. 1.8 Sec LARGE DARK",
    "26. 1.8 Sec LARGE BRIGHT",
    "27. 1.8 Sec MEDIUM WARM",
    "28. 2.0 Sec LARGE BRIGHT",
    "29. 2.0 Sec MEDIUM WARM",
    "30. 2.0 Sec LARGE WARM",
    "31. 2.5 Sec MEDIUM WARM",
    "32. 2.5 Sec LARGE BRIGHT",
    "33. 2.5 Sec MEDIUM DARK",
    "34. 2.8 Sec SMALL BRIGHT",
    "35. 2.8 Sec MEDIUM BRIGHT",
    "36. 3.0 Sec LARGE BRIGHT",
    "37. 3.0 Sec LARGE WARM",
    "38. 3.0 Sec MEDIUM DARK",
    "39. 3.5 Sec LARGE BRIGHT",
    "40. 3.5 Sec MEDIUM WARM",
    "41. 4.0 Sec LARGE DARK",
    "42. 4.0 Sec MEDIUM BRIGHT",
    "43. 5 Sec LARGE WARM",
    "44. 8 Sec LARGE BRIGHT",
    "45. 8 Sec LARGE WARM",
    "46. 10 Sec LARGE BRIGHT",
    "47. 10 Sec LARGE WARM",
    "48. 16 Sec LARGE DARK",
    "49. 18 Sec EX. LARGE BRIGHT",
    "50. 20 Sec EX. LARGE DARK",
    "51. Gated 100 MS",
    "52. Gated 150 MS",
    "53. Gated 200 MS",
    "54. Gated 250 MS",
    "55. Gated 300 MS",
    "56. Gated 350 MS",
    "57. Gated 400 MS",
    "58. Gated 500 MS",
    "59. Gated 600 MS",
    "60. REVERSE - 300 MS",
    "61. REVERSE - 400 MS",
    "62. REVERSE - 500 MS",
    "63. REVERSE - 600 MS",
    "Pass-trough",
};
// There are 64 texts, and the index is one less than the number in the text: "51. Gated 100 MS" is
// index 50. The default 0 therefore gives "1. .2 Sec SMALL BRIGHT", and pass-through is index 63.
// Some texts differ in a single word, as 17 and 18 do, so the whole text counts when one is
// compared.
inline constexpr choice_list mv1_program{mv1_program_names, 128};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_MV1_FAMILIES(F)                                                                                                  \
    F(redidede_algorithm,       choice_family(per_channel, choices::mv1_program, 0).shown_as("Program"))                      \
    F(redidede_size,            float_family(per_channel, 25.0f, 200.0f, 0.01f, 1.0f, 100.0f).shown_as("Size", "%"))          \
    F(redidede_dry,             float_family(per_channel, -120.0f, 12.0f, 0.01f, 2.0f, 0.0f).shown_as("Dry", "dB"))           \
    F(redidede_wet,             float_family(per_channel, -70.0f, 12.0f, 0.01f, 2.0f, 0.0f).shown_as("Wet", "dB"))            \
    F(redidede_predelay,        float_family(per_channel, 0.0f, 1000.0f, 0.01f, 0.4f, 0.0f).shown_as("Predelay", "ms"))       \
    F(redidede_modtype,         choice_family(per_channel, choices::unit_modulation_type, 0).shown_as("Mode"))                \
    F(redidede_mod_rate,        float_family(per_channel, 1.0f, 100.0f, 0.01f, 0.5f, 50.0f).shown_as("Mod Rate", "%"))        \
    F(redidede_mod_amount,      float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Mod Amt", "%"))           \
    F(redidede_clock,           choice_family(per_channel, choices::unit_clock, 3).shown_as("Clock"))                         \
    F(redidede_stereo,          float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 100.0f).shown_as("Stereo", "%"))      \
    F(redidede_lf,              float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f).shown_as("Lows", "%"))            \
    F(redidede_hf,              float_family(per_channel, 0.0f, 200.0f, 0.1f, 1.0f, 100.0f).shown_as("Highs", "%"))           \
    F(redidede_dyn_threshold,   float_family(per_channel, -60.0f, 0.0f, 0.01f, 1.0f, 0.0f).shown_as("Dyn Thres", "dB"))       \
    F(redidede_dyn_speed,       float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Dyn Spd", "%"))      \
    F(redidede_in_peak_level,   float_family(per_channel, -36.0f, 36.0f, 0.1f, 0.7f, 0.0f, true).shown_as("In Peak", "dBFS")) \
    F(redidede_in_clipper_type, choice_family(per_channel, choices::unit_input_clipper, 0).shown_as("In Clip"))               \
    F(redidede_mode,            choice_family(per_channel, choices::unit_converter_mode, 0).shown_as("Mode"))                 \
    F(redidede_aa,              choice_family(per_channel, choices::unit_anti_aliasing, 0).shown_as("AA"))
// clang-format on
