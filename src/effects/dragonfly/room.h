#pragma once

// ":Reverb Dragonfly Room" in the effect registry: the room effect and its every-block hand-over.

#include "effects/dragonfly/room_effect.h"

namespace qelm {

template <>
struct effect_class<33> {
    using type = dragonfly::room;
};

template <>
struct effect_delivery<33> : dragonfly::room_delivery {};

} // namespace qelm
