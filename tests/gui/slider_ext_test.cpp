// The knob: a visible rotary slider bound through a hidden slider to its parameter.

#include "gui/support/gui_test_kit.h"
#include "gui/widget_kit.h"

#include <gtest/gtest.h>

namespace {

using namespace qelm::gui_test;

// The framework carries values through float ranges with a float interval, which moves a value such as
// 0 on a range from -50 by about a millionth.
constexpr double float_rounding = 1e-5;

// googletest builds a new fixture for each test, so no parameter value carries over between tests.
// The member order matters: the follower refers to the processor's state and changes, and the
// knob, declared last, is destroyed before the parent and the follower it was bound with.
struct knob_fixture : testing::Test {
    small_state processor;
    qelm::parameter_follower follower{processor.state, processor.changes};
    juce::Component parent;
    qelm::slider_ext knob;

    void bind(char const* id, char const* suffix, double visible_end)
    {
        knob.init(id, "Name", suffix, parent, follower, visible_end);
    }
};

// Counts the changes that reach a slider's listeners.
struct change_counter : juce::Slider::Listener {
    // Registered for its whole lifetime, so the counter must be destroyed before the slider; a
    // local counter on the fixture's knob is.
    explicit change_counter(juce::Slider& s) : slider(s) { slider.addListener(this); }
    ~change_counter() override { slider.removeListener(this); }
    void sliderValueChanged(juce::Slider*) override { ++count; }
    juce::Slider& slider;
    int count = 0;
};

// Binds one knob per row and reads the resulting travel back from the slider. The frequency row's
// ends are note numbers: 440 * 2^((15.48682 - 69) / 12) is about 20 Hz, and 135.07623 gives about
// 20 kHz.
TEST_F(knob_fixture, travels_from_the_parameter_start_to_the_visible_end_with_its_interval_skew_and_default)
{
    struct case_t {
        char const* id;
        double visible_end;
        double start, interval, skew;
        bool symmetric;
        double default_value;
    };
    // The parameters' own ranges; a visible end short of the range end is the binder's choice.
    case_t const cases[] = {
        {"volume_01", 6.0, -50.0, 0.01, 1.3, false, 0.0},
        {"eq4x_band1_gain_01", 20.0, -20.0, 0.25, 0.6, true, 0.0},
        {"eq4x_band1_freq_01", 135.07623, 15.48682, 0.0, 1.0, false, 69.0},
        {"consoles_type_01", 3.0, 0.0, 1.0, 1.0, false, 0.0},
        {"turbozerb_clock_01", 8.0, 0.0, 1.0, 1.0, false, 5.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        qelm::slider_ext k;
        k.init(c.id, "Name", "", parent, follower, c.visible_end);
        // Start, interval and skew pass through a float range, so 0.01 comes back as the nearest
        // float and both sides are narrowed before comparing. The visible end is handed to init as
        // a double and is compared exactly.
        EXPECT_FLOAT_EQ(static_cast<float>(k.slider.getMinimum()), static_cast<float>(c.start));
        EXPECT_EQ(k.slider.getMaximum(), c.visible_end);
        EXPECT_FLOAT_EQ(static_cast<float>(k.slider.getInterval()), static_cast<float>(c.interval));
        EXPECT_FLOAT_EQ(static_cast<float>(k.slider.getSkewFactor()), static_cast<float>(c.skew));
        EXPECT_EQ(k.slider.isSymmetricSkew(), c.symmetric);
        EXPECT_TRUE(k.slider.isDoubleClickReturnEnabled());
        EXPECT_FLOAT_EQ(static_cast<float>(k.slider.getDoubleClickReturnValue()), static_cast<float>(c.default_value));
        // A fresh parameter stands at its default, and so does the knob.
        EXPECT_NEAR(k.slider.getValue(), c.default_value, float_rounding);
    }
}

TEST_F(knob_fixture, names_and_styles_its_visible_parts_and_adds_them_to_the_parent)
{
    knob.init("volume_01", "Gain", "dB", parent, follower, 12.0);
    EXPECT_EQ(knob.slider.getName(), "Gain");
    EXPECT_EQ(knob.slider.getTextValueSuffix(), "dB");
    EXPECT_EQ(knob.slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ(knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ(knob.label.getText(), "Gain");
    EXPECT_EQ(knob.label.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ(knob.slider.getParentComponent(), &parent);
    EXPECT_EQ(knob.label.getParentComponent(), &parent);
    EXPECT_TRUE(knob.slider.isVisible() && knob.label.isVisible());
    EXPECT_EQ(knob.param_slider.getParentComponent(), nullptr) << "the bound part is never shown";
    EXPECT_EQ(knob.param_slider.getTextValueSuffix(), "") << "the suffix is the knob's alone";
}

TEST_F(knob_fixture, double_click_or_alt_click_writes_the_default)
{
    bind("volume_01", "dB", 12.0);
    auto& volume = processor.parameter("volume_01");
    struct case_t {
        char const* what;
        juce::ModifierKeys mods;
        bool double_click;
    };
    case_t const cases[] = {
        {"double click", juce::ModifierKeys::leftButtonModifier, true},
        {"click with Alt", juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Moves the knob off its default, so a click that did nothing would leave -20 behind. The
        // synchronous notification runs the slider's listeners before setValue returns, so the
        // parameter can be read without pumping.
        knob.slider.setValue(-20.0, juce::sendNotificationSync);
        ASSERT_NEAR(processor.plain_value("volume_01"), -20.0, float_rounding);
        // Created after the move to -20, so the log holds only what the click writes.
        write_log log(volume);
        auto const e = mouse_event_at_centre(knob.slider, c.mods, c.double_click ? 2 : 1);
        if (c.double_click)
            knob.slider.mouseDoubleClick(e);
        else
            knob.slider.mouseDown(e);
        knob.slider.mouseUp(e);
        pump();
        EXPECT_NEAR(knob.slider.getValue(), 0.0, float_rounding);
        // Asserted rather than expected, because an empty log has no values[0] for the next line
        // to read.
        ASSERT_EQ(log.values.size(), 1u);
        EXPECT_NEAR(log.values[0], 0.0, float_rounding);
    }
}

TEST_F(knob_fixture, shows_the_parameters_own_text_with_its_suffix_and_parses_typed_text_ending_in_it)
{
    qelm::slider_ext gain;
    gain.init("volume_01", "Gain", "dB", parent, follower, 12.0);
    qelm::slider_ext frequency;
    frequency.init("eq4x_band1_freq_01", "Freq", "", parent, follower, 135.07623);

    // Volume has an interval of 0.01, so its text has two decimals; the note number shows as a frequency.
    EXPECT_EQ(gain.slider.getTextFromValue(-6.5), "-6.50dB");
    // Note 69 is 440 Hz and 12 notes make an octave: 105 is 36 notes higher, three octaves, so 440
    // * 8 = 3520 Hz.
    EXPECT_EQ(frequency.slider.getTextFromValue(69.0), "440.00Hz (a-4)");
    EXPECT_EQ(frequency.slider.getTextFromValue(105.0), "3.5200kHz (a-7)");

    struct case_t {
        qelm::slider_ext* knob;
        char const* typed;
        double value;
    };
    // Typed text may have leading blanks and may lack the suffix. A typed frequency turns back
    // into a note number: 880 is one octave above 440, so 69 + 12 = 81, and 2k gives 69 + 12 *
    // log2(2000 / 440) = 95.2131.
    case_t const cases[] = {
        {&gain, "-6.50dB", -6.5},
        {&gain, "  -3dB", -3.0},
        {&gain, "4.25", 4.25},
        {&frequency, "880", 81.0},
        {&frequency, "2k", 95.2131},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_NEAR(c.knob->slider.getValueFromText(c.typed), c.value, 1e-4);
    }
}

TEST_F(knob_fixture, a_choice_beyond_the_visible_end_shows_the_default_and_turning_writes_inside_the_named_choices)
{
    auto& consoles = processor.parameter("consoles_type_01");
    // Set before the log exists and before the knob is bound, so the log starts empty and choice 5
    // already lies past the visible end, 3, when init runs.
    host_set(consoles, 5.0f);
    write_log log(consoles);
    bind("consoles_type_01", "", 3.0);
    pump();
    EXPECT_EQ(knob.slider.getValue(), 0.0) << "the default, not the end of the travel";
    EXPECT_EQ(processor.index_value("consoles_type_01"), 5);
    EXPECT_TRUE(log.values.empty()) << "binding writes nothing";

    // The same from the host after binding.
    host_set(consoles, 2.0f);
    // The step through 2 comes first to move the knob off its default; 7 alone would leave it at 0
    // whether or not the change had arrived.
    host_set(consoles, 7.0f);
    EXPECT_EQ(knob.slider.getValue(), 0.0);
    EXPECT_EQ(processor.index_value("consoles_type_01"), 7);
    EXPECT_EQ(log.values, (std::vector<float>{2.0f, 7.0f}));

    // The parameter still holds 7 while the knob shows 0, and the first turn replaces it with 1.
    // The last value lies past the end of the travel: 3.7 + 0.5 truncates to 4, and min brings the
    // expected choice to 3.
    for (double turned : {1.0, 3.0, 0.0, 2.0, 3.7}) {
        knob.slider.setValue(turned, juce::sendNotificationSync);
        EXPECT_EQ(processor.index_value("consoles_type_01"), std::min(static_cast<int>(turned + 0.5), 3)) << turned;
    }

    // A list without reserved entries ends the travel at its last choice, which the knob shows.
    qelm::slider_ext clock;
    clock.init("turbozerb_clock_01", "Clock", "", parent, follower, 8.0);
    host_set(processor.parameter("turbozerb_clock_01"), 8.0f);
    EXPECT_EQ(clock.slider.getValue(), 8.0);
}

TEST_F(knob_fixture, a_host_change_reaches_the_knob_once_and_is_not_written_back)
{
    bind("volume_01", "dB", 12.0);
    auto& volume = processor.parameter("volume_01");
    write_log log(volume);
    // The counter hears the slider's own notifications and on_change the widget's; one host write
    // must cause one of each.
    change_counter knob_changes(knob.slider);
    int synchronisations = 0;
    knob.on_change = [&](qelm::slider_ext& widget) {
        EXPECT_EQ(&widget, &knob);
        ++synchronisations;
    };

    host_set(volume, -12.5f);
    pump();
    EXPECT_NEAR(knob.slider.getValue(), -12.5, float_rounding);
    EXPECT_EQ(knob_changes.count, 1);
    EXPECT_EQ(synchronisations, 1);
    ASSERT_EQ(log.values.size(), 1u) << "only the host's own write";

    // Turning the knob writes once, and the echo of that write stops at the busy guard.
    knob.slider.setValue(3.0, juce::sendNotificationSync);
    pump();
    // Entry 0 is still the host's -12.5, so the knob's write is entry 1; a third entry would be
    // the echo written back.
    ASSERT_EQ(log.values.size(), 2u);
    EXPECT_NEAR(log.values[1], 3.0, float_rounding);
    EXPECT_EQ(synchronisations, 2);
}

TEST_F(knob_fixture, an_unknown_id_binds_nothing_and_writes_nothing)
{
    // Volume is the witness that the turn does not land on a real parameter.
    write_log log(processor.parameter("volume_01"));
    bind("no_such_parameter", "dB", 12.0);
    knob.slider.setValue(5.0, juce::sendNotificationSync);
    pump();
    EXPECT_TRUE(log.values.empty());
    EXPECT_EQ(knob.slider.getName(), "Name");
}

} // namespace
