#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qelm {

// Fills an empty layout with every parameter, family by family in slot order, so that the k-th
// parameter added is slot k of the processor's table.
void make_parameter_layout(juce::AudioProcessorValueTreeState::ParameterLayout& layout);

} // namespace qelm
