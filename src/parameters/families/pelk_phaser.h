/*
 * Lists twelve per-channel controls of a phaser as an X-macro, with two small choice lists of its
 * own and the shared oversampling list. Each row hands F an identifier and a builder expression,
 * evaluated where the macro is expanded. The frequency row uses frequency_family, whose limits
 * start below zero and so cannot be plain hertz; do not replace them with hertz values.
 */
#pragma once

// The parameter families of ":Modulation: Pelk Phaser", effect type 24.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The default index 0 is "1x".
inline constexpr std::string_view pelk_phaser_freq_mult_names[] = {"1x", "10x"};
// The figure of 2 matches the two texts, which leaves no room for a third.
inline constexpr choice_list pelk_phaser_freq_mult{pelk_phaser_freq_mult_names, 2};

// "Mid" comes first and is the default, so left is index 1 and right is index 2, not 0 and 1 as in
// a plain stereo channel numbering.
inline constexpr std::string_view pelk_phaser_src_channel_names[] = {"Mid", "Left", "Right", "Side"};
// Four texts fill the figure of 4 exactly.
inline constexpr choice_list pelk_phaser_src_channel{pelk_phaser_src_channel_names, 4};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_PELK_PHASER_FAMILIES(F)                                                                                         \
    F(pelk_phaser_lfo_depth,    float_family(per_channel, 0.0f, 0.95f, 0.01f, 1.0f, 0.1f).shown_as("Depth"))                 \
    F(pelk_phaser_lfo_freq,     frequency_family(per_channel, -80.0f, 11.623683f, 0.0f, 1.0f, -64.239456f).shown_as("Freq")) \
    F(pelk_phaser_feedback,     float_family(per_channel, 0.0f, 0.97f, 0.01f, 1.0f, 0.0f).shown_as("Feedbk"))                \
    F(pelk_phaser_modulation,   float_family(per_channel, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f).shown_as("Mod"))                   \
    F(pelk_phaser_stages,       float_family(per_channel, 1.0f, 50.0f, 0.01f, 1.0f, 8.0f).shown_as("Stages"))                \
    F(pelk_phaser_freq_mult,    choice_family(per_channel, choices::pelk_phaser_freq_mult, 0).shown_as("Freq Mult"))         \
    F(pelk_phaser_skew,         float_family(per_channel, -3.0f, 3.0f, 0.01f, 1.0f, 0.0f).shown_as("Skew"))                  \
    F(pelk_phaser_src_channel,  choice_family(per_channel, choices::pelk_phaser_src_channel, 0).shown_as("Chnl In"))         \
    F(pelk_phaser_d1,           float_family(per_channel, 0.1f, 5.0f, 0.01f, 1.0f, 1.0f).shown_as("Drive"))                  \
    F(pelk_phaser_d2,           float_family(per_channel, 0.1f, 5.0f, 0.01f, 1.0f, 1.0f).shown_as("Trash"))                  \
    F(pelk_phaser_d3,           float_family(per_channel, 0.1f, 5.0f, 0.01f, 1.0f, 1.0f).shown_as("Dirt"))                   \
    F(pelk_phaser_oversampling, choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))
// clang-format on
