#pragma once

// Families of the delay-reverb, the modulation effect and TurboZerb (effects 51 to 53).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

// clang-format off
#define QELM_DELAY_REVERB_MOD_TURBOZERB_FAMILIES(F)
// clang-format on
