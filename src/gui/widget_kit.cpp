#include "gui/widget_kit.h"

#include "gui/value_told_at_once.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <vector>

namespace qelm {

namespace {

juce::String text_of(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

} // namespace

// --- knob -------------------------------------------------------------------------------------------

// Made without a text box: the framework's default makes one, which the editor's knobs, shown and
// hidden alike, never show.
slider_ext::slider_ext()
    : slider(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox),
      param_slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox)
{
    tell_changes_at_once(slider.getValueObject());
    tell_changes_at_once(param_slider.getValueObject());
    tell_changes_at_once(label.getTextValue());
}

slider_ext::~slider_ext()
{
    // The link watches param_slider; it goes before the parts do.
    detach();
}

void slider_ext::init(char const* param_id, char const* name, char const* suffix, juce::Component& parent,
                      parameter_follower& follower, double visible_end)
{
    set_name_and_suffix(name, suffix, parent);
    param_slider.addListener(this);
    attach(param_id, follower, param_slider, slider);
    copy_paramslider_settings(visible_end);
    // The link's first value may have reached the knob under its default range; this shows it
    // under the final one.
    sliderValueChanged(&param_slider);
}

void slider_ext::set_name_and_suffix(char const* name, char const* suffix, juce::Component& parent)
{
    slider.setName(name);
    slider.setTextValueSuffix(suffix);
    slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider.setLookAndFeel(&parent.getLookAndFeel());
    parent.addAndMakeVisible(slider);

    label.setName(name);
    label.setText(name, juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centred);
    label.setLookAndFeel(&parent.getLookAndFeel());
    parent.addAndMakeVisible(label);
}

void slider_ext::copy_paramslider_settings(double visible_end)
{
    slider.addListener(this);
    slider.setRange(param_slider.getMinimum(), visible_end, param_slider.getInterval());
    slider.setDoubleClickReturnValue(true, param_slider.getDoubleClickReturnValue(), juce::ModifierKeys::altModifier);
    slider.setSkewFactor(param_slider.getSkewFactor(), param_slider.isSymmetricSkew());
    // The parameter's own texts; the knob adds its unit suffix to them and strips it from typed text.
    slider.valueFromTextFunction = [this](juce::String const& text) { return param_slider.getValueFromText(text); };
    slider.textFromValueFunction = [this](double value) { return param_slider.getTextFromValue(value); };
}

void slider_ext::sliderValueChanged(juce::Slider* changed)
{
    if (busy)
        return;
    busy = true;
    if (changed == &param_slider) {
        // A value beyond the knob's travel (a reserved choice) shows as the default and stays in the
        // parameter until the knob is turned.
        double value = param_slider.getValue();
        if (value > slider.getMaximum())
            value = slider.getDoubleClickReturnValue();
        slider.setValue(value, juce::sendNotificationSync);
    } else if (changed == &slider) {
        param_slider.setValue(slider.getValue(), juce::sendNotificationSync);
    }
    busy = false;
    if (on_change)
        on_change(*this);
}

// --- choice box ---------------------------------------------------------------------------------------

combobox_ext::combobox_ext()
{
    tell_changes_at_once(box.getSelectedIdAsValue());
    tell_changes_at_once(param_box.getSelectedIdAsValue());
}

combobox_ext::~combobox_ext()
{
    detach();
}

void combobox_ext::init(char const* param_id, char const* name, std::span<std::string_view const> choices,
                        int reserved, bool sort, juce::Component& parent, parameter_follower& follower)
{
    box.setLookAndFeel(&parent.getLookAndFeel());

    struct entry {
        std::string_view text;
        int id;
    };
    std::vector<entry> entries;
    entries.reserve(choices.size());
    for (std::size_t k = 0; k < choices.size(); ++k)
        entries.push_back({choices[k], static_cast<int>(k) + 1});
    // Byte order, as strcmp: "-none-" before every ":" text, capitals before small letters.
    if (sort)
        std::stable_sort(entries.begin(), entries.end(), [](entry const& a, entry const& b) { return a.text < b.text; });

    std::set<std::string_view> headings;
    for (auto const& e : entries) {
        if (!e.text.starts_with(':')) {
            box.addItem(text_of(e.text), e.id);
            continue;
        }
        // ":Delay BBD" is the item "BBD" under "Delay"; the heading ends at the first blank.
        auto const rest = e.text.substr(1);
        auto const blank = rest.find(' ');
        auto const heading = rest.substr(0, blank);
        auto const item = blank == std::string_view::npos ? rest : rest.substr(blank + 1);
        if (headings.insert(heading).second)
            box.addSectionHeading(text_of(heading));
        box.addItem(text_of(item), e.id);
    }

    // The hidden box's text box is made anew by the editor's look too, so that its text posts nothing.
    param_box.setLookAndFeel(&parent.getLookAndFeel());
    int const count = static_cast<int>(choices.size());
    for (int k = 0; k < count; ++k)
        param_box.addItem(text_of(choices[static_cast<std::size_t>(k)]), k + 1);
    for (int r = 0; r < reserved; ++r)
        param_box.addItem("reserved", count + 1 + r);

    box.setScrollWheelEnabled(true);
    box.setJustificationType(juce::Justification::centred);
    parent.addAndMakeVisible(box);

    // The framework maps the parameter onto item indices, so the hidden box must list every choice.
    [[maybe_unused]] auto const* parameter =
        dynamic_cast<juce::AudioParameterChoice const*>(follower.state.getParameter(param_id));
    jassert(parameter == nullptr || parameter->choices.size() == count + reserved);
    attach(param_id, follower, param_box, box);
    param_box.addListener(this);
    box.addListener(this);

    box.setName(name);
    // Nothing listens to the box yet, and the framework's box posts a message for each notification,
    // a synchronous one too.
    show_choice(juce::dontSendNotification);

    prev_button.setLookAndFeel(&parent.getLookAndFeel());
    prev_button.setButtonText("<");
    prev_button.setName(juce::String(name) + " Prev");
    prev_button.onClick = [this] { select_previous(); };
    prev_button.setConnectedEdges(juce::Button::ConnectedOnRight);
    parent.addAndMakeVisible(prev_button);

    next_button.setLookAndFeel(&parent.getLookAndFeel());
    next_button.setButtonText(">");
    next_button.setName(juce::String(name) + " Next");
    next_button.onClick = [this] { select_next(); };
    next_button.setConnectedEdges(juce::Button::ConnectedOnLeft);
    parent.addAndMakeVisible(next_button);

    // Opening the editor must not change the sound: a parameter that holds a reserved choice leaves
    // the box without selection, and nothing selects an item for it.
}

void combobox_ext::comboBoxChanged(juce::ComboBox* changed)
{
    if (busy)
        return;
    busy = true;
    if (changed == &param_box) {
        show_choice(juce::sendNotificationSync);
    } else if (changed == &box) {
        // No selection names no choice; deselecting the hidden box would make the link write
        // choice 0.
        if (int const id = box.getSelectedId(); id != 0)
            param_box.setSelectedId(id, juce::sendNotificationSync);
    }
    busy = false;
    if (on_change)
        on_change(*this);
}

void combobox_ext::show_choice(juce::NotificationType notification)
{
    int id = param_box.getSelectedId();
    // A reserved choice has no item in the visible box: it shows no selection.
    if (id > box.getNumItems())
        id = 0;
    box.setSelectedId(id, notification);
}

void combobox_ext::select_previous()
{
    select_first_enabled(box.getNumItems() - 1, -1);
}

void combobox_ext::select_next()
{
    select_first_enabled(0, 1);
}

// Walks the items from the one after the selection in the direction `step`, wrapping, and visits each
// other item once; with nothing selected the walk starts at `start` and visits all of them.
void combobox_ext::select_first_enabled(int start, int step)
{
    int const n = box.getNumItems();
    int const selected = box.getSelectedItemIndex();
    int const first = selected < 0 ? start : selected + step;
    int const visits = selected < 0 ? n : n - 1;
    for (int v = 0; v < visits; ++v) {
        int const index = ((first + step * v) % n + n) % n;
        if (box.isItemEnabled(box.getItemId(index))) {
            box.setSelectedItemIndex(index, juce::sendNotificationAsync);
            return;
        }
    }
}

// --- separator ----------------------------------------------------------------------------------------

void vertical_line::paint(juce::Graphics& g)
{
    g.setColour(findColour(juce::ComboBox::outlineColourId));
    auto const x = left_edge ? 0.0f : static_cast<float>(getWidth());
    g.drawLine(x, 4.0f, x, static_cast<float>(getHeight()) - 4.0f, 2.0f);
}

} // namespace qelm
