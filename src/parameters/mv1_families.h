#pragma once

// Families of the MV1 emulation (effect 54) and the choice lists the three emulations share.

#include "parameters/choice_lists.h"
#include "parameters/family.h"

// clang-format off
#define QELM_MV1_FAMILIES(F)
// clang-format on
