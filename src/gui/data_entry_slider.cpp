#include "gui/data_entry_slider.h"

#include <algorithm>
#include <locale>
#include <sstream>

namespace qelm::detail {

juce::String entry_prefill(juce::String const& value_text)
{
    int accepted = 0;
    bool has_point = false;
    for (auto p = value_text.getCharPointer(); !p.isEmpty(); ++p, ++accepted) {
        auto const c = *p;
        if (c == '.')
            has_point = true;
        else if (!(c >= '0' && c <= '9') && !(c == '-' && accepted == 0))
            break;
    }
    if (!has_point)
        return value_text;

    auto const number = value_text.substring(0, accepted);
    if (!value_text.substring(accepted).contains("kHz"))
        return number;

    // Hertz as a stream writes a double by default (six significant digits): 1.5 kHz gives 1500.
    std::ostringstream hertz;
    hertz.imbue(std::locale::classic());
    hertz << number.getDoubleValue() * 1000.0;
    return juce::String(hertz.str());
}

resizable_win_destroyed_clicking::resizable_win_destroyed_clicking() : juce::ResizableWindow(juce::String(), false) {}

void resizable_win_destroyed_clicking::inputAttemptWhenModal()
{
    setVisible(false);
    exitModalState(0);
}

void slider_w_data_entry::set_up_entry_editor()
{
    entry_editor.emplace(juce::String(), 0);
    entry_editor->setScrollbarsShown(false);
    entry_editor->setReadOnly(false);
    entry_editor->onEscapeKey = [this] { close_entry(); };
    entry_editor->onReturnKey = [this] {
        setValue(getValueFromText(entry_editor->getText()), juce::sendNotificationAsync);
        close_entry();
    };
    entry_editor->onFocusLost = [this] { close_entry(); };
    entry_editor->setLookAndFeel(&getLookAndFeel());
}

slider_w_data_entry::~slider_w_data_entry()
{
    if (entry_window)
        entry_window->setLookAndFeel(nullptr);
    if (entry_editor)
        entry_editor->setLookAndFeel(nullptr);
}

void slider_w_data_entry::mouseDown(juce::MouseEvent const& e)
{
    // The event's button, not the live one: on a loaded machine the press is handled after a short
    // click has let the button go. Asking the window system for the live state would also overwrite the
    // button state the framework tracks from its events, so that the events still queued behind this
    // one would see the button up too early.
    if (!e.mods.isRightButtonDown() || !isEnabled()) {
        juce::Slider::mouseDown(e);
        return;
    }
    open_entry();
}

void slider_w_data_entry::open_entry()
{
    auto* top = getTopLevelComponent();
    if (!entry_window) {
        set_up_entry_editor();
        entry_window.emplace();
        entry_window->setLookAndFeel(&getLookAndFeel());
        top->addChildComponent(*entry_window);
    }

    // The window lives in the top-level component, so the knob's bounds are taken there: read in the
    // parent's coordinates they would put the field off its knob in a scaled or nested editor.
    auto const knob = top == this ? getLocalBounds() : top->getLocalArea(getParentComponent(), getBounds());

    auto& field_editor = *entry_editor;
    field_editor.clear();
    field_editor.setText(entry_prefill(getTextFromValue(getValue())), false);

    int const height = field_editor.getTextHeight();
    field_editor.setBounds(knob);
    int const width =
        std::max(knob.getWidth(), field_editor.getTextWidth() + field_editor.getBorder().getLeftAndRight());

    int x = knob.getX() + (knob.getWidth() - width) / 2;
    int const y = knob.getY() + (knob.getHeight() - height) / 2;
    x = std::max(x, 0);
    x = std::min(x, top->getWidth() - width);

    juce::Rectangle<int> const field{x, y, width, height};
    entry_window->setBounds(field);
    field_editor.setBounds(field);
    entry_window->setContentNonOwned(&field_editor, false);
    entry_window->toFront(false);
    entry_window->setVisible(true);
    entry_window->enterModalState(true, nullptr, false);
    field_editor.grabKeyboardFocus();
}

void slider_w_data_entry::close_entry()
{
    if (!entry_window)
        return;
    entry_window->setVisible(false);
    entry_window->exitModalState(0);
}

void slider_w_data_entry::parentHierarchyChanged()
{
    juce::Slider::parentHierarchyChanged();
    if (entry_window)
        getTopLevelComponent()->addChildComponent(*entry_window);
}

void slider_w_data_entry::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    if (entry_editor)
        entry_editor->setLookAndFeel(&getLookAndFeel());
    if (entry_window)
        entry_window->setLookAndFeel(&getLookAndFeel());
}

} // namespace qelm::detail
