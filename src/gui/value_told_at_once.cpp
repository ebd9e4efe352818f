#include "gui/value_told_at_once.h"

#include <utility>

namespace qelm {

namespace {

class source_told_at_once final : public juce::Value::ValueSource {
public:
    explicit source_told_at_once(juce::var initial) : value(std::move(initial)) {}

    juce::var getValue() const override { return value; }

    void setValue(juce::var const& new_value) override
    {
        // The same test as the framework's own source: a change of type alone is a change.
        if (new_value.equalsWithSameType(value))
            return;
        value = new_value;
        sendChangeMessage(true);
    }

private:
    juce::var value;
};

} // namespace

void tell_changes_at_once(juce::Value& value)
{
    // The listeners hear of the swap at once too; the content is the same, so a widget's own listener
    // finds nothing to do.
    value.referTo(juce::Value(new source_told_at_once(value.getValue())));
}

} // namespace qelm
