// Keyboard entry on a knob: a right click opens a text field over it, prefilled with the value's text.

#include "gui/support/gui_test_kit.h"
#include "gui/widget_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace qelm::gui_test;
using qelm::detail::entry_prefill;

// The framework carries values through float ranges with a float interval.
constexpr double float_rounding = 1e-5;

TEST(entry_prefill, keeps_the_number_of_a_text_with_a_decimal_point_and_turns_kilohertz_into_hertz)
{
    struct case_t {
        char const* value_text;
        char const* prefill;
    };
    case_t const cases[] = {
        {"1.50 kHz", "1500"},
        {"440 Hz", "440 Hz"},   // no decimal point: the whole text
        {"-12.5 dB", "-12.5"},
        {"-inf dB", "-inf dB"},
        {"0.25", "0.25"},
        {"3-4", "3-4"},         // a '-' after the first character ends the scan before any point
        {"1.5000kHz (f#6)", "1500"},
        {"12.544kHz (g-9)", "12544"},
        {"440.00Hz (a-4)", "440.00"},
        {"-6.50dB", "-6.50"},
        {"0.123456789kHz", "123.457"}, // six significant digits, as a stream writes a double
    };
    for (auto const& c : cases)
        EXPECT_EQ(entry_prefill(c.value_text), c.prefill) << c.value_text;
}

// Knobs on a top-level component that is not on screen: opening lays out the field without a display.
struct entry_geometry : testing::Test {
    small_state processor;
    qelm::parameter_follower follower{processor.state, processor.changes};
    juce::Component top;
    juce::Component editor; // the knobs' parent, inside the top-level component
    qelm::slider_ext knob;

    entry_geometry()
    {
        top.setSize(400, 300);
        top.addAndMakeVisible(editor);
        knob.init("eq4x_band1_freq_01", "Freq", "", editor, follower, 135.07623);
    }

    juce::Rectangle<int> open()
    {
        if (knob.slider.entry_window)
            knob.slider.entry_editor->onEscapeKey();
        knob.slider.open_entry();
        EXPECT_TRUE(knob.slider.entry_window.has_value());
        EXPECT_EQ(knob.slider.entry_window->getParentComponent(), &top);
        return knob.slider.entry_window->getBounds();
    }
};

TEST_F(entry_geometry, the_field_is_centred_on_its_knob_and_fits_its_text)
{
    editor.setBounds(top.getLocalBounds());
    knob.slider.setBounds(150, 100, 60, 60);
    auto const field = open();
    EXPECT_EQ(knob.slider.entry_editor->getText(), "440.00");
    EXPECT_EQ(knob.slider.entry_editor->getBounds(), field.withZeroOrigin().reduced(1)) << "inside the window's border";
    EXPECT_GE(field.getWidth(), 60);
    EXPECT_LE(std::abs(field.getCentreX() - knob.slider.getBounds().getCentreX()), 1);
    EXPECT_LE(std::abs(field.getCentreY() - knob.slider.getBounds().getCentreY()), 1);
    EXPECT_LT(field.getHeight(), 60) << "one line of text";
}

TEST_F(entry_geometry, the_field_stays_inside_the_top_level_component_at_the_left_and_right_edges)
{
    editor.setBounds(top.getLocalBounds());
    // Narrow knobs, so that the field is wider than the knob.
    knob.slider.setBounds(0, 100, 10, 40);
    auto const at_left = open();
    EXPECT_EQ(at_left.getX(), 0);
    EXPECT_GT(at_left.getWidth(), 10);

    knob.slider.setBounds(390, 100, 10, 40);
    auto const at_right = open();
    EXPECT_EQ(at_right.getRight(), 400);
    EXPECT_EQ(at_right.getWidth(), at_left.getWidth());
}

