/*
 * Declares the choice lists and the parameter families of one waveshaping effect as a macro that
 * hands each tag name and its description to a caller-supplied F. The choice families point at the
 * lists here by address, so the lists need static storage, which inline constexpr at namespace
 * scope gives them. All 23 families are per channel, which makes 184 parameters over 8 channels.
 * Tone and band frequencies are note numbers, not hertz: 15.48682 is 20 Hz, 55.349957 is 200 Hz
 * and 135.07623 is 20 kHz. Float arguments run start, end, interval, skew, default, then symmetric
 * skew.
 */
#pragma once

// The parameter families of ":Distortion Qelm Shaper", effect type 41.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The position in the array is the parameter's value, so entries can't be reordered without
// changing what a stored index selects. The default of 1 picks "Tanh".
inline constexpr std::string_view waveshaper_type_names[] = {"Hardclip", "Tanh", "Sqrt", "SqrtSin"};
// Four names in 40 places: indices 4 to 39 read "future choice". JUCE spreads a choice evenly over
// 0 to 1, so index 1 sits at 1/39. Naming a reserved place keeps that position, while changing 40
// would move it.
inline constexpr choice_list waveshaper_type{waveshaper_type_names, 40};

// The default of 2 picks "exp^2".
inline constexpr std::string_view waveshaper_envfollow_mode_names[] = {"sqrt(exp)", "exp", "exp^2", "exp^3"};
inline constexpr choice_list waveshaper_envfollow_mode{waveshaper_envfollow_mode_names, 20};

// Index 0 is off, 1 to 8 are the HP slopes and 9 to 16 the LR slopes. The slope is 6 dB times the
// index, or times the index less 8 for LR: index 10 is "LR 12dB/Oct".
inline constexpr std::string_view waveshaper_lo_mode_names[] = {
    "Off", "HP 6dB/Oct", "HP 12dB/Oct", "HP 18dB/Oct", "HP 24dB/Oct", "HP 30dB/Oct", "HP 36dB/Oct", "HP 42dB/Oct",
    "HP 48dB/Oct", "LR 6dB/Oct", "LR 12dB/Oct", "LR 18dB/Oct", "LR 24dB/Oct", "LR 30dB/Oct", "LR 36dB/Oct",
    "LR 42dB/Oct", "LR 48dB/Oct",
};
// 17 names, then 15 reserved places up to index 31.
inline constexpr choice_list waveshaper_lo_mode{waveshaper_lo_mode_names, 32};

// Laid out as the low side's list, with LP at 1 to 8 and HR at 9 to 16, so one index gives the
// same slope in both lists. Keep the two in step.
inline constexpr std::string_view waveshaper_hi_mode_names[] = {
    "Off", "LP 6dB/Oct", "LP 12dB/Oct", "LP 18dB/Oct", "LP 24dB/Oct", "LP 30dB/Oct", "LP 36dB/Oct", "LP 42dB/Oct",
    "LP 48dB/Oct", "HR 6dB/Oct", "HR 12dB/Oct", "HR 18dB/Oct", "HR 24dB/Oct", "HR 30dB/Oct", "HR 36dB/Oct",
    "HR 42dB/Oct", "HR 48dB/Oct",
};
inline constexpr choice_list waveshaper_hi_mode{waveshaper_hi_mode_names, 32};

// The default of 0 picks "Normal no AA", so a new first entry would change the default as well as
// shift the others.
inline constexpr std::string_view waveshaper_mode_names[] = {
    "Normal no AA", "Normal", "Low Levels", "High Levels", "Very Low Levels", "Very High Levels",
};
inline constexpr choice_list waveshaper_mode{waveshaper_mode_names, 40};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_WAVESHAPER_FAMILIES(F)                                                                                                               \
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
    F(waveshaper_oversampling,                 choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))
// clang-format on
