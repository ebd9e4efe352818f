#pragma once

// Families of the MV2 emulation (effect 55).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

// clang-format off
#define QELM_MV2_FAMILIES(F)
// clang-format on
