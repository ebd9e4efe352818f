// The engine slots of "Ping Pong".

#include "turbozerb/algorithms/ping_pong.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const ping_pong_slots = algorithm_slots<algorithm::ping_pong>();

} // namespace qelm::turbozerb
