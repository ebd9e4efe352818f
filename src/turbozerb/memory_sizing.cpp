#include "turbozerb/memory_sizing.h"

#include <algorithm>

namespace qelm::turbozerb {

std::uint32_t& compute_memory_size(std::uint32_t& result, std::span<description_table const> tables) noexcept
{
    for (description_table const& table : tables) {
        std::uint32_t const words = engine_words(table);
        for (std::uint32_t bytes : word_bytes)
            result = std::max(result, words * bytes);
    }
    return result;
}

std::uint32_t& compute_memory_size(std::uint32_t& result) noexcept
{
    return compute_memory_size(result, description_tables);
}

std::uint32_t engine_span_bytes() noexcept
{
    std::uint32_t result = largest_engine_bytes;
    return compute_memory_size(result);
}

} // namespace qelm::turbozerb
