// The engine slots of "Vq Midi 49".

#include "turbozerb/algorithms/vq_midi_49.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const vq_midi_49_slots = algorithm_slots<algorithm::vq_midi_49>();

} // namespace qelm::turbozerb
