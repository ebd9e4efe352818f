#pragma once

// "Vq Dre D" in its three number modes: the shared network (vq_dre_cd.h) on its own table and laws.

#include "turbozerb/algorithms/vq_dre_cd.h"

namespace qelm::turbozerb {

template <>
struct engine<algorithm::vq_dre_d, fixed16> : vq_dre_cd_engine<algorithm::vq_dre_d, companded16> {};
template <>
struct engine<algorithm::vq_dre_d, float16> : vq_dre_cd_engine<algorithm::vq_dre_d, packed_float16> {};
template <>
struct engine<algorithm::vq_dre_d, float32> : vq_dre_cd_engine<algorithm::vq_dre_d, float> {};

} // namespace qelm::turbozerb
