/*
 * Builds the parameter state that widget tests bind to, changes it as a host would, and drives
 * windows with pointer and key input. Nearly every action ends by running the message loop,
 * because widgets learn of changes through posted messages and follower timers. Host writes come
 * from a second thread that is joined before the loop runs. Pointer input travels through a
 * separate X connection and comes back to the framework as window-system events, while the two
 * mouse event helpers bypass the X server.
 */
#include "gui/support/gui_test_kit.h"

#include "gui/parameter_follower.h"
#include "parameters/families.h"
#include "parameters/layout.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>

namespace qelm::gui_test {

namespace {

namespace fam = parameters;

// Only these families exist in the default state; asking small_state::parameter for an id of
// another one throws.
juce::AudioProcessorValueTreeState::ParameterLayout small_layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto add = [&](std::size_t family) { add_family_parameters(layout, family); };
    using slots = fam::layout_slots;
    add(slots::family_index<fam::routing>);
    add(slots::family_index<fam::in_selection>);
    add(slots::family_index<fam::mixer_sends>);
    add(slots::family_index<fam::mute_solo>);
    add(slots::family_index<fam::fx_type>);
    add(slots::family_index<fam::channel_modifs>);
    add(slots::family_index<fam::volume>);
    add(slots::family_index<fam::eq4x_band1_gain>);
    add(slots::family_index<fam::eq4x_band1_freq>);
    add(slots::family_index<fam::consoles_type>);
    add(slots::family_index<fam::turbozerb_clock>);
    return layout;
}

// The header keeps the connection as a void pointer, which spares its users the X11 headers; this
// restores the type.
Display* x_display(void* display)
{
    return static_cast<Display*>(display);
}

} // namespace

void pump()
{
    // A click is a message whose handler may post a widget's asynchronous notification (a choice box's
    // step), whose handler writes the parameter, whose listeners may post again: three rounds deliver
    // that chain.
    for (int round = 0; round < 3; ++round)
        EXPECT_TRUE(message_loop::deliver_posted()) << "the messages posted were not delivered within 10 s";
}

void pump(int milliseconds)
{
    message_loop::run_for(milliseconds);
}

void pump_follower_ticks(int ticks)
{
    // A timer of the followers' period started now falls due after the next tick of each of theirs,
    // and the framework calls the timers that fall due together in order: when it has ticked, so have
    // they, once more at least.
    struct counting_timer final : juce::Timer {
        std::atomic<int> ticked{0};
        void timerCallback() override { ticked.fetch_add(1); }
    } counter;
    counter.startTimer(parameter_follower::period_ms);
    EXPECT_TRUE(pump_until([&] { return counter.ticked.load() >= ticks; }, 10000))
        << "the message thread's timers did not tick " << ticks << " times within 10 s";
    counter.stopTimer();
}

bool pump_until(std::function<bool()> const& done, int timeout_ms)
{
    return message_loop::run_until(done, timeout_ms);
}

small_state::small_state() : state(*this, nullptr, "params", small_layout()) {}

