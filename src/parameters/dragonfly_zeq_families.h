#pragma once

// Families of the Dragonfly reverbs and the Zeq reverb (effects 30 to 34).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

// clang-format off
#define QELM_DRAGONFLY_ZEQ_FAMILIES(F)
// clang-format on
