/*
 * Converts between note numbers and frequency text, each direction undoing the other's formula.
 * The text carries a limited number of decimals, so a value sent through it comes back close, not
 * identical. Both conversions are stateless and can be called in any order.
 */
#include "parameters/value_string.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace qelm::value_string::frequency {

namespace {
constexpr char note_names[] = "c-c#d-d#e-f-f#g-g#a-a#b-";
// The frequency of note -78.35: anything lower is shown as 0 Hz.
constexpr double lowest_shown_hz = 0.08852302553812429;
} // namespace

// The length limit is ignored, so a caller with little room has to shorten the text itself.
juce::String string_from_value::convert(float note, int /*maximum_length*/)
{
    // 5.75 is 69 / 12, so note 69 gives 440 Hz and note 81 gives 880 Hz.
    double f = 440.0 * std::exp2(static_cast<double>(note) * (1.0 / 12.0) - 5.75);
    if (f < lowest_shown_hz)
        f = 0.0;

    juce::String text;
    if (f < 1.0)
        text = juce::String(f, 5);
    else if (f < 10.0)
        text = juce::String(f, 4);
    else if (f < 100.0)
        text = juce::String(f, 3);
    else if (f < 1000.0)
        text = juce::String(f, 2);
    else if (f < 10000.0)
        text = juce::String(f * 0.001, 4) + "k";
    else
        text = juce::String(f * 0.001, 3) + "k";
    text += "Hz (";

    auto const n = static_cast<int>(static_cast<double>(note) + 0.5);
    if (n >= -78) {
        // For note 69 the remainder is 9, so pos is 18, where the table holds "a-"; with the
        // octave below, the text reads 440.00Hz (a-4).
        int const r = n - 12 * (n / 12);
        int const pos = 2 * std::abs(r);
        text += juce::String::charToString(static_cast<juce::juce_wchar>(note_names[pos]));
        text += juce::String::charToString(static_cast<juce::juce_wchar>(note_names[pos + 1]));
        // Notes 12 to 131 give octaves 0 to 9, the range a single digit can show; outside it an x
        // stands in.
        text += (n >= 12 && n <= 131) ? juce::String::charToString(static_cast<juce::juce_wchar>('0' + n / 12 - 1))
                                      : juce::String("x");
    }
    return text + ")";
}

float value_from_string::convert(juce::String const& text)
{
    auto s = text.toLowerCase();
    // Cutting at the first h drops the unit and the note name, so displayed text can be typed
    // back: "1.6000kHz (g-6)" leaves "1.6000k", which becomes 1600.
    if (int const h = s.indexOfChar('h'); h > 0)
        s = s.substring(0, h);

    float multiplier = 1.0f;
    if (s.endsWith("k")) {
        s = s.dropLastCharacters(1);
        multiplier = 1000.0f;
    }

    // Text without a leading number reads as 0 and so takes the branch below.
    auto const x = multiplier * static_cast<float>(s.getDoubleValue());
    // A negative frequency has no note; reading it as 0 Hz keeps a NaN out of the parameter.
    if (!(x > 0.0f))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(12.0 * std::log2(static_cast<double>(x) * (1.0 / 440.0)) + 69.0);
}

} // namespace qelm::value_string::frequency
