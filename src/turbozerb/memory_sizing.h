#pragma once

// The size of the engines' delay memory. One arena span holds the lines of whichever engine runs, so it
// is sized once for the largest of the 54 engines (18 algorithms in three number modes) and a change of
// algorithm or mode only carves lines from it, never allocates.

#include "turbozerb/algorithms.h"
#include "turbozerb/algorithms/hall_table.h"
#include "turbozerb/algorithms/room_table.h"
#include "turbozerb/algorithms/comb_hall_description.h"
#include "turbozerb/algorithms/comb_arena_description.h"
#include "turbozerb/algorithms/flutter_plate_description.h"
#include "turbozerb/algorithms/abyss.h"
#include "turbozerb/algorithms/chorus_a.h"
#include "turbozerb/algorithms/chorus_b.h"
#include "turbozerb/algorithms/vq_midi_49.h"
#include "turbozerb/algorithms/vq_midi_50.h"
#include "turbozerb/algorithms/vq_rev5_l_hall.h"
#include "turbozerb/algorithms/vq_dre_a.h"
#include "turbozerb/algorithms/vq_dre_b.h"
#include "turbozerb/algorithms/vq_dre_cd_tables.h"
#include "turbozerb/block_spec.h"

#include <array>
#include <cstdint>
#include <span>

namespace qelm::turbozerb {

// Bytes per delay word in each mode: the two 16-bit words, then 32-bit floats.
inline constexpr std::array<std::uint32_t, mode_count> word_bytes{2, 2, 4};

// The largest engine memory the tables add up to: Vq REV5 L Hall in "32-bit float", 78704 words.
inline constexpr std::uint32_t largest_engine_bytes = 314816;

using description_table = std::span<block_spec const>;

// The description tables in the order of the algorithm choice. An algorithm's table joins here with its
// engines; until then its row is empty and the span is sized by `largest_engine_bytes`.
inline constexpr std::array<description_table, algorithm_count> description_tables{
    description_table{},
    description_table{room_description},
    description_table{hall_description},
    description_table{comb_hall_description},
    description_table{comb_arena_description},
    description_table{},
    description_table{},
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

// Words an engine built on `table` takes: its lines, carved back to back in table order.
[[nodiscard]] constexpr std::uint32_t engine_words(description_table table) noexcept
{
    std::uint32_t words = 0;
    for (block_spec const& r : table)
        words += line_size(r);
    return words;
}

// Raises `result` to the largest engine memory in bytes over every engine v = 3 x algorithm + mode of
// `tables`, and returns it. The caller starts it at 0.
std::uint32_t& compute_memory_size(std::uint32_t& result, std::span<description_table const> tables) noexcept;

// The same over the algorithms' own tables.
std::uint32_t& compute_memory_size(std::uint32_t& result) noexcept;

// The bytes of the arena's engine span: enough for every engine, whether or not its table has landed.
[[nodiscard]] std::uint32_t engine_span_bytes() noexcept;

} // namespace qelm::turbozerb
