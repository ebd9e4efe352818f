#pragma once

// Families of the three pitch shifters and the own reverb (effects 47 to 50).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

// clang-format off
#define QELM_PITCH_REVERB_FAMILIES(F)
// clang-format on
