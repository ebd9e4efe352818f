// The engine slots of "Vq Dre C".

#include "turbozerb/algorithms/vq_dre_c.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const vq_dre_c_slots = algorithm_slots<algorithm::vq_dre_c>();

} // namespace qelm::turbozerb
