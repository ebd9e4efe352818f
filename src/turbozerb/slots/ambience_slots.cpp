// The engine slots of "Ambience".

#include "turbozerb/algorithms/ambience.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const ambience_slots = algorithm_slots<algorithm::ambience>();

} // namespace qelm::turbozerb
