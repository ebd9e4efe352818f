// The engine slots of "Vq Dre B".

#include "turbozerb/algorithms/vq_dre_b.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const vq_dre_b_slots = algorithm_slots<algorithm::vq_dre_b>();

} // namespace qelm::turbozerb
