// The engine slots of "Chorus A".

#include "turbozerb/algorithms/chorus_a.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const chorus_a_slots = algorithm_slots<algorithm::chorus_a>();

} // namespace qelm::turbozerb
