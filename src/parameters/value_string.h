#pragma once

// Text conversions of the parameters that store a frequency as a note number (69 = 440 Hz, 12 per
// octave): shown as hertz with the note name, typed as hertz or kilohertz.

#include <juce_core/juce_core.h>

#include <functional>

namespace qelm::value_string::frequency {

struct string_from_value {
    static juce::String convert(float note, int maximum_length);
    static std::function<juce::String(float, int)> get() { return &convert; }
};

struct value_from_string {
    static float convert(juce::String const& text);
    static std::function<float(juce::String const&)> get() { return &convert; }
};

} // namespace qelm::value_string::frequency
