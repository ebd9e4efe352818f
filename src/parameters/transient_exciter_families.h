/*
 * Supplies a table of effect parameters as a macro, plus the name lists its choice rows refer to.
 * Expanding the macro with a caller's F calls F once per row with an identifier and an expression
 * that builds the family, so one table can yield several kinds of declaration. Nothing separates
 * the rows, so F must bring its own punctuation. The expressions are compiled only where the macro
 * is expanded, and there float_family, frequency_family, choice_family, per_channel and choices
 * must be visible, including choices::oversampling, which is not defined here. Row order is the
 * order of expansion.
 */
#pragma once

// Families of the transient shaper, the clipper, the exciters and the tone EQs (effects 15 to 22).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The views point at string literals, which live as long as the program, and inline gives all
// units that include the header the same array. A choice goes by its position: the table's row for
// this list passes 0, which is Peak.
inline constexpr std::string_view transience_mode_names[] = {"Peak", "Squared"};
// The 2 repeats the array's length by hand, here and in the lists below. A name added to an array
// also needs the number beside it raised, and a number larger than the array would describe
// entries that do not exist.
inline constexpr choice_list transience_mode{transience_mode_names, 2};

// Position 0 is Off, so the frequencies take positions 1 to 4 and the 0 in the table's row selects
// Off. The hertz figures are text only: no number is kept beside them, so editing a label does not
// by itself move a frequency.
inline constexpr std::string_view tiver1073_low_shelf_names[] = {"Off", "35Hz", "60Hz", "110Hz", "220Hz"};
// Five counts Off as well as the four frequencies.
inline constexpr choice_list tiver1073_low_shelf{tiver1073_low_shelf_names, 5};

// Off again comes first, with the frequencies ascending after it: position 3 is 1.6kHz. Inserting
// a name in the middle would shift the meaning of the positions after it.
inline constexpr std::string_view tiver1073_mid_freq_names[] = {
    "Off", "360Hz", "700Hz", "1.6kHz", "3.2kHz", "4.8kHz", "7.2kHz",
};
// Six frequencies and Off make 7; the trailing comma in the array adds no entry.
inline constexpr choice_list tiver1073_mid_freq{tiver1073_mid_freq_names, 7};

// A separate list from the low shelf's although both have five entries: position 2 is 80Hz here
// but 60Hz there, so the two cannot be exchanged.
inline constexpr std::string_view tiver1073_hpf_names[] = {"Off", "50Hz", "80Hz", "160Hz", "300Hz"};
// The table's row passes 0 with this list, which is Off.
inline constexpr choice_list tiver1073_hpf{tiver1073_hpf_names, 5};

// These names belong to the choice row luftikus_freq_hi, while the gain labelled HiShelf is a
// float row of its own. With 0 passed for the choice and 0.0f as the gain row's last number, both
// start from their neutral entries.
inline constexpr std::string_view luftikus_freq_hi_names[] = {"Off", "2.5kHz", "5kHz", "10kHz", "20kHz", "40kHz"};
// Off and five frequencies, each double the one before, from 2.5kHz at position 1 to 40kHz at
// position 5.
inline constexpr choice_list luftikus_freq_hi{luftikus_freq_hi_names, 6};

// The four names are the combinations of two properties, in binary order: position 1 adds
// Mastering, position 2 adds Analog, and 3 = 1 + 2 has both. Reordering them would break that
// pattern.
inline constexpr std::string_view luftikus_mode_names[] = {"Normal", "Mastering", "Analog", "Analog Mastering"};
// All four combinations are listed, so the two properties need one choice row and not two.
inline constexpr choice_list luftikus_mode{luftikus_mode_names, 4};

