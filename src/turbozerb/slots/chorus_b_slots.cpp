// The engine slots of "Chorus B".

#include "turbozerb/algorithms/chorus_b.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const chorus_b_slots = algorithm_slots<algorithm::chorus_b>();

} // namespace qelm::turbozerb
