#pragma once

// The per-channel effect slot: empty, or one of the effect types in effect-menu order.

#include "plugin/plugin_context.h"

#include <variant>

namespace qelm {

using fx_variant = std::variant<std::monostate>;

inline bool holds_effect(fx_variant const& slot) noexcept
{
    return slot.index() != 0;
}

inline void reset_effect(fx_variant& slot, plugin_context& context)
{
    std::visit(
        [&](auto& effect) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(effect)>, std::monostate>)
                effect.reset(context);
        },
        slot);
}

} // namespace qelm
