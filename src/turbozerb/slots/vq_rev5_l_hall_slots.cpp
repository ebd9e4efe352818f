// The engine slots of "Vq REV5 L Hall".

#include "turbozerb/algorithms/vq_rev5_l_hall.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const vq_rev5_l_hall_slots = algorithm_slots<algorithm::vq_rev5_l_hall>();

} // namespace qelm::turbozerb
