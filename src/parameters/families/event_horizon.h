#pragma once

// The parameter families of ":Dynamics Evt Horiz (clip)", effect type 16.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

// clang-format off
#define QELM_EVENT_HORIZON_FAMILIES(F)                                                                                    \
    F(event_horizon_2_threshold,    float_family(per_channel, -30.0f, 0.0f, 0.1f, 1.0f, 0.0f).shown_as("Thres", "dB"))    \
    F(event_horizon_2_ceiling,      float_family(per_channel, -20.0f, 0.0f, 0.1f, 1.0f, -0.1f).shown_as("Ceiling", "dB")) \
    F(event_horizon_2_release,      float_family(per_channel, 0.0f, 1200.0f, 1.0f, 1.0f, 0.0f).shown_as("Release", "ms")) \
    F(event_horizon_2_oversampling, choice_family(per_channel, choices::oversampling, 0).shown_as("OverSmpl"))
// clang-format on
