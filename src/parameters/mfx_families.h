#pragma once

// Families of the MFX emulation (effect 56).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

// clang-format off
#define QELM_MFX_FAMILIES(F)
// clang-format on
