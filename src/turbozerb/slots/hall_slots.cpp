// The engine slots of "Hall".

#include "turbozerb/algorithms/hall.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const hall_slots = algorithm_slots<algorithm::hall>();

} // namespace qelm::turbozerb
