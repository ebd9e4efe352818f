#pragma once

// Families of the signal crusher, the shaper and the LR crossover (effects 40 to 42).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

// clang-format off
#define QELM_CRUSHER_SHAPER_CROSSOVER_FAMILIES(F)
// clang-format on
