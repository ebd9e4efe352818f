/*
 * Names the entries of the choice parameters, then lists the families as rows of a macro. Each row
 * hands F an identifier and an expression that builds the family; the commas inside the expression
 * sit in parentheses, so F still sees two arguments. Nothing stands between rows, so F must bring
 * its own separator, and it must be expanded where per_channel and the relative name choices::
 * resolve. Labels such as Mode and Amt repeat, so tell families apart by identifier. The balance
 * default must stay written as -0.0f: it compares equal to 0.0f, so an equality test will not
 * notice a lost sign.
 */
#pragma once

// Families of the three pitch shifters and the own reverb (effects 47 to 50). The reverb's balance
// defaults to negative zero, not zero: the default the parameter reports keeps that sign bit.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The family's default index 1 picks SR/4. A typed name has to equal a whole entry, so SR/2 is not
// confused with SR/256. A bare number is read as an index: typing 4 gives entry 4, SR/32, not
// SR/4.
inline constexpr std::string_view naive_pitch_mode_names[] = {
    "SR/2", "SR/4", "SR/8", "SR/16", "SR/32", "SR/64", "SR/128", "SR/256", "SR/512",
};
// The number beside the names is not their count: 32 here against nine names. Appending a name
// keeps default index 1 on SR/4, while inserting one at the front would move it to SR/2.
inline constexpr choice_list naive_pitch_mode{naive_pitch_mode_names, 32};

// Entry 0, Smooth, is the default and also the fallback for typed text that neither equals a name
// nor starts with a number, so multitimbral in lower case gives Smooth.
inline constexpr std::string_view rubberband_mode_names[] = {"Smooth", "Multitimbral", "Two sources", "Standard"};
// The names array has to be defined before the list that is built from it, so keep each pair in
// this order.
inline constexpr choice_list rubberband_mode{rubberband_mode_names, 16};

// Preserved alone equals no entry and reads as index 0, Formant Shifted; the full name or the
// number 1 selects Formant Preserved.
inline constexpr std::string_view rubberband_formant_mode_names[] = {"Formant Shifted", "Formant Preserved"};
// The same 16 goes with two names here and with four in rubberband_mode, so do not use it as a
// bound when indexing the names.
inline constexpr choice_list rubberband_formant_mode{rubberband_formant_mode_names, 16};

// The digits in these names are not indices: AA-32 is entry 2, reached by its full name or by
// typing 2.
inline constexpr std::string_view soundtouch_mode_names[] = {"Normal", "AA-8", "AA-32", "AA-128"};
// The soundtouch_mode row defaults to index 0, so Normal has to stay first to remain the default.
inline constexpr choice_list soundtouch_mode{soundtouch_mode_names, 16};

