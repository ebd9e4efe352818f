/*
 * Lists the parameters of three effects as rows of one macro: each row hands F a parameter name
 * and an expression that builds its family from a scope, a range or choice list, a default and a
 * display label. The rows' unqualified names, such as choices:: and per_channel, are looked up
 * where the macro is expanded, so that place has to see qelm::parameters. Parentheses shield the
 * commas inside a row; a bare one would give F an extra argument. Trailing backslashes join the
 * rows into one line, so a // remark placed in a row would swallow the rows after it.
 */
#pragma once

// Families of the signal crusher, the shaper and the LR crossover (effects 40 to 42). The crossover's
// families are global: only channel 1 can split its signal into bands for the other channels.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// A name's position is the value of the choice, so new names belong at the end: the family's
// default of 1 means "Repeat Samples" only while that name stays second. A comma lost between two
// literals would still compile, but it would join them into one name and move each later index
// down by one.
inline constexpr std::string_view signal_crusher_down_names[] = {
    "Off", "Repeat Samples", "Drop Samples", "Linear Interp", "Cosine interp",
};
// The number beside the names is how many values the choice has, which can be more than the names
// given. Here both are 5, so the largest index is 4, "Cosine interp", and no value is held in
// reserve. A sixth name would need the count raised as well, which moves the largest index to 5.
inline constexpr choice_list signal_crusher_down{signal_crusher_down_names, 5};

inline constexpr std::string_view signal_crusher_filter_placement_names[] = {"Off", "Pre", "Post"};
// Shared by the rows signal_crusher_dnfilt and signal_crusher_upfilt, which both start at 0,
// "Off". A change to the order or the count therefore reaches both parameters at once.
inline constexpr choice_list signal_crusher_filter_placement{signal_crusher_filter_placement_names, 3};

// The interpolation labels also occur in signal_crusher_down_names, but at other positions:
// "Linear Interp" is 1 here and 3 there, "Cosine interp" is 2 here and 4 there. An index taken
// from one list means something else in the other.
inline constexpr std::string_view signal_crusher_up_names[] = {"Off", "Linear Interp", "Cosine interp"};
inline constexpr choice_list signal_crusher_up{signal_crusher_up_names, 3};

inline constexpr std::string_view signal_crusher_blank_names[] = {"Off", "On"};
// An on/off switch held as a two-value choice, with 0 for "Off" and 1 for "On". Its row defaults
// to 1, so blanking starts switched on, while the filter placements and the upsampling start at
// "Off".
inline constexpr choice_list signal_crusher_blank{signal_crusher_blank_names, 2};

// The list and the family that uses it are both called waveshaper_type; the nested namespace
// choices keeps the two names apart. Rows must therefore write choices:: in front of a list.
inline constexpr std::string_view waveshaper_type_names[] = {"Hardclip", "Tanh", "Sqrt", "SqrtSin"};
// Four names share 40 values, so indices 4 to 39 are padding without a name. A fifth shape can
// take index 4 and leave the largest value at 39, with no change to the count. Code that turns a
// value into text has to reckon with an index past the last name. The row starts at 1, "Tanh".
inline constexpr choice_list waveshaper_type{waveshaper_type_names, 40};

// From index 1 on, the index equals the power in the label: 1 is "exp", 2 is "exp^2" and 3 is
// "exp^3". Index 0 breaks the pattern with the square root. The row's default of 2 thus selects
// the squared curve.
inline constexpr std::string_view waveshaper_envfollow_mode_names[] = {"sqrt(exp)", "exp", "exp^2", "exp^3"};
inline constexpr choice_list waveshaper_envfollow_mode{waveshaper_envfollow_mode_names, 20};

// After "Off" come two runs of eight slopes in steps of 6 dB. An index i from 1 to 8 is an HP
// slope of 6 * i, and one from 9 to 16 is an LR slope of 6 * (i - 8). Index 12, for example, is
// (12 - 8) * 6 = 24, "LR 24dB/Oct". A name inserted in the middle would break both this arithmetic
// and the values after it.
inline constexpr std::string_view waveshaper_lo_mode_names[] = {
    "Off", "HP 6dB/Oct", "HP 12dB/Oct", "HP 18dB/Oct", "HP 24dB/Oct", "HP 30dB/Oct", "HP 36dB/Oct", "HP 42dB/Oct",
    "HP 48dB/Oct", "LR 6dB/Oct", "LR 12dB/Oct", "LR 18dB/Oct", "LR 24dB/Oct", "LR 30dB/Oct", "LR 36dB/Oct",
    "LR 42dB/Oct", "LR 48dB/Oct",
};
// Indices 17 to 31 are unnamed padding. Another slope appended to the names would land at 17,
// outside the two runs of eight, so it would not follow their arithmetic.
inline constexpr choice_list waveshaper_lo_mode{waveshaper_lo_mode_names, 32};

