// The engine slots of "Room".

#include "turbozerb/algorithms/room.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const room_slots = algorithm_slots<algorithm::room>();

} // namespace qelm::turbozerb
