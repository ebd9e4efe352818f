// MV2's traced run, built once for every test that traces it.

#include "emulations/unit_rig_traced.h"

template std::vector<unit_rig::traced_frame> unit_rig::rig<qelm::sarvek::device::mv2>::run_traced(std::vector<float> const&);
