// The engine slots of "Echo Verb".

#include "turbozerb/algorithms/echo_verb.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const echo_verb_slots = algorithm_slots<algorithm::echo_verb>();

} // namespace qelm::turbozerb
