// The engine slots of "Vq Dre D".

#include "turbozerb/algorithms/vq_dre_d.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const vq_dre_d_slots = algorithm_slots<algorithm::vq_dre_d>();

} // namespace qelm::turbozerb
