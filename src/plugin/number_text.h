#pragma once

// The text the framework gives a double attribute value when it writes a state (its
// juce::var(double).toString()), appended to `out` byte for byte. The framework formats through a
// stream with a locale for every value, half the time of saving a whole state; this takes the same
// digits from the standard library's exact conversion.

#include <string>

namespace qelm {

void append_number_text(std::string& out, double value);

} // namespace qelm
