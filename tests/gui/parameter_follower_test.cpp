// The widgets follow their parameters through the editor's follower: a change shows at the follower's
// next tick and not before, made on another thread or on the message thread (never inside the change's
// listener call), and every widget bound to a parameter follows it; a tick leaves hidden widgets alone
// until they are shown; what the user does moves its widget at once and reaches the host as the
// framework's attachments sent it: a choice as one gesture, a knob's and a button row's values without
// one.

#include "gui/parameter_follower.h"
#include "gui/support/editor_host.h"
#include "gui/support/gui_test_kit.h"
#include "gui/toggle_buttons.h"
#include "gui/widget_collection.h"
#include "gui/widget_kit.h"
#include "parameters/choice_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using namespace qelm::gui_test;
namespace choices = qelm::parameters::choices;

constexpr int routing_reserved = choices::routing.size - static_cast<int>(choices::routing.named.size());
char const* const mute_solo_texts[] = {"Mute", "Solo"};

struct follower_fixture : testing::Test {
    small_state processor;
    qelm::parameter_follower follower{processor.state, processor.changes};
    juce::Component parent;
    qelm::slider_ext knob;
    qelm::slider_ext twin; // a second knob on the same parameter
    qelm::combobox_ext box;
    qelm::toggle_buttons<2> buttons;

    follower_fixture()
    {
        knob.init("volume_01", "Gain", "dB", parent, follower, 6.0);
        twin.init("volume_01", "Gain", "dB", parent, follower, 6.0);
        box.init("routing", "Routing", choices::routing.named, routing_reserved, false, parent, follower);
        buttons.init("mute_solo_01", mute_solo_texts, parent, follower);
    }

    void set_plain(char const* id, float plain)
    {
        auto& p = processor.parameter(id);
        p.setValueNotifyingHost(p.convertTo0to1(plain));
    }
};

constexpr double float_rounding = 1e-5;

TEST_F(follower_fixture, a_change_made_elsewhere_or_here_shows_at_the_next_tick)
{
    ASSERT_NEAR(knob.slider.getValue(), 0.0, float_rounding);
    ASSERT_EQ(box.box.getSelectedId(), 1);
    ASSERT_FALSE(buttons.buttons[1].getToggleState());

    // As host automation: from another thread, and no message loop runs.
    std::thread host([&] {
        set_plain("volume_01", -12.5f);
        set_plain("routing", 2.0f);
        set_plain("mute_solo_01", 2.0f);
    });
    host.join();
    EXPECT_NEAR(knob.slider.getValue(), 0.0, float_rounding) << "nothing touches a widget on the host's thread";
    EXPECT_EQ(box.box.getSelectedId(), 1);
    EXPECT_FALSE(buttons.buttons[1].getToggleState());

    follower.follow();
    EXPECT_NEAR(knob.slider.getValue(), -12.5, float_rounding);
    EXPECT_NEAR(twin.slider.getValue(), -12.5, float_rounding);
    EXPECT_EQ(box.box.getSelectedId(), 3);
    EXPECT_TRUE(buttons.buttons[1].getToggleState());
    EXPECT_FALSE(buttons.buttons[0].getToggleState());

    // On the message thread, as a host's own user interface sets a value or its controller passes on
    // the echo of its automation: inside the change, under the parameter's lock, no widget moves (the
    // links would assert).
    int const assertions = framework_assertions();
    set_plain("volume_01", 3.0f);
    set_plain("routing", 1.0f);
    set_plain("mute_solo_01", 1.0f);
    EXPECT_NEAR(knob.slider.getValue(), -12.5, float_rounding) << "nothing touches a widget inside the change";
    EXPECT_EQ(box.box.getSelectedId(), 3);
    EXPECT_TRUE(buttons.buttons[1].getToggleState());
    EXPECT_EQ(framework_assertions(), assertions);
    follower.follow();
    EXPECT_NEAR(knob.slider.getValue(), 3.0, float_rounding);
    EXPECT_NEAR(twin.slider.getValue(), 3.0, float_rounding);
    EXPECT_EQ(box.box.getSelectedId(), 2);
    EXPECT_TRUE(buttons.buttons[0].getToggleState());
    EXPECT_FALSE(buttons.buttons[1].getToggleState());

    // The count sees the links' assertion: a change shown with their fault planted, the follower's work
    // done as if inside a parameter's listener call.
    set_plain("volume_01", -3.0f);
    {
        qelm::parameter_changes::planted_listener_call const planted;
        follower.follow();
    }
    EXPECT_GT(framework_assertions(), assertions) << "the links' assertion, their fault planted, is not counted";
    EXPECT_NEAR(knob.slider.getValue(), -3.0, float_rounding);

    // A widget gone before the tick leaves the others following.
    {
        qelm::slider_ext gone;
        gone.init("volume_01", "Gain", "dB", parent, follower, 6.0);
        std::thread later([&] { set_plain("volume_01", -30.0f); });
        later.join();
    }
    follower.follow();
    EXPECT_NEAR(knob.slider.getValue(), -30.0, float_rounding);
    EXPECT_NEAR(twin.slider.getValue(), -30.0, float_rounding);

    // And the timer does the same while the message loop runs.
    std::thread again([&] { set_plain("volume_01", -6.0f); });
    again.join();
    EXPECT_TRUE(pump_until([&] { return std::abs(knob.slider.getValue() + 6.0) < float_rounding; }));
}

