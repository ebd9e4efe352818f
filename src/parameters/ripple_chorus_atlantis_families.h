#pragma once

// Families of the ripple phaser, the two choruses and the Atlantis reverb (effects 26 to 29).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

// clang-format off
#define QELM_RIPPLE_CHORUS_ATLANTIS_FAMILIES(F)
// clang-format on
