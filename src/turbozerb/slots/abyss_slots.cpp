// The engine slots of "Abyss".

#include "turbozerb/algorithms/abyss.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const abyss_slots = algorithm_slots<algorithm::abyss>();

} // namespace qelm::turbozerb
