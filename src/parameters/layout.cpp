/*
 * Turns the table of family descriptions into JUCE parameters. For each family it looks up the
 * description and first slot, converts the range or choice list once, then makes one parameter per
 * channel, or a single one for a global family, and moves them into the layout. The slot number
 * alone determines a parameter's ID, so families must be added in table order for positions and
 * slots to agree.
 */
#include "parameters/layout.h"

#include "parameters/families.h"
#include "parameters/parameter_types.h"

#include <memory>
#include <vector>

namespace qelm {

namespace {

using parameters::family_description;
using parameters::parameter_kind;

// An interval of 0, as the frequency families have, means no snapping, so any value in the range
// is legal.
juce::NormalisableRange<float> range_of(family_description const& family)
{
    auto const& r = family.range;
    return {r.start, r.end, r.interval, r.skew, r.symmetric_skew};
}

// Runs to the list's size, not its number of names, so reserved places become real entries. A list
// with 4 names and size 40 gives 40 texts, 36 of them "future choice".
juce::StringArray choice_texts(parameters::choice_list const& list)
{
    juce::StringArray texts;
    texts.ensureStorageAllocated(list.size);
    for (int i = 0; i < list.size; ++i) {
        auto const text = list[i];
        // The length is passed because a string_view need not end in a null character.
        texts.add(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
    }
    return texts;
}

// Calls make once per slot, from first_slot upward, with that slot's ID.
template <class Parameter, class Make>
void add_family(juce::AudioProcessorValueTreeState::ParameterLayout& layout, std::size_t first_slot, int count,
                Make&& make)
{
    std::vector<std::unique_ptr<Parameter>> made;
    made.reserve(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c)
        made.push_back(make(parameters::slot_id(first_slot + static_cast<std::size_t>(c))));
    // JUCE moves the pointers out of the range, so the layout owns the parameters afterwards.
    layout.add(made.begin(), made.end());
}

} // namespace

// The index f must be below family_count; neither table lookup is checked.
void add_family_parameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, std::size_t f)
{
    auto const& family = parameters::family_descriptions[f];
    std::size_t const first = parameters::first_slots[f];
    int const count = family.parameter_count();

    switch (family.kind) {
    case parameter_kind::floating: {
        auto const range = range_of(family);
        add_family<detail::juce_float_parameter>(layout, first, count, [&](char const* id) {
            return make_float_parameter(id, id, range, family.default_value);
        });
        break;
    }
    case parameter_kind::frequency: {
        auto const range = range_of(family);
        add_family<detail::juce_float_parameter>(layout, first, count, [&](char const* id) {
            return make_frequency_parameter(id, id, range, family.default_value);
        });
        break;
    }
    case parameter_kind::choice: {
        auto const texts = choice_texts(*family.choices);
        // Made once and shared by the family's channels, since all of them have the same texts.
        auto const attributes = detail::choice_parameter_base::make_parameter(texts);
        add_family<juce::AudioParameterChoice>(layout, first, count, [&](char const* id) {
            return make_choice_parameter(id, id, texts, family.choice_default, attributes);
        });
        break;
    }
    case parameter_kind::integer: {
        auto const attributes = detail::int_parameter_attributes();
        add_family<juce::AudioParameterInt>(layout, first, count, [&](char const* id) {
            return make_int_parameter(id, id, family.int_min, family.int_max, family.int_default, attributes);
        });
        break;
    }
    }
}

void make_parameter_layout(juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    for (std::size_t f = 0; f < parameters::family_count; ++f)
        add_family_parameters(layout, f);
}

} // namespace qelm
