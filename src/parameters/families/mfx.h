/*
 * Declares the eighteen per-channel parameter families of one effect as an X-macro, together with
 * the program list that its first family selects from. An includer passes a two-argument macro as
 * F, which receives the family's identifier and an expression that builds its description. Nothing
 * separates one F(...) from the next, so F has to supply any comma or semicolon itself. The
 * expressions are looked up where the macro is expanded, so that place must see per_channel, the
 * builder functions and choices::. The slot range follows from the rows: 18 families times 8
 * channels is 144, and 4802 + 144 - 1 is 4945.
 */
#pragma once

// Families of the MFX emulation (effect 56, slots 4802 to 4945), the last of the layout; every choice
// list but the program list is MV1's.

#include "parameters/choice_lists.h"
#include "parameters/family.h"
#include "parameters/families/mv1.h"

#include <string_view>

namespace qelm::parameters::choices {

// Index k (0 to 62) is the unit's program k + 1; the pass-through setting comes last. Programs 14 and
// 18 share a description, so only their numbers tell them apart when a text is read back.
inline constexpr std::string_view mfx_program_names[] = {
    "1. ECHO LONG FLAT AMBI",
    "2. ECHO LONG FLAT THICK",
    "3. ECHO LONG HPF",
    "4. ECHO LONG HPF WIDE",
    "5. ECHO LONG BPF AMBI",
    "6. ECHO LONG LPF WIDE",
    "7. ECHO MED FLAT AMBI",
    "8. ECHO MED FLAT WIDE",
    "9. ECHO MED HPF AMBI",
    "10. ECHO MED BPF AMBI",
    "11. ECHO MED LPF AMBI",
    "12. ECHO MED LPF WIDE",
    "13. ECHO MED FLAT THICK",
    "14. ECHO SHORT FLAT",
    "15. ECHO SHORT LPF AMBI",
    "16. ECHO SHORT HPF AMBI",
    "17. ECHO SHORT BPF AMBI",
    "18. ECHO SHORT FLAT",
    "19. ECHO SHORT FLAT WIDE",
    "20. ECHO XSHORT FLAT",
    "21. ECHO XSHORT BPF WIDE",
    "22. 2TAP MED FLAT AMBI",
    "23. 2TAP MED HPF AMBI",
    "24. 2TAP MED BPF AMBI",
    "25. 2TAP MED FLAT THICK",
    "26. 2TAP SHORT FLAT WIDE",
    "27. 2TAP SHORT HPF PAN",
    "28. 2TAP SHORT BPF AMBI",
    "29. 2TAP SHORT LPF AMBI",
    "30. 2TAP XSHORT FLAT WIDE",
    "31. 3TAP MED FLAT PAN",
    "32. 3TAP SHORT FLAT PAN",
    "33. 3TAP SHORT LPF AMBI",
    "34. 3TAP SHORT BPF AMBI",
    "35. 3TAP SHORT HPF AMBI",
    "36. 3TAP XSHORT FLAT AMBI",
    "37. REGEN MED FLAT",
    "38. REGEN MED HPF AMBI",
    "39. REGEN MED BPF AMBI",
    "40. REGEN MED LPF AMBI",
    "41. REGEN SHORT FLAT",
    "42. REGEN XSHORT FLAT",
    "43. SLAP1",
    "44. SLAP2",
    "45. SLAP3",
    "46. SLAP4",
    "47. SLAP5",
    "48. REVERB SHORT GATE",
    "49. REVERB MEDIUM WARM",
    "50. REVERB MEDIUM BLOOM",
    "51. REVERB MEDIUM PAN",
    "52. REVERB LONG HPF",
    "53. REVERB REVERSE",
    "54. REVERB REVERSE REGEN",
    "55. MULTITAP PAN",
    "56. MULTITAP REVERB",
    "57. MULTITAP REVERSE PAN",
    "58. THICKENER",
    "59. THICKENER DENSE",
    "60. STEREOGEN AMBIENT",
    "61. STEREOGEN THICK",
    "62. STEREOGEN WIDE",
    "63. STEREOGEN XWIDE",
    "Pass-trough",
};
// The array holds 64 texts, indexes 0 to 63, so 128 is a separate figure and not the text count.
// The numbers inside the texts are typed by hand and nothing ties them to the index: "48. REVERB
// SHORT GATE" sits at index 47 only because 47 texts precede it. A comma lost between two texts
// still compiles, since adjacent literals are joined, and it moves all later programs down by one.
// The default index 0 in revorur_algorithm gives "1. ECHO LONG FLAT AMBI"; pass-through is index
// 63, so a new text placed before it changes its index.
inline constexpr choice_list mfx_program{mfx_program_names, 128};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_MFX_FAMILIES(F)                                                                                                 \
    F(revorur_algorithm,       choice_family(per_channel, choices::mfx_program, 0).shown_as("Program"))                      \
    F(revorur_size,            float_family(per_channel, 25.0f, 200.0f, 0.01f, 1.0f, 100.0f).shown_as("Size", "%"))          \
    F(revorur_dry,             float_family(per_channel, -120.0f, 12.0f, 0.01f, 2.0f, 0.0f).shown_as("Dry", "dB"))           \
    F(revorur_wet,             float_family(per_channel, -70.0f, 12.0f, 0.01f, 2.0f, 0.0f).shown_as("Wet", "dB"))            \
    F(revorur_predelay,        float_family(per_channel, 0.0f, 1000.0f, 0.01f, 0.4f, 0.0f).shown_as("Predelay", "ms"))       \
    F(revorur_modtype,         choice_family(per_channel, choices::unit_modulation_type, 0).shown_as("Mode"))                \
    F(revorur_mod_rate,        float_family(per_channel, 1.0f, 100.0f, 0.01f, 0.5f, 50.0f).shown_as("Mod Rate", "%"))        \
    F(revorur_mod_amount,      float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Mod Amt", "%"))           \
    F(revorur_clock,           choice_family(per_channel, choices::unit_clock, 3).shown_as("Clock"))                         \
    F(revorur_stereo,          float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 100.0f).shown_as("Stereo", "%"))      \
    F(revorur_lf,              float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f).shown_as("Lows", "%"))            \
    F(revorur_hf,              float_family(per_channel, 0.0f, 200.0f, 0.1f, 1.0f, 100.0f).shown_as("Highs", "%"))           \
    F(revorur_dyn_threshold,   float_family(per_channel, -60.0f, 0.0f, 0.01f, 1.0f, 0.0f).shown_as("Dyn Thres", "dB"))       \
    F(revorur_dyn_speed,       float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Dyn Spd", "%"))      \
    F(revorur_in_peak_level,   float_family(per_channel, -36.0f, 36.0f, 0.1f, 0.7f, 0.0f, true).shown_as("In Peak", "dBFS")) \
    F(revorur_in_clipper_type, choice_family(per_channel, choices::unit_input_clipper, 0).shown_as("In Clip"))               \
    F(revorur_mode,            choice_family(per_channel, choices::unit_converter_mode, 0).shown_as("Mode"))                 \
    F(revorur_aa,              choice_family(per_channel, choices::unit_anti_aliasing, 0).shown_as("AA"))
// clang-format on
