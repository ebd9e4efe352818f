#pragma once

// The parameter objects the layout is made of, and their factories. Every parameter's name is its id,
// and every id carries version hint 0. The objects are packed (platform/packed_objects.h): a host's
// wrapper hands thousands of changes over in one block, each through its parameter.

#include "platform/clap_parameter_capabilities.h"
#include "platform/packed_objects.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace qelm::detail {

// A framework float parameter that reports a default normalised once, from the exact default it was
// given (not snapped to the interval), and declares monophonic modulation support for CLAP wrappers.
class juce_float_parameter : public juce::AudioParameterFloat,
                             public clap_juce_extensions::clap_juce_parameter_capabilities,
                             public packed_allocation {
public:
    juce_float_parameter(juce::ParameterID const& id, juce::String const& name,
                         juce::NormalisableRange<float> const& range, float default_value,
                         juce::AudioParameterFloatAttributes const& attributes = {});

    float getDefaultValue() const override { return normalised_default; }
    // The framework's own normalised value of the current value, computed once per change: a host's
    // wrapper and the parameter state each ask for it again on every change a host hands over.
    float getValue() const override { return normalised.load(std::memory_order_relaxed); }

    bool supportsMonophonicModulation() override { return true; }
    void applyMonophonicModulation(double amount) override { modulation_amount = static_cast<float>(amount); }

    float get_modulation_amount() const noexcept { return modulation_amount; }

protected:
    void valueChanged(float new_value) override { normalised.store(convertTo0to1(new_value), std::memory_order_relaxed); }

private:
    float modulation_amount = 0.0f;
    float normalised_default;
    juce::NormalisableRange<float> range;
    std::atomic<float> normalised;
};

// The framework's choice and int parameters, packed.
class juce_choice_parameter final : public juce::AudioParameterChoice, public packed_allocation {
public:
    using juce::AudioParameterChoice::AudioParameterChoice;
};

class juce_int_parameter final : public juce::AudioParameterInt, public packed_allocation {
public:
    using juce::AudioParameterInt::AudioParameterInt;
};

// The range's own mapping of a value into 0..1, held to 0..1 and never snapped.
float normalise_default(juce::NormalisableRange<float> const& range, float value) noexcept;

// The whole number at the start of a text, as the framework reads it for int parameters, but held to
// the int range instead of overflowing on long digit runs.
int saturating_int_from_text(juce::String const& text) noexcept;

// Attributes of every int parameter: the framework's defaults apart from the overflow-safe reading.
juce::AudioParameterIntAttributes int_parameter_attributes();

struct choice_parameter_base {
    // The index of the first choice whose text equals `text` exactly; otherwise the text's leading
    // decimal number (0 without one) truncated toward zero. The framework then holds it to the list.
    static int index_from_text(juce::StringArray const& choices, juce::String const& text);

    // Attributes every choice family installs: a value-from-text function that owns a copy of the list.
    static juce::AudioParameterChoiceAttributes make_parameter(juce::StringArray const& choices);
};

} // namespace qelm::detail

namespace qelm {

std::unique_ptr<detail::juce_float_parameter> make_float_parameter(char const* id, char const* name,
                                                                   juce::NormalisableRange<float> const& range,
                                                                   float default_value);

// A float parameter holding a frequency as a note number, shown and typed as a frequency.
std::unique_ptr<detail::juce_float_parameter> make_frequency_parameter(char const* id, char const* name,
                                                                       juce::NormalisableRange<float> const& range,
                                                                       float default_value);

// The index stays an int all the way to the framework: the ends of int do not survive a float.
juce::AudioParameterChoiceAttributes make_choice_attributes(
    juce::AudioParameterChoiceAttributes const& attributes,
    std::function<int(juce::String const&)> value_from_text);

std::unique_ptr<juce::AudioParameterChoice> make_choice_parameter(char const* id, char const* name,
                                                                  juce::StringArray const& choices, int default_index,
                                                                  juce::AudioParameterChoiceAttributes const& attributes);

std::unique_ptr<juce::AudioParameterInt> make_int_parameter(char const* id, char const* name, int min, int max,
                                                            int default_value,
                                                            juce::AudioParameterIntAttributes const& attributes = {});

} // namespace qelm