small_state::small_state(juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : state(*this, nullptr, "params", std::move(layout))
{
}

small_state::~small_state() = default;

juce::RangedAudioParameter& small_state::parameter(char const* id)
{
    auto* found = state.getParameter(id);
    // Throwing stops a test with a misspelt id here, and lets the callers use the reference
    // without a check.
    if (found == nullptr)
        throw std::invalid_argument(id);
    return *found;
}

float small_state::plain_value(char const* id)
{
    // The parameter stores a normalised value from 0 to 1, so the plain value is converted back
    // through float and may differ slightly from the one set.
    auto& p = parameter(id);
    return p.convertFrom0to1(p.getValue());
}

void host_set(juce::RangedAudioParameter& parameter, float plain_value)
{
    // The parameter's listeners run on this thread, inside the call. Joining before the loop runs
    // means that they have finished, so the test can read a write_log without a race, and that the
    // captured references outlive their use.
    std::thread host([&] { parameter.setValueNotifyingHost(parameter.convertTo0to1(plain_value)); });
    host.join();
    pump_follower_ticks(2);
}

write_log::write_log(juce::RangedAudioParameter& p) : parameter(p)
{
    parameter.addListener(this);
}

write_log::~write_log()
{
    parameter.removeListener(this);
}

void write_log::parameterValueChanged(int, float normalised)
{
    // Runs on whichever thread writes the parameter, and the vector has no lock: read it only when
    // no other thread can be writing.
    values.push_back(parameter.convertFrom0to1(normalised));
}

test_window::test_window(int width, int height)
{
    setSize(width, height);
}

test_window::~test_window() = default;

void test_window::show_on_screen()
{
    setOpaque(true);
    // Qualified because the member function of the same name hides the free one.
    gui_test::show_on_screen(*this);
}

void show_on_screen(juce::Component& component, int style_flags)
{
    component.addToDesktop(style_flags);
    component.setVisible(true);
    component.toFront(true);

    auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        throw std::runtime_error("no X display");
    auto const window = reinterpret_cast<Window>(component.getPeer()->getNativeHandle());
    // Asks the server itself, over a second connection, since the framework's own visible flag
    // does not tell whether the window is mapped. IsViewable also requires every ancestor to be
    // mapped, including a frame that the window manager puts around the window.
    bool const mapped = pump_until([&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    });
    // Closed before the result is examined, so the connection is released on a timeout too.
    XCloseDisplay(display);
    if (!mapped)
        throw std::runtime_error("the window was never mapped");
    // Let the window manager's placement and the first paint arrive.
    pump(100);
}

void test_window::dragOperationStarted(juce::DragAndDropTarget::SourceDetails const& details)
{
    ++drags_started;
    last_drag_description = details.description;
}

x_pointer::x_pointer() : display(XOpenDisplay(nullptr))
{
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (display == nullptr || !XTestQueryExtension(x_display(display), &event_base, &error_base, &major, &minor))
        throw std::runtime_error("no X display with the test extension");
}

x_pointer::~x_pointer()
{
    XCloseDisplay(x_display(display));
}

void x_pointer::move_to(juce::Component& component, juce::Point<int> local)
{
    // The X server counts physical pixels while components use logical ones, so the point goes
    // from component to desktop to physical: at a scale of 2 on a display at the origin, (100, 50)
    // becomes (200, 100).
    auto const logical = component.localPointToGlobal(local);
    auto const physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical(logical);
    XTestFakeMotionEvent(x_display(display), -1, physical.x, physical.y, CurrentTime);
    step_done();
}

void x_pointer::press(int x_button)
{
    XTestFakeButtonEvent(x_display(display), static_cast<unsigned>(x_button), True, CurrentTime);
    step_done();
}

void x_pointer::release(int x_button)
{
    XTestFakeButtonEvent(x_display(display), static_cast<unsigned>(x_button), False, CurrentTime);
    step_done();
}

void x_pointer::key_down(unsigned long keysym)
{
    // The test extension presses keys by keycode, so the symbol is looked up in the server's
    // current keyboard mapping.
    XTestFakeKeyEvent(x_display(display), XKeysymToKeycode(x_display(display), keysym), True, CurrentTime);
    step_done();
}

void x_pointer::key_up(unsigned long keysym)
{
    XTestFakeKeyEvent(x_display(display), XKeysymToKeycode(x_display(display), keysym), False, CurrentTime);
    step_done();
}

void x_pointer::step_done()
{
    // Sends the buffered request and waits until the server has processed it; otherwise it could
    // still sit in this connection's buffer while the loop runs.
    XSync(x_display(display), False);
    if (pumping)
        pump(30);
}

void x_pointer::held_back(int milliseconds, std::function<void()> const& gesture)
{
    // The gesture's steps still reach the server in order, but nothing handles them during the
    // sleep. They wait until the caller next runs the message loop, as this method does not run it
    // afterwards.
    pumping = false;
    gesture();
    juce::Thread::sleep(milliseconds);
    pumping = true;
}

void x_pointer::click(juce::Component& component, juce::Point<int> local, int x_button)
{
    // A button event carries no position and lands wherever the pointer is, so the move must come
    // first.
    move_to(component, local);
    press(x_button);
    release(x_button);
}

juce::MouseEvent mouse_event_at_centre(juce::Component& component, juce::ModifierKeys mods, int clicks)
{
    auto const centre = component.getLocalBounds().getCentre().toFloat();
    auto const now = juce::Time::getCurrentTime();
    // The event's own position and time double as those of the mouse-down, so it describes a press
    // without movement; a click count of 2 marks a double click.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), centre, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now, centre, now, clicks,
                            false);
}

void peer_mouse(juce::Component& component, juce::Point<int> local, juce::ModifierKeys mods)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        throw std::runtime_error("the component is not on screen");
    // The peer expects coordinates of its top-level component, so a point in a nested widget is
    // converted first.
    auto const position = peer->getComponent().getLocalPoint(&component, local).toFloat();
    // Code that asks for the current modifiers, rather than the event's, must see the same buttons
    // and keys. The value stays set after the call, so a gesture should end with an event that
    // holds no button.
    juce::ModifierKeys::currentModifiers = mods;
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, mods,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           juce::Time::currentTimeMillis());
}

} // namespace qelm::gui_test