// Random takes entry 0, which makes the digit in each Chorus name equal to its index. A name
// inserted before them would break that match.
inline constexpr std::string_view reverb_mod_mode_names[] = {"Random", "Chorus1", "Chorus2", "Chorus3"};
inline constexpr choice_list reverb_mod_mode{reverb_mod_mode_names, 10};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_PITCH_REVERB_FAMILIES(F)                                                                                            \
    F(naive_pitch_amt,          float_family(per_channel, -24.0f, 24.0f, 1.0f, 1.0f, 0.0f).shown_as("Amt", "Semitones"))         \
    F(naive_pitch_count,        int_family(per_channel, 1, 12, 1).shown_as("Count"))                                             \
    F(naive_pitch_detune,       float_family(per_channel, -12.0f, 12.0f, 0.001f, 1.0f, 0.0f).shown_as("Detune", "Semitones"))    \
    F(naive_pitch_width,        float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Width", "%"))             \
    F(naive_pitch_mode,         choice_family(per_channel, choices::naive_pitch_mode, 1).shown_as("Mode"))                       \
    F(naive_pitch_oversample,   choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))                       \
    F(rubberband_semitones,     float_family(per_channel, -36.0f, 36.0f, 1.0f, 1.0f, 0.0f).shown_as("Amt", "Semitones"))         \
    F(rubberband_detune,        float_family(per_channel, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f).shown_as("Detune", "Semitones"))       \
    F(rubberband_mode,          choice_family(per_channel, choices::rubberband_mode, 0).shown_as("Mode"))                        \
    F(rubberband_formant_mode,  choice_family(per_channel, choices::rubberband_formant_mode, 0).shown_as("Formant"))             \
    F(soundtouch_semitones,     float_family(per_channel, -36.0f, 36.0f, 1.0f, 1.0f, 0.0f).shown_as("Amt", "Semitones"))         \
    F(soundtouch_detune,        float_family(per_channel, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f).shown_as("Detune", "Semitones"))       \
    F(soundtouch_mode,          choice_family(per_channel, choices::soundtouch_mode, 0).shown_as("Mode"))                        \
    F(reverb_predelay,          float_family(per_channel, 0.0f, 16.0f, 0.001f, 1.0f, 1.0f).shown_as("Predelay", "sixteenths"))   \
    F(reverb_early_gain,        float_family(per_channel, -60.0f, 6.0f, 0.2f, 1.0f, -6.0f).shown_as("ER Gain", "dB"))            \
    F(reverb_early_size,        float_family(per_channel, -100.0f, 100.0f, 0.001f, 1.0f, 0.0f).shown_as("ER Size", "%"))         \
    F(reverb_early_2_late_bal,  float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, -0.0f).shown_as("ER->Late", "%"))            \
    F(reverb_gap,               float_family(per_channel, 0.0f, 16.0f, 0.001f, 1.0f, 1.0f).shown_as("Gap", "sixteenths"))        \
    F(reverb_late_gain,         float_family(per_channel, -60.0f, 6.0f, 0.2f, 1.0f, -6.0f).shown_as("Late Gain", "dB"))          \
    F(reverb_size,              float_family(per_channel, -100.0f, 100.0f, 0.001f, 1.0f, 0.0f).shown_as("Late Size", "%"))       \
    F(reverb_decay,             float_family(per_channel, 10.0f, 20000.0f, 1.0f, 0.32f, 1500.0f).shown_as("Late Decay", "msec")) \
    F(reverb_damp_freq,         float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("Damp FCut", "%"))        \
    F(reverb_damp_factor,       float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 40.0f).shown_as("Damp Amt", "%"))           \
    F(reverb_lf_time_factor,    float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("Damp Bal", "%"))         \
    F(reverb_hp_freq,           float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 35.0f).shown_as("HP FCut", "%"))            \
    F(reverb_mod_freq,          float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 50.0f).shown_as("Mod Freq", "%"))          \
    F(reverb_mod_depth,         float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 10.0f).shown_as("Mod Depth", "%"))          \
    F(reverb_mod_mode,          choice_family(per_channel, choices::reverb_mod_mode, 0).shown_as("Mod Mode"))                    \
    F(reverb_mod_spread,        float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("Mod Spread", "%"))       \
    F(reverb_diff_in,           float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("Attack", "%"))              \
    F(reverb_diff_out,          float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("Diffusion", "%"))           \
    F(reverb_l_sparseness,      float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 2.34f).shown_as("L Sparse", "%"))        \
    F(reverb_r_sparseness,      float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, -1.0f).shown_as("R Sparse", "%"))        \
    F(reverb_lr_sparseness,     float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 1.23f).shown_as("LR Sparse", "%"))       \
    F(reverb_stereo,            float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 100.0f).shown_as("Stereo", "%"))            \
    F(reverb_ducking_threshold, float_family(per_channel, -40.0f, 12.0f, 0.01f, 1.0f, 12.0f).shown_as("Duck Thres", "dB"))       \
    F(reverb_ducking_speed,     float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("Duck Spd", "%"))
// clang-format on
