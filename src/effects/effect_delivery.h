#pragma once

// How parameter values reach an effect: each effect type's delivery specialises `effect_delivery` and
// reads its families from the parameter table with the helpers below, the four ways a value is handed
// over. Deliveries run on the audio thread before the channel's effect runs, every block.

#include "effects/conversions.h"
#include "effects/stereo_summing_processor.h"
#include "parameters/parameter_table.h"
#include "effects/plugin_context.h"

#include <cstdint>
#include <type_traits>

namespace qelm {

// What an effect type reads of the parameter table and hands to its effect. The default delivers
// nothing (placeholders have no parameters).
template <int Type>
struct effect_delivery {
    template <class Effect>
    static void deliver(Effect&, processor_params&, int /*channel*/, plugin_context&) noexcept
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

} // namespace qelm
