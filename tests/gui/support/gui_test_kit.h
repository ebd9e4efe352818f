#pragma once

// The harness of the editor's widget tests. The test executable runs on a private X display with a
// window manager (private_display.h) and may pump the framework's message loop, so a test can:
//  - build widgets on a small parameter state holding real parameter families, made as the plug-in
//    makes them (small_state);
//  - deliver asynchronous notifications and window-system events (pump, pump_until);
//  - change a parameter as host automation does, from another thread (host_set), and count what is
//    written to a parameter (write_log);
//  - show a top-level window that is also a drag-and-drop container (test_window) and drive it with
//    real pointer input through the X test extension (x_pointer), or with events handed to the
//    window's peer (peer_mouse), which is how a drag gets a dragging mouse source without racing the
//    real pointer.

#include "platform/parameter_changes.h"
#include "support/bare_processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace qelm::gui_test {

// The framework's assertions logged so far in this process, from any thread. The tests' copy of the
// framework logs them (instead of ignoring them, as an optimised build does) to a counting logger that
// the test executable installs, which also names every test during which one was logged.
int framework_assertions();

// Runs the message loop until every message posted so far has been delivered (message_loop.h's
// deliver_posted), and those that they post and those that these post, with a generous limit: a click
// and the asynchronous notification and write it may lead to, an update from another thread.
void pump();

// Runs the message loop for `milliseconds`, delivering what is pending: for what takes a time rather
// than a message, as a window that stays quiet for that long.
void pump(int milliseconds);

// Runs the message loop until the editor's followers have ticked `ticks` times since the call, with a
// generous limit: a change made before shows on the widgets shown after the first.
void pump_follower_ticks(int ticks = 2);

// Runs the message loop until `done` holds or `timeout_ms` has passed; returns done().
bool pump_until(std::function<bool()> const& done, int timeout_ms = 3000);

// A processor whose parameter state holds these families, every channel of each, made by the plug-in's
// own layout code: routing (3 named choices, 7 reserved), in_selection, mixer_sends, mute_solo and
// channel_modifs (bit masks), fx_type (the effect menu, 18 reserved), volume (skewed float),
// eq4x_band1_gain (symmetrically skewed float), eq4x_band1_freq (note number shown as a frequency),
// consoles_type (4 named choices padded to 20) and turbozerb_clock (9 choices, none reserved).
class small_state : public bare_processor {
public:
    small_state();
    // The same host around another layout, such as the plug-in's whole one.
    explicit small_state(juce::AudioProcessorValueTreeState::ParameterLayout layout);
    ~small_state() override;

    juce::RangedAudioParameter& parameter(char const* id);
    float plain_value(char const* id);
    int index_value(char const* id) { return static_cast<int>(plain_value(id)); }

    juce::AudioProcessorValueTreeState state;
    // As the plug-in's processor has them, for the followers of the widgets bound to `state`.
    qelm::parameter_changes changes{*this};
};

// Sets a parameter to a plain value as host automation does: from a thread of its own, after which
// the message loop runs until the followers have ticked twice and so delivered the change to their
// widgets.
void host_set(juce::RangedAudioParameter& parameter, float plain_value);

// The plain values written to one parameter, by anyone, from its construction on.
class write_log : private juce::AudioProcessorParameter::Listener {
public:
    explicit write_log(juce::RangedAudioParameter& parameter);
    ~write_log() override;

    std::vector<float> values;

private:
    void parameterValueChanged(int, float normalised) override;
    void parameterGestureChanged(int, bool) override {}

    juce::RangedAudioParameter& parameter;
};

// Makes `component` a window on the display, with the framework's peer `style_flags`, and waits until
// the window manager has mapped it. A temporary window keeps its own size and place.
void show_on_screen(juce::Component& component, int style_flags = 0);

// A top-level component that is also a drag-and-drop container and counts the drags started in it.
class test_window : public juce::Component, public juce::DragAndDropContainer {
public:
    explicit test_window(int width = 640, int height = 400);
    ~test_window() override;

    // Makes it a window on the display and waits until the window manager has mapped it.
    void show_on_screen();

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::darkgrey); }

    int drags_started = 0;
    juce::var last_drag_description;

protected:
    void dragOperationStarted(juce::DragAndDropTarget::SourceDetails const& details) override;
};

// Real pointer input through the X test extension, on a display connection of its own. The window
// system delivers it to the framework like a user's; each step runs the message loop briefly.
class x_pointer {
public:
    x_pointer();
    ~x_pointer();

    x_pointer(x_pointer const&) = delete;
    x_pointer& operator=(x_pointer const&) = delete;

    // Moves the pointer onto `local`, a point of `component`, which must be on screen.
    void move_to(juce::Component& component, juce::Point<int> local);
    void press(int x_button);
    void release(int x_button);
    void click(juce::Component& component, juce::Point<int> local, int x_button);
    // Holds or lets go of a key, named by its X key symbol (XK_Control_L is 0xffe3).
    void key_down(unsigned long keysym);
    void key_up(unsigned long keysym);

    // Runs `gesture`, whose steps then leave the message loop alone, and keeps the message thread busy
    // for `milliseconds` after it, as a loaded machine does: every event of the gesture is handled at
    // least that long after it happened, when the pointer and the buttons are long in their final state.
    void held_back(int milliseconds, std::function<void()> const& gesture);

    static constexpr int left = 1;
    static constexpr int right = 3;
    static constexpr unsigned long control_key = 0xffe3;
    static constexpr unsigned long alt_key = 0xffe9;

private:
    void step_done();

    void* display;
    bool pumping = true;
};

// A mouse event at the centre of `component`, for calling its handlers directly.
juce::MouseEvent mouse_event_at_centre(juce::Component& component, juce::ModifierKeys mods, int clicks = 1);

// Hands one mouse event at `local` of `component` to its window's peer, with `mods` as the current
// modifiers (the buttons held), as the window system would.
void peer_mouse(juce::Component& component, juce::Point<int> local, juce::ModifierKeys mods);

} // namespace qelm::gui_test
