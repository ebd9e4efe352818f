#pragma once

// Brings a channel's effect up to date once per block before the channel runs: creates it (after
// destroying the old one) when the channel's type changed, then hands over every parameter value that
// changed, through the type's `effect_delivery`.

#include "effects/effect_delivery.h"
#include "mixer/fx_context.h"
#include "mixer/fx_slot.h"

#include <cstdint>

namespace qelm {

class mix_host;

// The latency a channel's effect had reported is gone with the effect; a change of the entry must
// reach the next routing rebuild.
inline void clear_latency_entry(sulvetra_fx_context& context, unsigned channel) noexcept
{
    auto& entry = context.latencies[channel];
    if (entry != 0)
        context.latency_changed = true;
    entry = 0;
    auto& announced = context.announced[channel];
    if (announced != 0)
        context.latency_announced = true;
    announced = 0;
}

// Replaces whatever the slot holds by a new effect of alternative `Index`: the old one is destroyed,
// the new one constructed, the channel's latency entry cleared and the new effect reset with the
// context set to the channel. If the new effect cannot be made or reset, the slot is left empty (never valueless or
// half reset) and the failure passes on.
template <std::size_t Index, class Variant>
void create_effect(Variant& slot, sulvetra_fx_context& context, unsigned channel)
{
    context.current_channel = channel;
    slot.template emplace<0>();
    try {
        auto& effect = slot.template emplace<Index>();
        clear_latency_entry(context, channel);
        effect.reset(context);
    } catch (...) {
        slot.template emplace<0>();
        clear_latency_entry(context, channel);
        throw;
    }
}

// Creates, resets and feeds channel `channel`'s effect of type `type` (1 to 56; other values do
// nothing). Creating may allocate; a slot whose creation failed is left empty.
void update_channel_effect(console_stage_table& consoles, std::int32_t type, mix_host& owner, unsigned channel,
                           bool type_changed);

// Resets a channel's effect whose output went non-finite; its state cannot recover by itself. If the
// reset fails, the slot is left empty, as after a failed creation, and the failure passes on.
void recover_channel_effect(mix_host& owner, unsigned channel);

// Makes the lines of the effect type that needs the most memory at `rate` ready in the process's warm
// memory, so that a channel switching to any type meets pages that are already resident. Off the audio
// thread; a second call at the same rate finds them.
void reserve_effect_memory(std::uint32_t rate);

// Empties a channel's slot: for type 0 and the "future choice" values. The channel's latency entry
// goes to 0, flagged when it was not 0.
void clear_channel_effect(mix_host& owner, unsigned channel) noexcept;

} // namespace qelm
