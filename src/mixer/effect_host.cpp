#include "mixer/effect_host.h"

#include "mixer/mix_host.h"
#include "platform/warm_memory.h"

#include <boost/mp11/algorithm.hpp>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace qelm {

namespace {

template <int Type>
void update_as(console_stage_table& consoles, mix_host& owner, unsigned channel, bool type_changed)
{
    auto& slot = owner.mixer.slots[channel];
    owner.context.current_channel = channel;

    if (type_changed) {
        // Whatever the effect before had asked of the room worker is no longer wanted.
        owner.effect_rooms[channel].withdraw();
        create_effect<Type>(slot, owner.context, channel);
    }

    auto* effect = std::get_if<Type>(&slot);
    if (effect == nullptr)
        return; // creation failed in an earlier block; the next type change tries again
    // A new effect takes what its first settings ask for in place, in the block that makes it, as it
    // takes its lines.
    bool const under_audio = std::exchange(owner.context.under_audio, owner.context.under_audio && !type_changed);
    effect_delivery<Type>::deliver(*effect, owner.params(), static_cast<int>(channel), owner.context);
    owner.context.under_audio = under_audio;
    effect_delivery<Type>::fill_console_stages(*effect, consoles);
}

} // namespace

void update_channel_effect(console_stage_table& consoles, std::int32_t type, mix_host& owner, unsigned channel,
                           bool type_changed)
{
    if (!is_effect_type(type))
        return;
    boost::mp11::mp_with_index<effect_type_count + 1>(static_cast<std::size_t>(type), [&](auto index) {
        constexpr int t = static_cast<int>(decltype(index)::value);
        if constexpr (t != 0)
            update_as<t>(consoles, owner, channel, type_changed);
    });
}

void reserve_effect_memory(std::uint32_t rate)
{
    std::size_t largest = 0;
    boost::mp11::mp_for_each<boost::mp11::mp_iota_c<effect_type_count>>([&](auto index) {
        using effect = effect_class_t<static_cast<int>(decltype(index)::value) + 1>;
        if constexpr (requires { effect::memory_bytes(rate); })
            largest = std::max(largest, effect::memory_bytes(rate));
    });
    warm_memory::reserve(largest);
}

void recover_channel_effect(mix_host& owner, unsigned channel)
{
    auto& slot = owner.mixer.slots[channel];
    owner.context.current_channel = channel;
    // The reset reports the latency the effect has after it, from none.
    clear_latency_entry(owner.context, channel);
    try {
        reset_effect(slot, owner.context);
    } catch (...) {
        slot.emplace<0>();
        clear_latency_entry(owner.context, channel);
        throw;
    }
}

void clear_channel_effect(mix_host& owner, unsigned channel) noexcept
{
    owner.mixer.slots[channel].emplace<0>();
    clear_latency_entry(owner.context, channel);
}

} // namespace qelm
