/*
 * Sets out the per-channel controls of a phaser as an X-macro, after the four choice lists for
 * stage count, topology, stage mode and LFO wave. F gets one identifier and one builder expression
 * per row and adds any separator itself. The low and high frequency rows share the same limits and
 * differ in their last argument, so a change to one pair of limits should be matched in the other.
 * Those limits and the LFO rate's are on the scale of frequency_family, which admits negative
 * values and so is not hertz.
 */
#pragma once

// The parameter families of ":Modulation: Qelm OldPhaser", effect type 25.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

// The text is one more than the index: the default 6 in the myphaser_stages row shows "7", and
// index 15 shows "16". Code that needs the count from the index has to add 1.
inline constexpr std::string_view myphaser_stages_names[] = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16",
};
// Sixteen texts, indexes 0 to 15, under a figure of 32.
inline constexpr choice_list myphaser_stages{myphaser_stages_names, 32};

// The default is index 1, "2 pole", not the first text, so reordering these changes the default.
inline constexpr std::string_view myphaser_topology_names[] = {"1 pole", "2 pole"};
inline constexpr choice_list myphaser_topology{myphaser_topology_names, 16};

// The index is built from three parts: 0 or 8 for "Lin Mod" or "Exp Mod", 0 or 4 for "Exp F" or
// "Lin F", and 0 to 3 for plain, Spread, Alternate and Stereo. Note that Lin comes first in the
// one part and Exp in the other. "Exp Mod Lin F Stereo" is 8 + 4 + 3 = 15, and the default 8 is
// "Exp Mod Exp F".
inline constexpr std::string_view myphaser_stages_mode_names[] = {
    "Lin Mod Exp F", "Lin Mod Exp F Spread", "Lin Mod Exp F Alternate", "Lin Mod Exp F Stereo",
    "Lin Mod Lin F", "Lin Mod Lin F Spread", "Lin Mod Lin F Alternate", "Lin Mod Lin F Stereo",
    "Exp Mod Exp F", "Exp Mod Exp F Spread", "Exp Mod Exp F Alternate", "Exp Mod Exp F Stereo",
    "Exp Mod Lin F", "Exp Mod Lin F Spread", "Exp Mod Lin F Alternate", "Exp Mod Lin F Stereo",
};
// All 16 combinations are present and the figure is 16 as well, so a further variant would not fit
// under it.
inline constexpr choice_list myphaser_stages_mode{myphaser_stages_mode_names, 16};

// A list of its own with the same texts as the one in the modulation effect; keep both in step by
// hand if they are meant to stay equal. Index 0, "Sine", is the default.
inline constexpr std::string_view myphaser_lfo_wave_names[] = {
    "Sine", "Triangle", "S&H", "Noise", "Trapezoid", "Square", "Saw",
};
inline constexpr choice_list myphaser_lfo_wave{myphaser_lfo_wave_names, 10};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_PHASER_FAMILIES(F)                                                                                                       \
    F(myphaser_lfo_rate,        frequency_family(per_channel, -80.0f, 10.506371f, 0.0f, 1.0f, -43.569862f).shown_as("LFO Freq"))      \
    F(myphaser_lfo_rate_sync,   float_family(per_channel, 0.0f, 32.0f, 1.0f, 1.0f, 0.0f).shown_as("LFO Sync", "eights"))              \
    F(myphaser_lfo_depth,       float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 25.0f).shown_as("LFO Amt", "%"))                \
    F(myphaser_stages,          choice_family(per_channel, choices::myphaser_stages, 6).shown_as("N Stages"))                         \
    F(myphaser_low_freq,        frequency_family(per_channel, 15.48682f, 123.07623f, 0.0f, 1.0f, 57.389057f).shown_as("Low Freq/T"))  \
    F(myphaser_high_freq,       frequency_family(per_channel, 15.48682f, 123.07623f, 0.0f, 1.0f, 103.88269f).shown_as("High Freq/T")) \
    F(myphaser_q,               float_family(per_channel, 0.02f, 3.5f, 0.001f, 0.4f, 0.18f).shown_as("Q/Special"))                    \
    F(myphaser_topology,        choice_family(per_channel, choices::myphaser_topology, 1).shown_as("Topology"))                       \
    F(myphaser_feedback,        float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Feedbk", "%"))                 \
    F(myphaser_feedback_sat,    float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Feedbk Sat", "%"))                \
    F(myphaser_feedback_hp,     float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Feedbk HP", "%"))                 \
    F(myphaser_feedback_lp,     float_family(per_channel, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f).shown_as("Feedbk LP", "%"))                 \
    F(myphaser_delay_feedback,  float_family(per_channel, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f).shown_as("Flan Fback", "%"))            \
    F(myphaser_delay_time,      float_family(per_channel, 0.0f, 100.0f, 0.001f, 1.0f, 33.0f).shown_as("Flan Del", "%"))               \
    F(myphaser_delay_lfo,       float_family(per_channel, -100.0f, 100.0f, 0.001f, 1.0f, 0.0f).shown_as("Flan LFO", "%"))             \
    F(myphaser_parallel_mix,    float_family(per_channel, -100.0f, 100.0f, 0.1f, 1.0f, 100.0f).shown_as("Parallel Mix", "%"))         \
    F(myphaser_stages_mode,     choice_family(per_channel, choices::myphaser_stages_mode, 8).shown_as("Mode"))                        \
    F(myphaser_lfo_wave,        choice_family(per_channel, choices::myphaser_lfo_wave, 0).shown_as("LFO Wave"))                       \
    F(myphaser_lfo_stereo,      float_family(per_channel, 0.0f, 360.0f, 0.1f, 1.0f, 0.0f).shown_as("LFO Ster", "deg"))                \
    F(myphaser_lfo_start_phase, float_family(per_channel, 0.0f, 360.0f, 0.001f, 1.0f, 0.0f).shown_as("LFO Phase", "deg"))             \
    F(myphaser_oversampling,    choice_family(per_channel, choices::oversampling, 0).shown_as("Upsample"))
// clang-format on
