#pragma once

// A slider the user can type a value into: a right click on the enabled slider opens a small modal text
// field over it, prefilled with the current value's text. Return sets the value; Escape, a click
// outside the field or losing the keyboard focus close it unchanged. The field lives in a window that
// is a hidden child of the slider's top-level component; both are made on the first right click and
// reused. An editor holds thousands of knobs: the framework's text editor registers a desktop-wide
// mouse listener, and each registration and removal asks the window system for the pointer, a round
// trip to the display server, so a field made with every knob made opening and closing the editor
// take seconds.

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <utility>

namespace qelm::detail {

// The text the field starts with, from the slider's text for its value: a text with a decimal point
// is cut to its leading number (digits, points, a leading '-'), and when the rest names kilohertz
// the number is given in hertz; a text without a decimal point stays whole, unit and all.
juce::String entry_prefill(juce::String const& value_text);

// The field's window: it closes, without setting anything, when the user clicks outside it.
class resizable_win_destroyed_clicking : public juce::ResizableWindow {
public:
    resizable_win_destroyed_clicking();

    void inputAttemptWhenModal() override;
};

class slider_w_data_entry : public juce::Slider {
public:
    template <class... Args>
    explicit slider_w_data_entry(Args&&... args) : juce::Slider(std::forward<Args>(args)...)
    {
    }

    ~slider_w_data_entry() override;

    void mouseDown(juce::MouseEvent const& e) override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;

    // Opens the field over the slider: what a right click on the enabled slider does.
    void open_entry();

    std::optional<resizable_win_destroyed_clicking> entry_window;
    std::optional<juce::TextEditor> entry_editor;

private:
    void set_up_entry_editor();
    void close_entry();
};

} // namespace qelm::detail
