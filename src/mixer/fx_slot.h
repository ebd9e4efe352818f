#pragma once

// The per-channel effect slot: empty (alternative 0) or the effect of one menu type (alternative k for
// type k), held in place so that changing the type never allocates the adapter itself.

#include "mixer/effect_types.h"
#include "effects/stereo_processor.h"

#include <boost/mp11/algorithm.hpp>
#include <boost/mp11/list.hpp>

#include <type_traits>
#include <variant>

namespace qelm {

template <int Type>
using effect_adapter = stereo_processor_adapt<effect_class_t<Type>, float>;

namespace detail {
template <class Index>
using adapter_at = effect_adapter<static_cast<int>(Index::value) + 1>;
}

using fx_variant = boost::mp11::mp_rename<
    boost::mp11::mp_push_front<boost::mp11::mp_transform<detail::adapter_at, boost::mp11::mp_iota_c<effect_type_count>>,
                               std::monostate>,
    std::variant>;

static_assert(std::variant_size_v<fx_variant> == effect_type_count + 1);

// Types 1 to 56 select an effect; 0 and the "future choice" values (57 and up) select none.
constexpr bool is_effect_type(int type) noexcept
{
    return static_cast<unsigned>(type - 1) < static_cast<unsigned>(effect_type_count);
}

inline bool holds_effect(fx_variant const& slot) noexcept
{
    return !slot.valueless_by_exception() && slot.index() != 0;
}

// The held effect through the common interface; null for an empty (or failed) slot.
inline stereo_processor<float>* effect_of(fx_variant& slot) noexcept
{
    if (!holds_effect(slot))
        return nullptr;
    return std::visit(
        [](auto& held) -> stereo_processor<float>* {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>)
                return nullptr;
            else
                return &held;
        },
        slot);
}

// The longest tail of the effects `slots` hold; 0 when none has one.
template <class Slots>
double longest_effect_tail(Slots const& slots) noexcept
{
    double longest = 0.0;
    for (auto const& slot : slots) {
        if (!holds_effect(slot))
            continue;
        double const tail = std::visit(
            [](auto const& held) noexcept -> double {
                if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>)
                    return 0.0;
                else
                    return tail_seconds_of(static_cast<typename std::decay_t<decltype(held)>::effect_type const&>(held));
            },
            slot);
        // An endless tail wins; a NaN from a broken bound counts as endless rather than as none.
        if (!(tail <= longest))
            longest = tail != tail ? endless_tail : tail;
    }
    return longest;
}

inline void reset_effect(fx_variant& slot, plugin_context& context)
{
    if (auto* effect = effect_of(slot))
        effect->reset(context);
}

} // namespace qelm
