// The engine slots of "Comb Arena".

#include "turbozerb/algorithms/comb_arena.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const comb_arena_slots = algorithm_slots<algorithm::comb_arena>();

} // namespace qelm::turbozerb
