#pragma once

// Families of the stereo tools, the dual filter, the FDN reverb and the track compressor (effects 35 to 39).

#include "parameters/choice_lists.h"
#include "parameters/family.h"

// clang-format off
#define QELM_STEREO_FILTER_FDN_COMP_FAMILIES(F)
// clang-format on
