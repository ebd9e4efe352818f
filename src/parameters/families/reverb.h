/*
 * Produces the reverb's 24 families, 23 floats and one choice, in the order of the rows. Each
 * float row gives minimum, maximum, step, a further range number and the default, then the label
 * and unit. Late Decay is the one row whose range number is not 1.0: it runs from 10 to 20000 msec
 * with 0.32. Duck Thres starts at its maximum of 12 dB and Duck Spd at its minimum of 0. The
 * commas inside a builder call are shielded by its parentheses, so F gets exactly two arguments
 * per row.
 */
#pragma once

// The parameter families of ":Reverb Qelm Reverb", effect type 50.

#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The position of a name is its value: the default index 0 means Random, and 3 means Chorus3.
// Putting a name in front or reordering would make an index already in use select another label,
// so new names belong at the end.
inline constexpr std::string_view reverb_mod_mode_names[] = {"Random", "Chorus1", "Chorus2", "Chorus3"};
// Four names in ten slots leave indices 4 to 9 spare. Appending a fifth name takes index 4 and
// keeps the largest index at 9, whereas changing the 10 would change the parameter's range.
inline constexpr choice_list reverb_mod_mode{reverb_mod_mode_names, 10};

} // namespace qelm::parameters::choices

// The balance defaults to negative zero, not zero: the default the parameter reports keeps that sign bit.
// clang-format off
#define QELM_REVERB_FAMILIES(F)                                                                                                  \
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
