#pragma once

// Families of the console summing, the delays and the first distortions (effects 1 to 8).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

// clang-format off
#define QELM_CONSOLE_DELAY_DISTORTION_FAMILIES(F)
// clang-format on
