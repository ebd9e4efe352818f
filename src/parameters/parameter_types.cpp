/*
 * Builds the concrete JUCE parameters and the conversions between typed text and values. The make_
 * functions wrap an ID and a name and pick the parameter class; the functions in detail supply
 * what JUCE calls when a user or host enters text. Integer and choice text is held within the
 * limits of int, so oversized input can't overflow a conversion. Choice attributes carry their own
 * copy of the texts and must be made from the same list as the parameter they go to.
 */
#include "parameters/parameter_types.h"

#include "parameters/value_string.h"

#include <algorithm>
#include <limits>

namespace qelm::detail {

// For example, a range of -50 to 12 with skew 1.3 and default 0 gives (50/62)^1.3, about 0.756. A
// default of 120 in a range of 0 to 100 is clamped to 100 and gives 1.
float normalise_default(juce::NormalisableRange<float> const& range, float value) noexcept
{
    // The range's own mapping, so that a conversion function the range carries is honoured. It asserts
    // on values outside the range, and three families declare such defaults on purpose: those take the
    // mapping of the nearer end, which is where the clamped mapping of a plain range lands.
    return range.convertTo0to1(std::clamp(value, range.start, range.end));
}

// The base class is constructed first, so get() already returns the default when normalised is
// computed. Inside the initialisers, range means the constructor's argument, so normalised_default
// does not depend on the member of that name being set yet.
juce_float_parameter::juce_float_parameter(juce::ParameterID const& id, juce::String const& name,
                                           juce::NormalisableRange<float> const& range, float default_value,
                                           juce::AudioParameterFloatAttributes const& attributes)
    : juce::AudioParameterFloat(id, name, range, default_value, attributes),
      normalised_default(normalise_default(range, default_value)),
      range(range),
      normalised(convertTo0to1(get()))
{
}

// Reads optional blanks, one optional sign and then digits, and stops at the first other
// character: " -12dB" gives -12 and "3.9" gives 3. Text with no digits there, such as an empty
// string or "--5", gives 0.
int saturating_int_from_text(juce::String const& text) noexcept
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    // Read before the sign is skipped, as p moves past it next.
    bool const negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // One more than the largest int, so that the magnitude of the smallest int, 2147483648, can be
    // held too.
    constexpr std::int64_t limit = static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1;
    std::int64_t magnitude = 0;
    // Capping at every digit keeps the product far inside 64 bits however long the text is. Once
    // at the limit, further digits leave it there.
    for (; p.isDigit(); ++p)
        magnitude = std::min(magnitude * 10 + (*p - '0'), limit);
    std::int64_t const value = negative ? -magnitude : magnitude;
    // Only the positive side still needs trimming: +2147483648 becomes 2147483647, while
    // -2147483648 fits.
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Replaces only the reading of text; how values are shown stays JUCE's default.
juce::AudioParameterIntAttributes int_parameter_attributes()
{
    return juce::AudioParameterIntAttributes{}.withValueFromStringFunction(&saturating_int_from_text);
}

// An exact, case-sensitive name wins over a number. With the crossover slopes, "12dB/Oct" gives
// index 2, but "12" matches no name and gives index 12. The first match is taken, so "future
// choice" gives the first reserved place. The result is not limited to the list's length.
int choice_parameter_base::index_from_text(juce::StringArray const& choices, juce::String const& text)
{
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i] == text)
            return i;
    // Text that does not start with a number reads as 0. The tests below are written negated so
    // that NaN, which fails every comparison, is caught by the first and gives the smallest int.
    auto const number = static_cast<float>(text.getDoubleValue());
    // Truncated toward zero; a number beyond int (or NaN) cannot name a choice and is held at the ends.
    if (!(number > static_cast<float>(std::numeric_limits<int>::min())))
        return std::numeric_limits<int>::min();
    // As a float the largest int rounds up to 2147483648, so what passes this test is at most
    // 2147483520 and the cast is defined.
    if (!(number < static_cast<float>(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return static_cast<int>(number);
}

// Returns attributes, not a parameter; make_choice_parameter takes them afterwards.
juce::AudioParameterChoiceAttributes choice_parameter_base::make_parameter(juce::StringArray const& choices)
{
    auto const base = juce::AudioParameterChoiceAttributes{}
                          .withLabel({})
                          .withCategory(juce::AudioProcessorParameter::genericParameter)
                          .withAutomatable(true)
                          .withMeta(false)
                          .withInverted(false);
    // Captures the texts by value because the function lives on in the parameter, long after the
    // caller's array is gone.
    return make_choice_attributes(base, [choices](juce::String const& text) { return index_from_text(choices, text); });
}

} // namespace qelm::detail

namespace qelm {

// The ID and name are copied into juce::String, so the pointers need to stay valid only during the
// call.
std::unique_ptr<detail::juce_float_parameter> make_float_parameter(char const* id, char const* name,
                                                                   juce::NormalisableRange<float> const& range,
                                                                   float default_value)
{
    return std::make_unique<detail::juce_float_parameter>(juce::ParameterID{juce::String{id}, 0}, juce::String{name},
                                                          range, default_value);
}

std::unique_ptr<detail::juce_float_parameter> make_frequency_parameter(char const* id, char const* name,
                                                                       juce::NormalisableRange<float> const& range,
                                                                       float default_value)
{
    // Only the text goes through hertz. The range, default and stored value stay note numbers, so
    // a value of 81 stands for 880 Hz.
    auto const attributes = juce::AudioParameterFloatAttributes{}
                                .withStringFromValueFunction(value_string::frequency::string_from_value::get())
                                .withValueFromStringFunction(value_string::frequency::value_from_string::get());
    return std::make_unique<detail::juce_float_parameter>(juce::ParameterID{juce::String{id}, 0}, juce::String{name},
                                                          range, default_value, attributes);
}

// Returns a changed copy; the other settings in the attributes passed in are kept.
juce::AudioParameterChoiceAttributes make_choice_attributes(juce::AudioParameterChoiceAttributes const& attributes,
                                                            std::function<int(juce::String const&)> value_from_text)
{
    return attributes.withValueFromStringFunction(std::move(value_from_text));
}

// The default is an index into choices, counting from 0, reserved places included.
std::unique_ptr<juce::AudioParameterChoice> make_choice_parameter(char const* id, char const* name,
                                                                  juce::StringArray const& choices, int default_index,
                                                                  juce::AudioParameterChoiceAttributes const& attributes)
{
    return std::make_unique<detail::juce_choice_parameter>(juce::ParameterID{juce::String{id}, 0}, juce::String{name},
                                                           choices, default_index, attributes);
}

// Both min and max are values the parameter can take.
std::unique_ptr<juce::AudioParameterInt> make_int_parameter(char const* id, char const* name, int min, int max,
                                                            int default_value,
                                                            juce::AudioParameterIntAttributes const& attributes)
{
    return std::make_unique<detail::juce_int_parameter>(juce::ParameterID{juce::String{id}, 0}, juce::String{name},
                                                        min, max, default_value, attributes);
}

} // namespace qelm
