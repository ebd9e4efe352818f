// The engine slots of "Vq Midi 50".

#include "turbozerb/algorithms/vq_midi_50.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const vq_midi_50_slots = algorithm_slots<algorithm::vq_midi_50>();

} // namespace qelm::turbozerb
