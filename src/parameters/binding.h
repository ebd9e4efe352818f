#pragma once

#include "parameters/families.h"
#include "parameters/parameter_table.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qelm {

// Points every slot of the table at the framework's atomic value of the parameter with the slot's id;
// a slot whose id the state lacks stays null. Runs once, while the processor is constructed.
template <class Families>
void bind_parameters(has_processor_params<Families>& table, juce::AudioProcessorValueTreeState& state)
{
    static_assert(std::is_same_v<Families, parameters::family_list>, "ids are generated for the layout's families");
    for (std::size_t slot = 0; slot < has_processor_params<Families>::size; ++slot)
        table.source(slot) = state.getRawParameterValue(parameters::slot_id(slot));
}

// The same with each atomic value found by `raw_value_of(id)`, which returns it or null: for an owner
// that indexes the state's values already, since the state's own search by id compares whole ids at
// every step and was a tenth of constructing the processor.
template <class Families, class Lookup>
void bind_parameters_by(has_processor_params<Families>& table, Lookup&& raw_value_of)
{
    static_assert(std::is_same_v<Families, parameters::family_list>, "ids are generated for the layout's families");
    for (std::size_t slot = 0; slot < has_processor_params<Families>::size; ++slot)
        table.source(slot) = raw_value_of(parameters::slot_id(slot));
}

} // namespace qelm
