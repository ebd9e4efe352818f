#pragma once

// Brings a channel's effect up to date once per block before the channel runs: creates it (after
// destroying the old one) when the channel's type changed, then hands over every parameter value that
// changed. Each effect type's delivery specialises `effect_delivery`; the helpers below are the four
// ways a value is handed over.

#include "mixer/conversions.h"
#include "mixer/fx_slot.h"
#include "mixer/stereo_summing_processor.h"
#include "parameters/parameter_table.h"
#include "plugin/plugin_context.h"

#include <cstdint>

namespace qelm {

class processor;

// What an effect type reads of the parameter table and hands to its effect. The default delivers
// nothing (placeholders have no parameters).
template <int Type>
struct effect_delivery {
    template <class Effect>
    static void deliver(Effect&, processor_params&, int /*channel*/) noexcept
    {
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

// Loads a parameter's current value and stores it in the table (a choice or int truncated toward
// zero); returns the value as the framework holds it.
template <class Family>
float read_parameter(processor_params& params, int channel) noexcept
{
    float const value = params.source_of<Family>(channel)->load(std::memory_order_relaxed);
    if constexpr (std::is_same_v<parameters::value_type_of<Family>, int>)
        params.template value<Family>(channel) = convert::to_index(value);
    else
        params.template value<Family>(channel) = value;
    return value;
}

// Compared, converted: hands over a converted value only when it is ordered and differs from the one
// the effect keeps (a NaN never passes).
template <class T, class Apply>
void deliver_compared(T& kept, T fresh, Apply&& apply)
{
    if (kept < fresh || kept > fresh) {
        kept = fresh;
        apply();
    }
}

// Compared, raw: the raw parameter value is compared with a raw copy the effect keeps; on a difference
// the copy is stored and the converted values are computed.
template <class Apply>
void deliver_compared_raw(float& raw_copy, float raw, Apply&& apply)
{
    if (raw_copy < raw || raw_copy > raw) {
        raw_copy = raw;
        apply(raw);
    }
}

// Integer compare: a choice index against the effect's stored value truncated to an integer.
template <class T, class Apply>
void deliver_index(T& kept, std::int32_t index, Apply&& apply)
{
    if (static_cast<std::int32_t>(kept) != index) {
        kept = static_cast<T>(index);
        apply();
    }
}

// The latency a channel's effect had reported is gone with the effect; a change of the entry must
// reach the next routing rebuild.
inline void clear_latency_entry(sulvetra_fx_context& context, unsigned channel) noexcept
{
    auto& entry = context.latencies[channel];
    if (entry != 0)
        context.latency_changed = true;
    entry = 0;
}

// Replaces whatever the slot holds by a new effect of alternative `Index`: the old one is destroyed
// first, the channel's latency entry cleared, the new one constructed and reset with the context set to
// the channel. If the new effect cannot be made or reset, the slot is left empty (never valueless or
// half reset) and the failure passes on.
template <std::size_t Index, class Variant>
void create_effect(Variant& slot, sulvetra_fx_context& context, unsigned channel)
{
    context.current_channel = channel;
    slot.template emplace<0>();
    clear_latency_entry(context, channel);
    try {
        slot.template emplace<Index>().reset(context);
    } catch (...) {
        slot.template emplace<0>();
        throw;
    }
}

// Creates, resets and feeds channel `channel`'s effect of type `type` (1 to 56; other values do
// nothing). Creating may allocate; a slot whose creation failed is left empty.
void update_channel_effect(console_stage_table& consoles, std::int32_t type, processor& owner, unsigned channel,
                           bool type_changed);

// Empties a channel's slot: for type 0 and the "future choice" values. The channel's latency entry
// goes to 0, flagged when it was not 0.
void clear_channel_effect(processor& owner, unsigned channel) noexcept;

} // namespace qelm
