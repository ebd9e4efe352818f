#pragma once

// Families of the transient shaper, the clipper, the exciters and the tone EQs (effects 15 to 22).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

// clang-format off
#define QELM_TRANSIENT_EXCITER_FAMILIES(F)
// clang-format on
