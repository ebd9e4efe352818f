/*
 * Finds an engine's table of operations from its index and constructs that engine in place in the
 * variant's one storage block, which its later calls go through.
 */
#include "turbozerb/engine.h"

#include "turbozerb/slots/algorithm_slots.h"

#include <cstring>
#include <new>

namespace qelm::turbozerb {

namespace {

// Rows must follow the values of `algorithm`: index 16 reads row 5, echo_verb, and its float16
// slot.
constexpr std::array<std::array<engine_slot, 3> const*, algorithm_count> slots_by_algorithm{
    &ambience_slots,
    &room_slots,
    &hall_slots,
    &comb_hall_slots,
    &comb_arena_slots,
    &echo_verb_slots,
    &ping_pong_slots,
    &flutter_plate_slots,
    &abyss_slots,
    &chorus_a_slots,
    &chorus_b_slots,
    &vq_midi_49_slots,
    &vq_midi_50_slots,
    &vq_dre_a_slots,
    &vq_dre_b_slots,
    &vq_dre_c_slots,
    &vq_dre_d_slots,
    &vq_rev5_l_hall_slots,
};

} // namespace

engine_slot const& slot(std::uint32_t index) noexcept
{
    return (*slots_by_algorithm[index / 3])[index % 3];
}

void engine_variant::emplace(std::uint32_t v) noexcept
{
    if (v < engine_count)
        emplace(slot(v), v);
}

void engine_variant::emplace(engine_slot const& s, std::uint32_t v) noexcept
{
    if (v >= engine_count)
        return;
    // Clears only this engine's bytes; a larger predecessor's remain beyond them. No destructor
    // runs, as engines are trivially destructible.
    std::memset(storage_, 0, s.size);
    s.emplace(storage_);
    slot_ = &s;
    index_ = v;
}

void set_lfo_rates(engine_variant& e, float m, float sample_period) noexcept
{
    set_lfo_rates(e.lfo(), static_cast<algorithm>(e.index() / 3), m, sample_period);
}

} // namespace qelm::turbozerb
