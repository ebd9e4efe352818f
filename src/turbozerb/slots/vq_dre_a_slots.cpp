// The engine slots of "Vq Dre A".

#include "turbozerb/algorithms/vq_dre_a.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const vq_dre_a_slots = algorithm_slots<algorithm::vq_dre_a>();

} // namespace qelm::turbozerb