// An on/off setting written as a two-entry list, so that it goes through choice_family like the
// other choices. Off has to stay first for the 0 in the table's row to mean off.
inline constexpr std::string_view luftikus_keep_gain_names[] = {"Off", "On"};
// Last of the lists; the table below names it with the choices:: prefix because a macro body is
// looked up where it is expanded, not in this namespace.
inline constexpr choice_list luftikus_keep_gain{luftikus_keep_gain_names, 2};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_TRANSIENT_EXCITER_FAMILIES(F)                                                                                            \
    F(transience_attack,            float_family(per_channel, 0.0f, 1.0f, 1e-9f, 1.0f, 0.5f).shown_as("Attk T"))                      \
    F(transience_attack_amt,        float_family(per_channel, -1.0f, 1.0f, 1e-9f, 1.0f, 0.0f).shown_as("Attk Amt"))                   \
    F(transience_decay,             float_family(per_channel, 0.0f, 1.0f, 1e-9f, 1.0f, 0.5f).shown_as("Dec Time"))                    \
    F(transience_decay_amt,         float_family(per_channel, -1.0f, 1.0f, 1e-9f, 1.0f, 0.0f).shown_as("Dec Amt"))                    \
    F(transience_mode,              choice_family(per_channel, choices::transience_mode, 0).shown_as("Detector"))                     \
    F(transience_gainsmoothing,     float_family(per_channel, 0.0f, 1.0f, 0.00001f, 1.0f, 0.0f).shown_as("G Smooth"))                 \
    F(transience_gaincompensation,  float_family(per_channel, -20.0f, 20.0f, 0.0005f, 1.0f, 0.0f).shown_as("G Compen"))               \
    F(transience_oversampling,      choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))                        \
    F(event_horizon_2_threshold,    float_family(per_channel, -30.0f, 0.0f, 0.1f, 1.0f, 0.0f).shown_as("Thres", "dB"))                \
    F(event_horizon_2_ceiling,      float_family(per_channel, -20.0f, 0.0f, 0.1f, 1.0f, -0.1f).shown_as("Ceiling", "dB"))             \
    F(event_horizon_2_release,      float_family(per_channel, 0.0f, 1200.0f, 1.0f, 1.0f, 0.0f).shown_as("Release", "ms"))             \
    F(event_horizon_2_oversampling, choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))                        \
    F(_4x4_low_mid_freq,            frequency_family(per_channel, 34.50637f, 71.2131f, 0.0f, 1.0f, 58.50637f).shown_as("L/M Freq"))   \
    F(_4x4_mid_high_freq,           frequency_family(per_channel, 71.55592f, 123.07623f, 0.0f, 1.0f, 98.36951f).shown_as("M/H Freq")) \
    F(_4x4_low_drive,               float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("L< Drive", "%"))              \
    F(_4x4_low_gain,                float_family(per_channel, -12.0f, 12.0f, 0.3f, 1.0f, 0.0f).shown_as("L Gain", "dB"))              \
    F(_4x4_mid_drive,               float_family(per_channel, 0.0f, 100.0f, 0.3f, 1.0f, 0.0f).shown_as("M Drive", "%"))               \
    F(_4x4_mid_gain,                float_family(per_channel, -12.0f, 12.0f, 0.1f, 1.0f, 0.0f).shown_as("M Gain", "dB"))              \
    F(_4x4_high_drive,              float_family(per_channel, 0.0f, 100.0f, 0.3f, 1.0f, 0.0f).shown_as("H Drive"))                    \
    F(_4x4_high_gain,               float_family(per_channel, -12.0f, 12.0f, 0.1f, 1.0f, 0.0f).shown_as("H Gain"))                    \
    F(bass_professor_amount,        float_family(per_channel, 0.0f, 40.0f, 1.0f, 1.0f, 0.0f).shown_as("Amount"))                      \
    F(bass_professor_presence,      float_family(per_channel, 0.0f, 10.0f, 0.1f, 1.0f, 0.0f).shown_as("Presence"))                    \
    F(bass_professor_bass,          float_family(per_channel, -6.0f, 6.0f, 0.1f, 1.0f, 0.0f).shown_as("Bass"))                        \
    F(bass_professor_dirt,          float_family(per_channel, 0.0f, 10.0f, 0.1f, 1.0f, 0.0f).shown_as("Dirt"))                        \
    F(bass_professor_middle,        float_family(per_channel, -6.0f, 6.0f, 0.1f, 1.0f, 0.0f).shown_as("Middle"))                      \
    F(bass_professor_depth,         float_family(per_channel, 0.1f, 10.0f, 0.1f, 1.0f, 8.0f).shown_as("Depth"))                       \
    F(bass_professor_treble,        float_family(per_channel, -6.0f, 6.0f, 0.1f, 1.0f, 0.0f).shown_as("Treble"))                      \
    F(bass_professor_lf_cut,        float_family(per_channel, 0.0f, 10.0f, 0.1f, 1.0f, 0.0f).shown_as("LF Cut"))                      \
    F(huge_booty_drive,             float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 30.0f).shown_as("Drive", "%"))                \
    F(huge_booty_frequency,         frequency_family(per_channel, 15.48682f, 55.349957f, 0.0f, 1.0f, 43.349957f).shown_as("Freq"))    \
    F(bbe_drive,                    float_family(per_channel, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f).shown_as("Drive", "dB"))               \
    F(bbe_low_contour,              float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("L Contour", "%"))             \
    F(bbe_process,                  float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("H Contour", "%"))             \
    F(bbe_cv,                       float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 40.0f).shown_as("Peak Det.", "%"))            \
    F(tiver1073_low_shelf,          choice_family(per_channel, choices::tiver1073_low_shelf, 0).shown_as("L Shelf"))                  \
    F(tiver1073_low_gain,           float_family(per_channel, -20.0f, 20.0f, 0.1f, 1.0f, 0.0f).shown_as("L Gain", "dB"))              \
    F(tiver1073_mid_freq,           choice_family(per_channel, choices::tiver1073_mid_freq, 0).shown_as("M Freq"))                    \
    F(tiver1073_mid_gain,           float_family(per_channel, -20.0f, 20.0f, 0.1f, 1.0f, 0.0f).shown_as("M Gain"))                    \
    F(tiver1073_high_12k_gain,      float_family(per_channel, -20.0f, 20.0f, 0.1f, 1.0f, 0.0f).shown_as("12kHz Gain"))                \
    F(tiver1073_hpf,                choice_family(per_channel, choices::tiver1073_hpf, 0).shown_as("HPF"))                            \
    F(luftikus_gain_10hz,           float_family(per_channel, -10.0f, 10.0f, 0.5f, 1.0f, 0.0f).shown_as("10Hz", "dB"))                \
    F(luftikus_gain_40hz,           float_family(per_channel, -10.0f, 10.0f, 0.5f, 1.0f, 0.0f).shown_as("40Hz", "dB"))                \
    F(luftikus_gain_160hz,          float_family(per_channel, -10.0f, 10.0f, 0.5f, 1.0f, 0.0f).shown_as("160Hz", "dB"))               \
    F(luftikus_gain_640hz,          float_family(per_channel, -10.0f, 10.0f, 0.5f, 1.0f, 0.0f).shown_as("640Hz", "dB"))               \
    F(luftikus_gain_2k5,            float_family(per_channel, -10.0f, 10.0f, 0.5f, 1.0f, 0.0f).shown_as("2.5kHz", "dB"))              \
    F(luftikus_gain_hi,             float_family(per_channel, -10.0f, 10.0f, 0.5f, 1.0f, 0.0f).shown_as("HiShelf", "dB"))             \
    F(luftikus_freq_hi,             choice_family(per_channel, choices::luftikus_freq_hi, 0).shown_as("HiShelf F"))                   \
    F(luftikus_mode,                choice_family(per_channel, choices::luftikus_mode, 0).shown_as("Mode"))                           \
    F(luftikus_keep_gain,           choice_family(per_channel, choices::luftikus_keep_gain, 0).shown_as("Keep Gain"))
// clang-format on