// The field lives in the top-level component; a knob in a moved or scaled editor must still get it on
// top of itself.
TEST_F(entry_geometry, the_field_sits_on_its_knob_in_a_moved_or_scaled_editor)
{
    struct case_t {
        char const* what;
        juce::AffineTransform transform;
    };
    case_t const cases[] = {
        {"moved", juce::AffineTransform::translation(30.0f, 20.0f)},
        {"scaled", juce::AffineTransform::scale(1.5f).translated(10.0f, 5.0f)},
        {"scaled down", juce::AffineTransform::scale(0.75f)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        editor.setBounds(0, 0, 400, 300);
        editor.setTransform(c.transform);
        knob.slider.setBounds(100, 80, 60, 60);
        auto const field = open();
        auto const knob_in_top = top.getLocalArea(&editor, knob.slider.getBounds());
        EXPECT_LE(std::abs(field.getCentreX() - knob_in_top.getCentreX()), 1);
        EXPECT_LE(std::abs(field.getCentreY() - knob_in_top.getCentreY()), 1);
        EXPECT_GE(field.getWidth(), knob_in_top.getWidth());
    }
}

// Knobs in a window on the display, where focus and pointer input are real.
struct entry_on_screen : testing::Test {
    small_state processor;
    qelm::parameter_follower follower{processor.state, processor.changes};
    test_window window;
    qelm::slider_ext gain;
    qelm::slider_ext frequency;
    juce::TextButton elsewhere{"elsewhere"};
    std::vector<qelm::mouse_event::type> knob_events;

    entry_on_screen()
    {
        gain.init("volume_01", "Gain", "dB", window, follower, 12.0);
        frequency.init("eq4x_band1_freq_01", "Freq", "", window, follower, 135.07623);
        gain.slider.setBounds(100, 100, 60, 60);
        frequency.slider.setBounds(300, 100, 60, 60);
        elsewhere.setBounds(100, 250, 100, 30);
        elsewhere.setWantsKeyboardFocus(true);
        window.addAndMakeVisible(elsewhere);
        gain.slider.mouse_callback = [this](qelm::widget_variant, qelm::mouse_event::type type, juce::MouseEvent const&,
                                            qelm::mouse_event_extra) { knob_events.push_back(type); };
        window.show_on_screen();
    }

    bool field_open(qelm::slider_ext& knob)
    {
        return knob.slider.entry_window && knob.slider.entry_window->isVisible()
               && knob.slider.entry_window->isCurrentlyModal();
    }

    void close_with(qelm::slider_ext& knob, int key)
    {
        knob.slider.entry_editor->keyPressed(juce::KeyPress(key));
    }
};

TEST_F(entry_on_screen, a_right_click_opens_the_field_and_return_sets_the_typed_value_after_a_pump)
{
    host_set(processor.parameter("volume_01"), -6.5f);
    // A field per knob would make every editor's opening and closing a round trip to the display
    // server per knob: it is made when first asked for.
    EXPECT_FALSE(gain.slider.entry_editor.has_value());
    x_pointer pointer;
    pointer.click(gain.slider, {30, 30}, x_pointer::right);
    ASSERT_TRUE(pump_until([&] { return field_open(gain); }));
    EXPECT_EQ(gain.slider.entry_editor->getText(), "-6.50");
    EXPECT_TRUE(gain.slider.entry_editor->hasKeyboardFocus(false));
    EXPECT_NEAR(gain.slider.getValue(), -6.5, float_rounding) << "the click itself moves nothing";
    EXPECT_TRUE(std::ranges::count(knob_events, qelm::mouse_event::down) == 1) << "the click still reaches the callback";

    write_log log(processor.parameter("volume_01"));
    gain.slider.entry_editor->setText("-7.25dB");
    close_with(gain, juce::KeyPress::returnKey);
    EXPECT_TRUE(log.values.empty()) << "the value arrives from the message loop";
    ASSERT_TRUE(pump_until([&] { return !log.values.empty(); }));
    ASSERT_EQ(log.values.size(), 1u);
    EXPECT_NEAR(log.values[0], -7.25, float_rounding);
    EXPECT_FALSE(field_open(gain));
}

// On a loaded machine the press is handled after the button is up again: the click is still a right
// click, as its event says.
TEST_F(entry_on_screen, a_short_right_click_handled_late_opens_the_field)
{
    x_pointer pointer;
    pointer.move_to(gain.slider, {30, 30});
    pointer.held_back(500, [&] {
        pointer.press(x_pointer::right);
        pointer.release(x_pointer::right);
    });
    ASSERT_TRUE(pump_until([&] { return field_open(gain); }));
    EXPECT_TRUE(gain.slider.entry_editor->hasKeyboardFocus(false));
    close_with(gain, juce::KeyPress::escapeKey);
}

TEST_F(entry_on_screen, escape_a_click_outside_and_focus_loss_close_the_field_unchanged)
{
    host_set(processor.parameter("volume_01"), -6.5f);
    write_log log(processor.parameter("volume_01"));
    x_pointer pointer;

    // Escape.
    gain.slider.open_entry();
    gain.slider.entry_editor->setText("3");
    close_with(gain, juce::KeyPress::escapeKey);
    ASSERT_TRUE(pump_until([&] { return !field_open(gain); }));

    // A click outside the field: on another component of the window.
    gain.slider.open_entry();
    gain.slider.entry_editor->setText("4");
    ASSERT_TRUE(field_open(gain));
    pointer.click(elsewhere, {50, 15}, x_pointer::left);
    ASSERT_TRUE(pump_until([&] { return !field_open(gain); }));

    // The keyboard focus moving elsewhere.
    gain.slider.open_entry();
    gain.slider.entry_editor->setText("5");
    ASSERT_TRUE(gain.slider.entry_editor->hasKeyboardFocus(false));
    elsewhere.grabKeyboardFocus();
    ASSERT_TRUE(pump_until([&] { return !field_open(gain); }));

    pump();
    EXPECT_NEAR(gain.slider.getValue(), -6.5, float_rounding);
    EXPECT_TRUE(log.values.empty());
}

TEST_F(entry_on_screen, a_second_right_click_reuses_the_field_with_a_fresh_prefill)
{
    x_pointer pointer;
    pointer.click(gain.slider, {30, 30}, x_pointer::right);
    ASSERT_TRUE(pump_until([&] { return field_open(gain); }));
    auto const* const first_window = &*gain.slider.entry_window;
    int const children = window.getNumChildComponents();
    close_with(gain, juce::KeyPress::escapeKey);
    ASSERT_TRUE(pump_until([&] { return !field_open(gain); }));

    host_set(processor.parameter("volume_01"), 3.25f);
    pointer.click(gain.slider, {30, 30}, x_pointer::right);
    ASSERT_TRUE(pump_until([&] { return field_open(gain); }));
    EXPECT_EQ(&*gain.slider.entry_window, first_window);
    EXPECT_EQ(window.getNumChildComponents(), children);
    EXPECT_EQ(gain.slider.entry_editor->getText(), "3.25");
}

TEST_F(entry_on_screen, a_left_click_or_a_right_click_on_a_disabled_knob_opens_nothing)
{
    x_pointer pointer;
    pointer.click(gain.slider, {30, 30}, x_pointer::left);
    EXPECT_TRUE(pump_until([&] { return std::ranges::count(knob_events, qelm::mouse_event::up) == 1; }))
        << "the click did arrive";
    pump();
    EXPECT_FALSE(gain.slider.entry_window.has_value());
    EXPECT_EQ(std::ranges::count(knob_events, qelm::mouse_event::down), 1) << "the click did arrive";

    gain.slider.setEnabled(false);
    pointer.click(gain.slider, {30, 30}, x_pointer::right);
    pump(50);
    EXPECT_FALSE(gain.slider.entry_window.has_value());

    // The window system gives a disabled knob no click at all; its handler, reached while the right
    // button is really down, must still open nothing. Enabled again, the same call opens the field.
    auto const right_down_on_knob = [&] {
        pointer.move_to(gain.slider, {30, 30});
        pointer.press(x_pointer::right);
        ASSERT_TRUE(juce::ModifierKeys::getCurrentModifiersRealtime().isRightButtonDown());
        gain.slider.mouseDown(mouse_event_at_centre(gain.slider, juce::ModifierKeys::rightButtonModifier));
        pointer.release(x_pointer::right);
        pump(50);
    };
    right_down_on_knob();
    EXPECT_FALSE(gain.slider.entry_window.has_value());
    gain.slider.setEnabled(true);
    right_down_on_knob();
    EXPECT_TRUE(field_open(gain));
    close_with(gain, juce::KeyPress::escapeKey);
}

TEST_F(entry_on_screen, a_note_frequency_opens_in_hertz_and_reads_back)
{
    // The note of 1500 Hz, which the parameter shows as "1.5000kHz (f#6)".
    float const note = static_cast<float>(12.0 * std::log2(1500.0 / 440.0) + 69.0);
    host_set(processor.parameter("eq4x_band1_freq_01"), note);
    ASSERT_EQ(frequency.slider.getTextFromValue(frequency.slider.getValue()), "1.5000kHz (f#6)");

    x_pointer pointer;
    pointer.click(frequency.slider, {30, 30}, x_pointer::right);
    ASSERT_TRUE(pump_until([&] { return field_open(frequency); }));
    EXPECT_EQ(frequency.slider.entry_editor->getText(), "1500");

    frequency.slider.entry_editor->setText("880");
    close_with(frequency, juce::KeyPress::returnKey);
    ASSERT_TRUE(pump_until([&] { return std::abs(processor.plain_value("eq4x_band1_freq_01") - 81.0f) < 1e-3f; }));
}

} // namespace
