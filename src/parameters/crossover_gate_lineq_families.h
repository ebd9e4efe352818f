#pragma once

// Families of the two further crossovers, the transient gate and the linear-phase EQ (effects 43 to 46).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

// clang-format off
#define QELM_CROSSOVER_GATE_LINEQ_FAMILIES(F)
// clang-format on