// What one parameter hears from the widgets: gestures and plain values, in order.
class gesture_log : private juce::AudioProcessorParameter::Listener {
public:
    explicit gesture_log(juce::RangedAudioParameter& p) : parameter(p) { parameter.addListener(this); }
    ~gesture_log() override { parameter.removeListener(this); }

    std::vector<std::string> heard;

private:
    void parameterValueChanged(int, float normalised) override
    {
        heard.push_back(juce::String(parameter.convertFrom0to1(normalised), 2).toStdString());
    }
    void parameterGestureChanged(int, bool starting) override { heard.push_back(starting ? "begin" : "end"); }

    juce::RangedAudioParameter& parameter;
};

TEST_F(follower_fixture, what_the_user_does_reaches_the_host_as_the_framework_attachments_sent_it)
{
    using heard = std::vector<std::string>;
    {
        gesture_log log(processor.parameter("routing"));
        box.box.setSelectedId(3, juce::sendNotificationSync);
        pump();
        EXPECT_EQ(log.heard, (heard{"begin", "2.00", "end"})) << "a choice";
    }
    {
        gesture_log log(processor.parameter("volume_01"));
        knob.slider.setValue(-6.0, juce::sendNotificationSync);
        knob.slider.setValue(-7.5, juce::sendNotificationSync);
        EXPECT_NEAR(knob.param_slider.getValue(), -7.5, float_rounding) << "the knob turned holds its value";
        pump();
        EXPECT_EQ(log.heard, (heard{"-6.00", "-7.50"})) << "a knob turned";
        follower.follow();
        EXPECT_NEAR(twin.slider.getValue(), -7.5, float_rounding) << "the other knob on it follows at the next tick";
    }
    {
        gesture_log log(processor.parameter("mute_solo_01"));
        buttons.buttons[0].triggerClick();
        pump_until([&] { return !log.heard.empty(); });
        pump();
        EXPECT_EQ(log.heard, (heard{"1.00"})) << "a button clicked";
    }
}

} // namespace

namespace {

// Every widget of the whole layout, as the editor binds them, with 300 effect knobs hidden.
TEST(follower_of_the_whole_layout, a_tick_shows_the_shown_widgets_and_leaves_the_hidden_ones_until_they_are_shown)
{
    small_state processor{whole_layout()};
    qelm::parameter_follower follower{processor.state, processor.changes};
    juce::Component parent;
    qelm::widget_collection widgets;
    qelm::build_widget_collection(widgets);
    qelm::bind_all_widgets(widgets, parent, follower);

    std::vector<qelm::slider_ext*> hidden;
    qelm::for_each_family(widgets, [&](auto tag, auto& member) {
        if constexpr (qelm::effect_type_v<decltype(tag)> != 0 && std::is_same_v<qelm::widget_of<decltype(tag)>, qelm::slider_ext>)
            qelm::for_each_entry(member, [&](auto& knob, std::size_t) {
                // Float knobs, which any new value moves.
                if (hidden.size() < 300 && dynamic_cast<juce::AudioParameterFloat*>(&knob->link->parameter))
                    hidden.push_back(knob.get());
            });
    });
    ASSERT_EQ(hidden.size(), 300u);
    for (auto* knob : hidden)
        knob->slider.setVisible(false);
    auto& shown = qelm::widget<qelm::parameters::volume>(widgets, 1);

    // A knob has followed when its bound part moved from where it stood before the host's move.
    std::vector<double> before;
    auto const snapshot = [&] {
        before.clear();
        for (auto* knob : hidden)
            before.push_back(knob->param_slider.getValue());
        before.push_back(shown.param_slider.getValue());
    };
    auto const followed = [&](std::size_t k) {
        auto& knob = k < hidden.size() ? *hidden[k] : shown;
        return knob.param_slider.getValue() != before[k];
    };
    auto const followed_hidden = [&] {
        std::size_t n = 0;
        for (std::size_t k = 0; k < hidden.size(); ++k)
            n += followed(k) ? 1 : 0;
        return n;
    };
    auto const move_all_elsewhere = [&](float normalised) {
        snapshot();
        std::thread host([&] {
            for (auto* knob : hidden)
                knob->link->parameter.setValueNotifyingHost(normalised);
            shown.link->parameter.setValueNotifyingHost(normalised);
        });
        host.join();
    };

    move_all_elsewhere(0.37f);
    ASSERT_EQ(followed_hidden(), 0u);
    ASSERT_FALSE(followed(hidden.size()));
    follower.follow();
    EXPECT_TRUE(followed(hidden.size())) << "a shown widget follows at the first tick";
    // Reading a hidden widget's parameter would pull the line the audio thread writes to, for a widget
    // nobody sees.
    follower.follow();
    EXPECT_EQ(followed_hidden(), 0u) << "no tick hands a hidden widget its value";
    hidden[299]->follow_now();
    EXPECT_TRUE(followed(299)) << "a widget about to be shown takes its value at once";
    follower.follow_all();
    EXPECT_EQ(followed_hidden(), 300u) << "and every one when the editor reads them all";

    move_all_elsewhere(0.61f);
    hidden[299]->follow_now();
    EXPECT_TRUE(followed(299));
    follower.follow_all();
    EXPECT_EQ(followed_hidden(), 300u);
    EXPECT_TRUE(followed(hidden.size()));
}

} // namespace
