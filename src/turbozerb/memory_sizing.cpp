/*
 * Gathers the block tables of the algorithms into one array and reduces them to a single byte
 * count while compiling. The constant serves engine_span_bytes, while description_tables exposes
 * the same spans to other code and to the run-time sizing call.
 */
#include "turbozerb/memory_sizing.h"

#include "turbozerb/algorithms/ambience.h"
#include "turbozerb/algorithms/abyss.h"
#include "turbozerb/algorithms/chorus_a.h"
#include "turbozerb/algorithms/chorus_b.h"
#include "turbozerb/algorithms/comb_arena_description.h"
#include "turbozerb/algorithms/comb_hall_description.h"
#include "turbozerb/algorithms/echo_verb.h"
#include "turbozerb/algorithms/flutter_plate_description.h"
#include "turbozerb/algorithms/hall_table.h"
#include "turbozerb/algorithms/ping_pong.h"
#include "turbozerb/algorithms/room_table.h"
#include "turbozerb/algorithms/vq_dre_a.h"
#include "turbozerb/algorithms/vq_dre_b.h"
#include "turbozerb/algorithms/vq_dre_cd_tables.h"
#include "turbozerb/algorithms/vq_midi_49.h"
#include "turbozerb/algorithms/vq_midi_50.h"
#include "turbozerb/algorithms/vq_rev5_l_hall.h"

namespace qelm::turbozerb {

namespace {

// Position is the algorithm's index, so keep the enumeration's order; a missing last entry would
// still compile, as an empty span that counts 0 words.
constexpr std::array<description_table, algorithm_count> tables{
    description_table{ambience_table},
    description_table{room_description},
    description_table{hall_description},
    description_table{comb_hall_description},
    description_table{comb_arena_description},
    description_table{echo_verb_table},
    description_table{ping_pong_table},
    description_table{flutter_plate_description},
    description_table{abyss_table},
    description_table{chorus_a_table},
    description_table{chorus_b_table},
    description_table{vq_midi_49_table},
    description_table{vq_midi_50_table},
    description_table{vq_dre_a_description},
    description_table{vq_dre_b_description},
    description_table{vq_dre_c_table},
    description_table{vq_dre_d_table},
    description_table{vq_rev5_l_hall_table<0>},
};

// Known when the plug-in is built: engines set up on the audio thread ask for it.
constexpr std::uint32_t span_bytes = [] {
    // Starts at 0 because the call only ever raises it. Four-byte words decide the maximum: 78704
    // words give 157408 bytes at two each, 314816 at four.
    std::uint32_t result = 0;
    return compute_memory_size(result, tables);
}();

} // namespace

// Initialised statically, so initialisers elsewhere can read it in any order.
constinit std::array<description_table, algorithm_count> const description_tables = tables;

// A larger incoming value survives: 400000 stays 400000.
std::uint32_t& compute_memory_size(std::uint32_t& result) noexcept
{
    return compute_memory_size(result, description_tables);
}

std::uint32_t engine_span_bytes() noexcept
{
    return span_bytes;
}

} // namespace qelm::turbozerb
