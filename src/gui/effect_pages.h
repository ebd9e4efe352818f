#pragma once

// Which parameter families each effect shows on which page of a channel, in which cell. Nothing is
// listed here: an effect's families are its run in the parameter layout, family j of the run lies on
// page j / 8 in cell j % 8, so adding a family to an effect gives it its page and cell.

#include "parameters/effect_families.h"

#include <array>
#include <cstddef>

namespace qelm::editor {

inline constexpr int cells_per_page = 8;
inline constexpr int page_count = 3;
// Effect indexes run over the effect menu: the effect box's item id less 2, 0 to 55.
inline constexpr int effect_count = parameters::effect_group_count;
// The crossovers (effect indexes 41 to 43) have global families and live on channel 1 only.
inline constexpr int first_crossover_index = 41;
inline constexpr int last_crossover_index = 43;

constexpr bool is_effect_index(int effect) noexcept
{
    return effect >= 0 && effect < effect_count;
}

constexpr bool is_crossover_index(int effect) noexcept
{
    return effect >= first_crossover_index && effect <= last_crossover_index;
}

// The families of an effect, in page and cell order.
constexpr parameters::family_range effect_page_families(int effect) noexcept
{
    return parameters::effect_families(effect + 1);
}

// Widget counts of pages 1 to 3 of an effect; all zero for an index that names no effect.
constexpr std::array<int, page_count> page_param_counts(int effect) noexcept
{
    std::array<int, page_count> counts{};
    int left = static_cast<int>(effect_page_families(effect).size());
    for (auto& count : counts) {
        count = left < cells_per_page ? left : cells_per_page;
        left -= count;
    }
    return counts;
}

namespace detail {

constexpr bool every_effect_fits_its_pages()
{
    for (int e = 0; e < effect_count; ++e) {
        auto const n = effect_page_families(e).size();
        if (n < 2 || n > static_cast<std::size_t>(page_count * cells_per_page))
            return false;
    }
    return true;
}

} // namespace detail

static_assert(detail::every_effect_fits_its_pages(), "an effect needs two to 24 families to fill one to three pages");

} // namespace qelm::editor