// Laid out in step with waveshaper_lo_mode_names, with LP in place of HP and HR in place of LR, so
// one index gives the same slope in both lists: 4 is 24dB/Oct in each. Change the two together to
// keep that match.
inline constexpr std::string_view waveshaper_hi_mode_names[] = {
    "Off", "LP 6dB/Oct", "LP 12dB/Oct", "LP 18dB/Oct", "LP 24dB/Oct", "LP 30dB/Oct", "LP 36dB/Oct", "LP 42dB/Oct",
    "LP 48dB/Oct", "HR 6dB/Oct", "HR 12dB/Oct", "HR 18dB/Oct", "HR 24dB/Oct", "HR 30dB/Oct", "HR 36dB/Oct",
    "HR 42dB/Oct", "HR 48dB/Oct",
};
// The row starts at "Off", like the low side. The frequencies that go with the two modes are note
// numbers; with note 69 at 440 Hz, "Sat Lo" starts at the bottom of its range, about 20 Hz, and
// "Sat Hi" at the top of its own, about 20 kHz. The default band is therefore the full width. The
// ranges overlap between about 30 Hz and 10 kHz, so they do not by themselves keep the low edge
// below the high one.
inline constexpr choice_list waveshaper_hi_mode{waveshaper_hi_mode_names, 32};

inline constexpr std::string_view waveshaper_mode_names[] = {
    "Normal no AA", "Normal", "Low Levels", "High Levels", "Very Low Levels", "Very High Levels",
};
// Index 0 is a working mode here, "Normal no AA", not an "Off" entry, and it is also the default.
// Indices 6 to 39 are padding.
inline constexpr choice_list waveshaper_mode{waveshaper_mode_names, 40};

// Slopes of the LR crossover and of the linear-phase one.
inline constexpr std::string_view crossover_slope_names[] = {"Off", "12dB/Oct", "24dB/Oct", "48dB/Oct"};
// Used by the mode rows of the three bands, which each default to 1, "12dB/Oct", so the bands
// start switched on. Their default split points rise from band to band: about 140 Hz, 390 Hz and
// 4400 Hz, taking note 69 as 440 Hz. Each band has the same full range, though, so the ranges do
// not enforce that order. Indices 4 to 14 are padding.
inline constexpr choice_list crossover_slope{crossover_slope_names, 15};

