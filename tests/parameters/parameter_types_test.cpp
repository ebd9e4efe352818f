/*
 * Pins down how the parameter factories convert between plain values, normalised values and text.
 * The text tests call the converters directly, where results may lie outside a parameter's range,
 * and then go through real parameters, which hold them to it. Frequency parameters store note
 * numbers and show hertz, so their text passes through a logarithm and may give minus infinity.
 * The closing test looks at where parameters are placed in memory and whether that memory is used
 * again.
 */
#include "parameters/parameter_types.h"
#include "parameters/value_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace {

using qelm::detail::choice_parameter_base;
using qelm::detail::juce_float_parameter;
namespace frequency = qelm::value_string::frequency;

// What the frequency reader returns for text without a positive frequency, in line with the
// logarithm of zero.
constexpr float minus_infinity = -std::numeric_limits<float>::infinity();

// The framework hides the text reading of its concrete parameter classes; hosts reach it through the base.
float value_for_text(juce::AudioProcessorParameter const& parameter, juce::String const& text)
{
    return parameter.getValueForText(text);
}

// --- float parameters ------------------------------------------------------------------------------

juce::NormalisableRange<float> range_with_functions(float (*to_0_to_1)(float, float, float))
{
    // Squares the proportion, so the matching inverse is a square root. The caller supplies the
    // other direction and may pass one that does not match, to see how its result is treated. The
    // null last argument leaves snapping to the range's default.
    auto const from_0_to_1 = [](float s, float e, float p) { return s + (e - s) * p * p; };
    return {0.0f, 100.0f, from_0_to_1, to_0_to_1, nullptr};
}

