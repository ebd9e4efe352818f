#pragma once

// Families of the four-band EQ and the two phasers (effects 23 to 25).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

// clang-format off
#define QELM_EQ_PHASER_FAMILIES(F)
// clang-format on
