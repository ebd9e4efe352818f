#pragma once

// The framework's widgets keep what they show (a knob's value, a label's text, a box's selection) in a
// juce::Value and listen to it, and the framework's own value source tells its listeners of each change
// in a message posted to the queue, one per source until it is delivered. An editor opening sets
// thousands of them: each posted a message of its own, some 16,000, which the host's loop then
// emptied in one call, from a queue that takes every message from the front of an array (so the
// drain grew with the square of the count, up to seconds). The widget that sets its value has told
// itself already when the message comes, so nothing but that widget learns anything from it.
//
// A source of this kind tells its listeners in the call that changes it, and posts nothing. Message
// thread only, as the widgets themselves.

#include <juce_data_structures/juce_data_structures.h>

namespace qelm {

// Makes `value` keep its content, from now on, in a source that tells its listeners of each change at
// once. Other values that referred to its source before keep that one.
void tell_changes_at_once(juce::Value& value);

} // namespace qelm