// Where a crossover sends a band: entry i is mix channel i + 2. Channel 1 holds the crossover itself, so
// it has no entry.
inline constexpr std::string_view crossover_band_output_names[] = {
    "bus2", "bus3", "bus4", "bus5", "bus6", "bus7", "bus8",
};
// The three send rows default to 1, 2 and 3, which by the i + 2 rule are channels 3, 4 and 5. Each
// band thus starts on a channel of its own, and "bus2", index 0, is no band's default. Indices 7
// to 15 carry no name and match none of the listed buses.
inline constexpr choice_list crossover_band_output{crossover_band_output_names, 16};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_CRUSHER_SHAPER_CROSSOVER_FAMILIES(F)                                                                                                 \
    F(signal_crusher_down,                     choice_family(per_channel, choices::signal_crusher_down, 1).shown_as("DownSmpl"))                  \
    F(signal_crusher_dnfilt,                   choice_family(per_channel, choices::signal_crusher_filter_placement, 0).shown_as("DS Mode"))       \
    F(signal_crusher_up,                       choice_family(per_channel, choices::signal_crusher_up, 0).shown_as("UpSmpl"))                      \
    F(signal_crusher_upfilt,                   choice_family(per_channel, choices::signal_crusher_filter_placement, 0).shown_as("US Mode"))       \
    F(signal_crusher_ratio,                    float_family(per_channel, 1.0f, 32.0f, 1.0f, 1.0f, 20.0f).shown_as("SRate Div", "factor"))         \
    F(signal_crusher_bits,                     float_family(per_channel, 0.0f, 24.0f, 0.001f, 1.0f, 10.0f).shown_as("Bits"))                      \
    F(signal_crusher_dither,                   float_family(per_channel, 0.0f, 100.0f, 0.01f, 1.0f, 100.0f).shown_as("Dither", "%"))              \
    F(signal_crusher_blank,                    choice_family(per_channel, choices::signal_crusher_blank, 1).shown_as("Blanking"))                 \
    F(waveshaper_type,                         choice_family(per_channel, choices::waveshaper_type, 1).shown_as("Shape"))                         \
    F(waveshaper_trim,                         float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("In Trim", "dB"))       \
    F(waveshaper_drive,                        float_family(per_channel, -30.0f, 30.0f, 0.25f, 0.5f, 0.0f, true).shown_as("Drive", "dB"))         \
    F(waveshaper_drive_balance,                float_family(per_channel, -100.0f, 100.0f, 0.25f, 0.6f, 0.0f, true).shown_as("LR-Diff", "%"))      \
    F(waveshaper_feedback,                     float_family(per_channel, -100.0f, 100.0f, 0.1f, 0.5f, 0.0f, true).shown_as("Feedbk", "%"))        \
    F(waveshaper_emphasis_amount,              float_family(per_channel, -30.0f, 30.0f, 0.25f, 0.4f, 0.0f, true).shown_as("Tone Amt", "dB"))      \
    F(waveshaper_emphasis_freq,                frequency_family(per_channel, 15.48682f, 114.23264f, 0.0f, 1.0f, 55.349957f).shown_as("Tone Frq")) \
    F(waveshaper_emphasis_q,                   float_family(per_channel, 0.01f, 10.0f, 0.01f, 0.6f, 0.5f).shown_as("Tone Q"))                     \
    F(waveshaper_envfollow_attack,             float_family(per_channel, 1.0f, 180.0f, 0.02f, 1.0f, 20.0f).shown_as("EF Attack", "ms"))           \
    F(waveshaper_envfollow_release,            float_family(per_channel, 1.0f, 300.0f, 0.02f, 1.0f, 56.0f).shown_as("EF Rel", "ms"))              \
    F(waveshaper_envfollow_sensitivity,        float_family(per_channel, -20.0f, 20.0f, 0.0f, 1.0f, 0.0f).shown_as("EF Sens", "dB"))              \
    F(waveshaper_envfollow_mode,               choice_family(per_channel, choices::waveshaper_envfollow_mode, 2).shown_as("EF Mode"))             \
    F(waveshaper_envfollow_to_drive,           float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("EF:Drive", "%"))           \
    F(waveshaper_envfollow_to_dc,              float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("EF:Asym", "%"))            \
    F(waveshaper_envfollow_to_emphasis_freq,   float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("EF:Tone F", "%"))          \
    F(waveshaper_envfollow_to_emphasis_amount, float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("EF:Tone A", "%"))          \
    F(waveshaper_lo_mode,                      choice_family(per_channel, choices::waveshaper_lo_mode, 0).shown_as("Sat LoCfg"))                  \
    F(waveshaper_band_lo,                      frequency_family(per_channel, 15.48682f, 123.07623f, 0.0f, 1.0f, 15.48682f).shown_as("Sat Lo"))    \
    F(waveshaper_hi_mode,                      choice_family(per_channel, choices::waveshaper_hi_mode, 0).shown_as("Sat HiCfg"))                  \
    F(waveshaper_band_hi,                      frequency_family(per_channel, 22.50637f, 135.07623f, 0.0f, 1.0f, 135.07623f).shown_as("Sat Hi"))   \
    F(waveshaper_band_gain,                    float_family(per_channel, -20.0f, 20.0f, 0.25f, 0.6f, 0.0f, true).shown_as("Sat Vol", "dB"))       \
    F(waveshaper_mode,                         choice_family(per_channel, choices::waveshaper_mode, 0).shown_as("Mode"))                          \
    F(waveshaper_oversampling,                 choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))                         \
    F(lr_crossv_band1_frequency,               frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 49.17508f).shown_as("1.Freq"))         \
    F(lr_crossv_band1_diff,                    float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("1.LR-Diff", "%"))               \
    F(lr_crossv_band1_mode,                    choice_family(global, choices::crossover_slope, 1).shown_as("1.Mode"))                             \
    F(lr_crossv_band1_out,                     choice_family(global, choices::crossover_band_output, 1).shown_as("1.Send"))                       \
    F(lr_crossv_band2_frequency,               frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 66.911644f).shown_as("2.Freq"))        \
    F(lr_crossv_band2_diff,                    float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("2.LR-Diff", "%"))               \
    F(lr_crossv_band2_mode,                    choice_family(global, choices::crossover_slope, 1).shown_as("2.Mode"))                             \
    F(lr_crossv_band2_out,                     choice_family(global, choices::crossover_band_output, 2).shown_as("2.Send"))                       \
    F(lr_crossv_band3_frequency,               frequency_family(global, 15.48682f, 135.07623f, 0.0f, 1.0f, 108.86314f).shown_as("3.Freq"))        \
    F(lr_crossv_band3_diff,                    float_family(global, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("3.LR-Diff", "%"))               \
    F(lr_crossv_band3_mode,                    choice_family(global, choices::crossover_slope, 1).shown_as("3.Mode"))                             \
    F(lr_crossv_band3_out,                     choice_family(global, choices::crossover_band_output, 3).shown_as("3.Send"))
// clang-format on
