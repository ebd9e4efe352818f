// The engine slots of "FlutterPlate".

#include "turbozerb/algorithms/flutter_plate.h"
#include "turbozerb/slots/algorithm_slots.h"

namespace qelm::turbozerb {

constinit std::array<engine_slot, 3> const flutter_plate_slots = algorithm_slots<algorithm::flutter_plate>();

} // namespace qelm::turbozerb
