#pragma once

// "Vq Dre C" in its three number modes: the shared network (vq_dre_cd.h) on its own table and laws.

#include "turbozerb/algorithms/vq_dre_cd.h"

namespace qelm::turbozerb {

template <>
struct engine<algorithm::vq_dre_c, fixed16> : vq_dre_cd_engine<algorithm::vq_dre_c, companded16> {};
template <>
struct engine<algorithm::vq_dre_c, float16> : vq_dre_cd_engine<algorithm::vq_dre_c, packed_float16> {};
template <>
struct engine<algorithm::vq_dre_c, float32> : vq_dre_cd_engine<algorithm::vq_dre_c, float> {};

} // namespace qelm::turbozerb