TEST(float_parameter, reports_the_default_normalised_from_the_unsnapped_value)
{
    struct case_t {
        char const* what;
        juce::NormalisableRange<float> range;
        float default_value;
        float expected;
    };
    auto const square_root = [](float s, float e, float v) { return std::sqrt((v - s) / (e - s)); };
    auto const overshoot = [](float, float, float) { return 3.0f; };
    // With interval 0.3, snapping would move 0.5 to 0.6, so an expected 0.5 shows that it is left
    // out. Skew 0.5 gives (25 / 100)^0.5 = 0.5. Symmetric skew bends the distance from the centre:
    // 0.5 in -1..1 lies at 0.75, half way from centre to end, and 0.5^2 = 0.25 of that half gives
    // 0.5 + 0.125 = 0.625. Defaults outside the range are held to 0 or 1.
    case_t const cases[] = {
        {"interval 0.3 does not snap", {0.0f, 1.0f, 0.3f}, 0.5f, 0.5f},
        {"skew 0.5", {0.0f, 100.0f, 0.0f, 0.5f}, 25.0f, 0.5f},
        {"symmetric skew 2, upper half", {-1.0f, 1.0f, 0.0f, 2.0f, true}, 0.5f, 0.625f},
        {"symmetric skew 2, lower half", {-1.0f, 1.0f, 0.0f, 2.0f, true}, -0.5f, 0.375f},
        {"symmetric skew 2, centre", {-1.0f, 1.0f, 0.0f, 2.0f, true}, 0.0f, 0.5f},
        {"below the start", {0.0f, 1.0f}, -3.0f, 0.0f},
        {"above the end", {0.0f, 1.0f}, 7.0f, 1.0f},
        {"above the end, skewed", {0.0f, 100.0f, 0.0f, 0.5f}, 200.0f, 1.0f},
        {"below the start, symmetric", {-1.0f, 1.0f, 0.0f, 2.0f, true}, -4.0f, 0.0f},
        {"the range's own conversion", range_with_functions(square_root), 25.0f, 0.5f},
        {"the range's own conversion, held to 1", range_with_functions(overshoot), 25.0f, 1.0f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(qelm::make_float_parameter("p", "p", c.range, c.default_value)->getDefaultValue(), c.expected);
        // The frequency factory has to normalise the same way, since the note number is its plain
        // value and hertz appear in the text alone.
        EXPECT_FLOAT_EQ(qelm::make_frequency_parameter("p", "p", c.range, c.default_value)->getDefaultValue(),
                        c.expected);
    }
}

TEST(float_parameter, stores_monophonic_modulation_without_touching_the_value_and_refuses_polyphonic)
{
    std::unique_ptr<juce_float_parameter> const parameters[] = {
        qelm::make_float_parameter("plain", "plain", {0.0f, 10.0f}, 4.0f),
        qelm::make_frequency_parameter("note", "note", {0.0f, 135.0f}, 69.0f),
    };
    for (auto const& p : parameters) {
        SCOPED_TRACE(p->getParameterID());
        // Taken before any modulation, to be compared at the end: modulation is kept beside the
        // value and must not leak into what the host reads or saves.
        auto const value = p->get();
        auto const default_value = p->getDefaultValue();
        clap_juce_extensions::clap_juce_parameter_capabilities& capabilities = *p;

        EXPECT_EQ(p->get_modulation_amount(), 0.0f);
        EXPECT_TRUE(capabilities.supportsMonophonicModulation());
        capabilities.applyMonophonicModulation(0.1234567890123);
        // The amount arrives as a double and is kept as a float, so the expected value is narrowed
        // the same way for an exact match.
        EXPECT_EQ(p->get_modulation_amount(), static_cast<float>(0.1234567890123));
        EXPECT_FLOAT_EQ(p->get_modulation_amount(), 0.12345679f);

        EXPECT_FALSE(capabilities.supportsPolyphonicModulation());
        // The refused call must leave the earlier monophonic amount in place, so 0.75 must not
        // show up below.
        capabilities.applyPolyphonicModulation(0, 0, 0, 60, 0.75);
        EXPECT_EQ(p->get_modulation_amount(), static_cast<float>(0.1234567890123));

        EXPECT_EQ(p->get(), value);
        EXPECT_EQ(p->getDefaultValue(), default_value);
    }
}

// --- factories ------------------------------------------------------------------------------------------

TEST(parameter_factories, make_automatable_generic_parameters_named_by_their_id_with_version_hint_0)
{
    juce::StringArray const choices{"a", "b", "c"};
    std::unique_ptr<juce::RangedAudioParameter> const parameters[] = {
        qelm::make_float_parameter("global_volume", "global_volume", {-60.0f, 12.0f}, 0.0f),
        qelm::make_frequency_parameter("eq4x_band1_freq_01", "eq4x_band1_freq_01", {0.0f, 135.0f}, 60.0f),
        qelm::make_choice_parameter("fx_type_01", "fx_type_01", choices, 1,
                                    choice_parameter_base::make_parameter(choices)),
        qelm::make_int_parameter("mixer_sends", "mixer_sends", 0, 255, 0),
    };
    for (auto const& p : parameters) {
        SCOPED_TRACE(p->getParameterID());
        // The 1024 is a maximum length, chosen well above these ids so that the name is not cut.
        EXPECT_EQ(p->getName(1024), p->getParameterID());
        EXPECT_EQ(p->getVersionHint(), 0);
        EXPECT_TRUE(p->getLabel().isEmpty());
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_FALSE(p->isMetaParameter());
        EXPECT_FALSE(p->isOrientationInverted());
        EXPECT_EQ(p->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
}

TEST(parameter_factories, frequency_parameter_shows_and_reads_hertz_and_keeps_nan_out)
{
    auto const p = qelm::make_frequency_parameter("f", "f", {0.0f, 135.0f}, 69.0f);
    EXPECT_EQ(p->getCurrentValueAsText(), "440.00Hz (a-4)");
    // 880 Hz is one octave above 440 Hz, so the note is 69 + 12 = 81.
    EXPECT_FLOAT_EQ(p->convertFrom0to1(value_for_text(*p, "880")), 81.0f);

    for (char const* text : {"", "-5", "0"}) {
        SCOPED_TRACE(text);
        auto const normalised = value_for_text(*p, text);
        // These texts read as minus infinity, which must be held to 0 before it reaches the
        // parameter. The exact comparison also rejects NaN, since NaN equals nothing.
        EXPECT_EQ(normalised, 0.0f);
        p->setValueNotifyingHost(normalised);
        EXPECT_EQ(p->get(), 0.0f);
    }
}

// --- frequency text ---------------------------------------------------------------------------------------

TEST(frequency_text, note_number_to_text)
{
    struct case_t {
        float note;
        char const* text;
    };
    // The frequency is 440 * 2^((note - 69) / 12), shown with five significant digits and in kHz
    // from 1000 Hz up. The name uses the nearest note, so 108.5 is shown as c#8, and the octave is
    // note / 12 - 1: 60 gives 4. An octave outside 0..9 is written as x, as for notes 0 and 132.
    case_t const cases[] = {
        {69.0f, "440.00Hz (a-4)"},   {60.0f, "261.63Hz (c-4)"},   {33.0f, "55.000Hz (a-1)"},
        {12.0f, "16.352Hz (c-0)"},   {0.0f, "8.1758Hz (c-x)"},    {105.0f, "3.5200kHz (a-7)"},
        {108.5f, "4.3087kHz (c#8)"}, {127.0f, "12.544kHz (g-9)"}, {131.0f, "15.804kHz (b-9)"},
        {132.0f, "16.744kHz (c-x)"}, {-78.0f, "0.09033Hz (f-x)"}, {-79.0f, "0.00000Hz (f#x)"},
        {-80.0f, "0.00000Hz ()"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(frequency::string_from_value::convert(c.note, 1024), c.text);
        // The maximum length is not a truncation request.
        EXPECT_EQ(frequency::string_from_value::get()(c.note, 4), c.text);
    }
}

TEST(frequency_text, text_to_note_number)
{
    struct case_t {
        char const* text;
        float note;
    };
    // The leading number counts, and a following k in either case multiplies it by 1000, with or
    // without a space. In "2 k2" the k is not taken as a multiplier, so the result is the note of
    // 2 Hz. The note name in brackets is ignored: "12.544kHz (g-9)" gives 127.0002 from its
    // rounded frequency, not 127.
    case_t const cases[] = {
        {"440.00Hz (a-4)", 69.0f},
        {"880", 81.0f},
        {"55 hz", 33.0f},
        {"1000", 83.2131f},
        {"2k", 95.2131f},
        {"2 KHZ", 95.2131f},
        {"2 k", 95.2131f},
        {"2 k2", -24.3763f},
        {"1.5000kHz (f#6)", 90.2326f},
        {"12.544kHz (g-9)", 127.0002f},
        {"h440", minus_infinity},
        {"k", minus_infinity},
        {"", minus_infinity},
        {"0", minus_infinity},
        {"-5", minus_infinity},
        {"-2k", minus_infinity},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const note = frequency::value_from_string::get()(c.text);
        // Infinities need the exact comparison, because the difference of two equal ones is NaN
        // and lies within no tolerance.
        if (std::isinf(c.note))
            EXPECT_EQ(note, c.note);
        else
            EXPECT_NEAR(note, c.note, 1e-3f);
    }
}

TEST(frequency_text, written_text_reads_back_to_its_note_number)
{
    // Five significant digits bound the error to under a thousandth of a semitone.
    for (float note = 0.0f; note <= 135.0f; note += 0.37f) {
        // Steps of 0.37 fall mostly between whole notes and cross the change from Hz to kHz near
        // note 83.2.
        SCOPED_TRACE(note);
        auto const text = frequency::string_from_value::convert(note, 1024);
        EXPECT_NEAR(frequency::value_from_string::convert(text), note, 2e-3f);
    }
}

// --- choice text ------------------------------------------------------------------------------------------

juce::StringArray routing_choices()
{
    // Ten entries with "future choice" repeated from index 3 to 9, so that a search for a repeated
    // text has a first match to find.
    juce::StringArray choices{"[x8]", "[x4] x 2", "[x2] x 4"};
    for (int i = 0; i < 7; ++i)
        choices.add("future choice");
    return choices;
}

TEST(choice_text, exact_choice_text_wins_otherwise_a_leading_number_truncated_toward_zero)
{
    juce::StringArray const routing = routing_choices();
    juce::StringArray const sizes{"64", "128", "256", "512"};
    juce::StringArray const with_empty{"a", ""};
    struct case_t {
        juce::StringArray const* choices;
        char const* text;
        int index;
    };
    // Matching is exact in case and spacing: "[X4] X 2" fails to match, has no leading number and
    // falls back to 0. "512" is the text of entry 3, while "512.0" matches nothing and becomes the
    // number 512. Empty text is entry 1 in the list that contains an empty entry, and otherwise 0.
    // The index is not held to the list here, just to the limits of int.
    case_t const cases[] = {
        {&routing, "[x4] x 2", 1},
        {&routing, "future choice", 3},
        {&routing, "[X4] X 2", 0},
        {&routing, " [x4] x 2", 0},
        {&routing, "7", 7},
        {&routing, "", 0},
        {&routing, "2.9", 2},
        {&routing, "-1.5", -1},
        {&routing, " 5", 5},
        {&sizes, "512", 3},
        {&sizes, "3", 3},
        {&sizes, "512.0", 512},
        {&sizes, "", 0},
        {&with_empty, "", 1},
        {&sizes, "1e20", std::numeric_limits<int>::max()},
        {&sizes, "-1e20", std::numeric_limits<int>::min()},
    };
    for (auto const& c : cases) {
        // The list goes into the trace because the same text gives different indices in different
        // lists.
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" in " << c.choices->joinIntoString("|"));
        EXPECT_EQ(choice_parameter_base::index_from_text(*c.choices, c.text), c.index);
    }
}

TEST(choice_text, parameter_holds_the_read_index_to_its_list)
{
    juce::StringArray const sizes{"64", "128", "256", "512"};
    auto const p = qelm::make_choice_parameter("size", "size", sizes, 0, choice_parameter_base::make_parameter(sizes));
    struct case_t {
        char const* text;
        int index;
    };
    // The same reader now works behind a parameter, which holds the result to 0..3: "512.0" reads
    // as 512 and ends at 3, "-1.5" reads as -1 and ends at 0.
    case_t const cases[] = {{"256", 2}, {"512", 3}, {"1", 1}, {"512.0", 3}, {"-1.5", 0}, {"1e20", 3}, {"-1e20", 0}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        p->setValueNotifyingHost(value_for_text(*p, c.text));
        EXPECT_EQ(p->getIndex(), c.index);
    }
    // Relies on the last case above, which leaves index 0 selected.
    EXPECT_EQ(p->getCurrentValueAsText(), "64");
}

} // namespace

namespace {

// --- memory ----------------------------------------------------------------------------------------

TEST(parameter_memory, parameters_are_packed_and_their_memory_serves_the_next_instance)
{
    juce::StringArray const choices{"a", "b", "c"};
    // Builds the four kinds interleaved, 800 parameters in all, in the same order on each call, so
    // that two runs ask for the same sequence of sizes.
    auto make_all = [&] {
        std::vector<std::unique_ptr<juce::RangedAudioParameter>> made;
        for (int i = 0; i < 200; ++i) {
            made.push_back(qelm::make_float_parameter("f", "f", {0.0f, 1.0f}, 0.5f));
            made.push_back(qelm::make_frequency_parameter("q", "q", {0.0f, 127.0f}, 60.0f));
            made.push_back(qelm::make_choice_parameter("c", "c", choices, 1, choice_parameter_base::make_parameter(choices)));
            made.push_back(qelm::make_int_parameter("i", "i", 0, 9, 3));
        }
        return made;
    };
    auto addresses = [](auto const& made) {
        // Sorted, so that two runs compare by the set of places used, whichever parameter landed
        // where. Integers also stay comparable after the objects are gone.
        std::multiset<std::uintptr_t> at;
        for (auto const& p : made)
            at.insert(reinterpret_cast<std::uintptr_t>(p.get()));
        return at;
    };
    auto first = make_all();
    auto const first_at = addresses(first);
    // General allocators commonly promise just 16 byte alignment, so 800 addresses that are all
    // multiples of 64 point to a separate store.
    for (auto a : first_at)
        EXPECT_EQ(a % 64, 0u) << "a parameter on the general heap";
    // The first batch must be destroyed before the second is built; while it lives, its memory
    // cannot be handed out again.
    first.clear();
    auto const again = make_all();
    EXPECT_EQ(addresses(again), first_at);
}

} // namespace
