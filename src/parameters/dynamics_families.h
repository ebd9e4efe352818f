#pragma once

// Families of the compressors and the gate (effects 9 to 14).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

// clang-format off
#define QELM_DYNAMICS_FAMILIES(F)
// clang-format on
