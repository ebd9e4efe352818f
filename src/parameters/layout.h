#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>

namespace qelm {

// Fills an empty layout with every parameter, family by family in slot order, so that the k-th
// parameter added is slot k of the processor's table.
void make_parameter_layout(juce::AudioProcessorValueTreeState::ParameterLayout& layout);

// Adds the parameters of one family (its index in layout order), made as the full layout makes them.
// Lets a smaller state hold real families, such as a test's.
void add_family_parameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, std::size_t family);

} // namespace qelm
