#pragma once

// What describes one parameter family: the single source from which the layout, the processor's
// parameter table and the binding are generated. A family is a tag type whose static member
// `description` holds one of these, built with the helpers below.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qelm::parameters {

enum class parameter_kind : std::uint8_t { floating, frequency, choice, integer };

enum class family_extent : std::uint8_t { per_channel, global };

inline constexpr int channel_count = 8;

// A choice list: its named entries, then "future choice" entries up to `size`.
struct choice_list {
    std::span<std::string_view const> named;
    int size;

    static constexpr std::string_view future_choice = "future choice";

    constexpr std::string_view operator[](int index) const
    {
        return index < static_cast<int>(named.size()) ? named[static_cast<std::size_t>(index)] : future_choice;
    }
};

struct float_range {
    float start;
    float end;
    float interval;
    float skew;
    bool symmetric_skew;
};

struct family_description {
    parameter_kind kind;
    family_extent extent;
    float_range range;         // floating and frequency kinds
    float default_value;       // floating and frequency kinds; may lie outside the range
    int int_min;               // integer kind
    int int_max;
    int int_default;
    choice_list const* choices; // choice kind
    int choice_default;

    // What the editor shows. A knob's caption and the unit suffix appended to its value text as it
    // is (no blank of its own); a choice box's name; empty for a button group.
    char const* label;
    char const* suffix;
    // A bit-mask family of the mixer shows as a row of buttons, one per text, button k being bit k.
    std::span<char const* const> button_texts;
    // A choice box lists its named choices sorted by text instead of in parameter order.
    bool sorted_choices;

    constexpr family_description shown_as(char const* label_text, char const* suffix_text = "") const
    {
        auto shown = *this;
        shown.label = label_text;
        shown.suffix = suffix_text;
        return shown;
    }

    constexpr family_description shown_as_buttons(std::span<char const* const> texts) const
    {
        auto shown = *this;
        shown.button_texts = texts;
        return shown;
    }

    constexpr family_description sorted() const
    {
        auto shown = *this;
        shown.sorted_choices = true;
        return shown;
    }

    constexpr int parameter_count() const { return extent == family_extent::per_channel ? channel_count : 1; }
    constexpr bool has_int_values() const { return kind == parameter_kind::choice || kind == parameter_kind::integer; }
};

inline constexpr family_extent per_channel = family_extent::per_channel;
inline constexpr family_extent global = family_extent::global;

constexpr family_description float_family(family_extent extent, float start, float end, float interval,
                                          float skew, float default_value, bool symmetric_skew = false)
{
    return {parameter_kind::floating, extent, {start, end, interval, skew, symmetric_skew}, default_value, 0, 0, 0,
            nullptr, 0, "", "", {}, false};
}

// A frequency stored as a note number (69 = 440 Hz, 12 per octave); shown and typed as hertz.
constexpr family_description frequency_family(family_extent extent, float start, float end, float interval,
                                              float skew, float default_value, bool symmetric_skew = false)
{
    return {parameter_kind::frequency, extent, {start, end, interval, skew, symmetric_skew}, default_value, 0, 0, 0,
            nullptr, 0, "", "", {}, false};
}

constexpr family_description choice_family(family_extent extent, choice_list const& choices, int default_index)
{
    return {parameter_kind::choice, extent, {0, 1, 0, 1, false}, 0, 0, 0, 0, &choices, default_index, "", "", {}, false};
}

constexpr family_description int_family(family_extent extent, int min, int max, int default_value)
{
    return {parameter_kind::integer, extent, {0, 1, 0, 1, false}, 0, min, max, default_value, nullptr, 0, "", "", {}, false};
}

} // namespace qelm::parameters
