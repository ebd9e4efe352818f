/*
 * Presents eight compressor rows to a caller-supplied macro F: threshold, ratio and gain as
 * numbers, the rest as choices. Four two-entry lists are declared here, and their rows all pass 0,
 * giving a hard knee, no AGC, peak detection and feedforward.
 */
#pragma once

// The parameter families of ":Dynamics Major Tom", effect type 13.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

#include <string_view>

namespace qelm::parameters::choices {

inline constexpr std::string_view major_tom_knee_names[] = {"Hard", "Soft"};
inline constexpr choice_list major_tom_knee{major_tom_knee_names, 2};

// Index 0 is "No" and 1 is "Yes", so the index also works as a truth value.
inline constexpr std::string_view major_tom_agc_names[] = {"No", "Yes"};
inline constexpr choice_list major_tom_agc{major_tom_agc_names, 2};

// This list picks how the level is measured, and its row is labelled "Detector". The label
// "Detection" belongs to major_tom_detection_src instead, so go by the identifier when tracing a
// displayed name back to its row.
inline constexpr std::string_view major_tom_detection_names[] = {"Peak", "RMS"};
inline constexpr choice_list major_tom_detection{major_tom_detection_names, 2};

// Chooses between "Feedforward" (0) and "Feedback" (1), independently of the peak or RMS choice,
// which gives four combinations.
inline constexpr std::string_view major_tom_detection_src_names[] = {"Feedforward", "Feedback"};
inline constexpr choice_list major_tom_detection_src{major_tom_detection_src_names, 2};

} // namespace qelm::parameters::choices

// clang-format off
#define QELM_MAJOR_TOM_FAMILIES(F)                                                                                          \
    F(major_tom_threshold,           float_family(per_channel, -60.0f, 0.0f, 0.1f, 1.4f, 0.0f).shown_as("Thres", "dB"))     \
    F(major_tom_ratio,               float_family(per_channel, 1.0f, 20.0f, 0.01f, 0.4f, 1.0f).shown_as("Ratio"))           \
    F(major_tom_gain,                float_family(per_channel, -20.0f, 20.0f, 0.1f, 1.0f, 0.0f).shown_as("Gain", "dB"))     \
    F(major_tom_knee,                choice_family(per_channel, choices::major_tom_knee, 0).shown_as("Knee"))               \
    F(major_tom_agc,                 choice_family(per_channel, choices::major_tom_agc, 0).shown_as("AGC"))                 \
    F(major_tom_detection,           choice_family(per_channel, choices::major_tom_detection, 0).shown_as("Detector"))      \
    F(major_tom_detection_src,       choice_family(per_channel, choices::major_tom_detection_src, 0).shown_as("Detection")) \
    F(major_tom_oversampling,        choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))
// clang-format on
