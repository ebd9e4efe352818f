// The engine slots of "Comb Hall".

#include "turbozerb/algorithms/comb_hall.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const comb_hall_slots = algorithm_slots<algorithm::comb_hall>();

} // namespace qelm::turbozerb
