#pragma once

// The size of the engines' delay memory. One arena span holds the lines of whichever engine runs, so it
// is sized once for the largest of the 54 engines (18 algorithms in three number modes) and a change of
// algorithm or mode only carves lines from it, never allocates.

#include "turbozerb/algorithms.h"
#include "turbozerb/block_spec.h"

#include <array>
#include <cstdint>
#include <span>

namespace qelm::turbozerb {

// Bytes per delay word in each mode: the two 16-bit words, then 32-bit floats.
inline constexpr std::array<std::uint32_t, mode_count> word_bytes{2, 2, 4};

using description_table = std::span<block_spec const>;

// The description tables in the order of the algorithm choice. They live with the sizing code alone, so
// that an engine's header may ask for the span's size without including every other engine's table.
extern std::array<description_table, algorithm_count> const description_tables;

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
constexpr std::uint32_t& compute_memory_size(std::uint32_t& result, std::span<description_table const> tables) noexcept
{
    for (description_table const& table : tables) {
        std::uint32_t const words = engine_words(table);
        for (std::uint32_t bytes : word_bytes)
            result = result < words * bytes ? words * bytes : result;
    }
    return result;
}

// The same over the algorithms' own tables.
std::uint32_t& compute_memory_size(std::uint32_t& result) noexcept;

// The bytes of the arena's engine span: enough for the largest engine, "Vq REV5 L Hall" in "32-bit
// float" (314816 bytes).
[[nodiscard]] std::uint32_t engine_span_bytes() noexcept;

} // namespace qelm::turbozerb
