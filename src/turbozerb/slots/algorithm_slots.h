#pragma once

// The three engine slots of each algorithm, each defined in the algorithm's own translation unit so that
// an algorithm's engines compile apart from the others.

#include "turbozerb/engine.h"

#include <array>

namespace qelm::turbozerb {

extern const std::array<engine_slot, 3> ambience_slots;
extern const std::array<engine_slot, 3> room_slots;
extern const std::array<engine_slot, 3> hall_slots;
extern const std::array<engine_slot, 3> comb_hall_slots;
extern const std::array<engine_slot, 3> comb_arena_slots;
extern const std::array<engine_slot, 3> echo_verb_slots;
extern const std::array<engine_slot, 3> ping_pong_slots;
extern const std::array<engine_slot, 3> flutter_plate_slots;
extern const std::array<engine_slot, 3> abyss_slots;
extern const std::array<engine_slot, 3> chorus_a_slots;
extern const std::array<engine_slot, 3> chorus_b_slots;
extern const std::array<engine_slot, 3> vq_midi_49_slots;
extern const std::array<engine_slot, 3> vq_midi_50_slots;
extern const std::array<engine_slot, 3> vq_dre_a_slots;
extern const std::array<engine_slot, 3> vq_dre_b_slots;
extern const std::array<engine_slot, 3> vq_dre_c_slots;
extern const std::array<engine_slot, 3> vq_dre_d_slots;
extern const std::array<engine_slot, 3> vq_rev5_l_hall_slots;

} // namespace qelm::turbozerb
