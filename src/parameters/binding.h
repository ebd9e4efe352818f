#pragma once

#include "parameters/families.h"
#include "parameters/parameter_table.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qelm {

// Points every slot of the table at the atomic value `raw_value_of(id)` returns for the slot's id, or
// null. Runs once, while the processor is constructed.
template <class Families, class Lookup>
void bind_parameters_by(has_processor_params<Families>& table, Lookup&& raw_value_of)
{
    static_assert(std::is_same_v<Families, parameters::family_list>, "ids are generated for the layout's families");
    for (std::size_t slot = 0; slot < has_processor_params<Families>::size; ++slot)
        table.source(slot) = raw_value_of(parameters::slot_id(slot));
}

// The same through the state's own search by id; a slot whose id the state lacks stays null. The
// processor indexes the state's values already and binds through that index instead, since this search
// compares whole ids at every step and was a tenth of constructing the processor.
template <class Families>
void bind_parameters(has_processor_params<Families>& table, juce::AudioProcessorValueTreeState& state)
{
    bind_parameters_by(table, [&state](char const* id) { return state.getRawParameterValue(id); });
}

} // namespace qelm
