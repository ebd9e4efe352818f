// Button groups: one bit-mask parameter as a row of toggle buttons, with radio groups that can all be off.

#include "gui/support/gui_test_kit.h"
#include "gui/toggle_buttons.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <thread>
#include <vector>

namespace {

using namespace qelm::gui_test;

struct group_fixture : testing::Test {
    small_state processor;
    qelm::parameter_follower follower{processor.state, processor.changes};
    juce::Component parent;

    // Clicks a button as the user does (the click is a message, which writes) and delivers what that
    // posts.
    static void click(juce::Button& b)
    {
        b.triggerClick();
        pump();
    }

    static std::uint32_t shown_mask(qelm::detail::toggle_buttons_impl& group)
    {
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < group.buttons.size(); ++i)
            mask |= group.buttons[i].getToggleState() ? std::uint32_t{1} << i : 0;
        return mask;
    }
};

char const* const bus_texts[] = {"1", "2 ", "3", "4", "5", "6 ", "7", "8"};
char const* const mute_solo_texts[] = {"Mute", "Solo"};
char const* const modifier_texts[] = {"P", "L ", "R", "S"};
char const* const send_texts[] = {">", ">", ">", ">", ">", ">", ">", ">", ">", ">", ">", ">", ">", ">"};

TEST_F(group_fixture, binding_names_the_buttons_and_shows_the_low_bits_of_the_value)
{
    struct case_t {
        float value;
        std::uint32_t shown;
    };
    // Bits at 8 and above belong to no button of an eight-button group.
    case_t const cases[] = {{0.0f, 0u}, {5.0f, 5u}, {256.0f, 0u}, {511.0f, 255u}, {0x1234, 0x34u}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        host_set(processor.parameter("in_selection_01"), c.value);
        write_log log(processor.parameter("in_selection_01"));
        qelm::toggle_buttons<8> group;
        group.init("in_selection_01", bus_texts, parent, follower);
        pump();
        EXPECT_EQ(shown_mask(group), c.shown);
        EXPECT_TRUE(log.values.empty()) << "binding writes nothing";
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(group.buttons[i].getName(), bus_texts[i]);
            EXPECT_EQ(group.buttons[i].getButtonText(), bus_texts[i]);
            EXPECT_TRUE(group.buttons[i].getClickingTogglesState());
            EXPECT_TRUE(group.buttons[i].getParentComponent() == &parent && group.buttons[i].isVisible());
        }
        EXPECT_EQ(group.param_slider.getParentComponent(), nullptr);
    }
}

// Each click is one write: `writes` lists the masks written by a click, in order.
struct click_case {
    int button;
    std::vector<float> writes;
};

template <std::size_t N>
void run_clicks(small_state& processor, qelm::toggle_buttons<N>& group, char const* id,
                std::initializer_list<click_case> cases)
{
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button);
        write_log log(processor.parameter(id));
        group.buttons[static_cast<std::size_t>(c.button)].triggerClick();
        // The click's write, then what else it posted (a second write would show). The follower's tick
        // that takes the write's own change flag is left to fall where it falls, before the next click
        // or after it.
        pump_until([&] { return log.values.size() >= c.writes.size(); }, 10000);
        pump();
        EXPECT_EQ(log.values, c.writes);
        auto const expected = static_cast<std::uint32_t>(c.writes.empty() ? 0.0f : c.writes.back());
        std::uint32_t shown = 0;
        for (std::size_t i = 0; i < N; ++i)
            shown |= group.buttons[i].getToggleState() ? std::uint32_t{1} << i : 0;
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(group_fixture, mute_and_solo_exclude_each_other_and_can_both_be_off)
{
    qelm::toggle_buttons<2> group;
    group.init("mute_solo_01", mute_solo_texts, parent, follower);
    group.set_radio_group(1, 0, 1);
    run_clicks(processor, group, "mute_solo_01",
               {
                   {0, {1.0f}}, // Mute
                   {1, {2.0f}}, // Solo while Mute is on: one write, Mute cleared
                   {1, {0.0f}}, // Solo again: both off
                   {1, {2.0f}},
                   {0, {1.0f}},
               });
}

TEST_F(group_fixture, the_phase_modifier_is_independent_and_the_other_three_exclusive)
{
    qelm::toggle_buttons<4> group;
    group.init("channel_modifs_01", modifier_texts, parent, follower);
    group.set_radio_group(10, 1, 3);
    run_clicks(processor, group, "channel_modifs_01",
               {
                   {0, {1.0f}}, // P
                   {1, {3.0f}}, // L
                   {2, {5.0f}}, // R replaces L
                   {3, {9.0f}}, // S replaces R
                   {3, {1.0f}}, // S off: none of the three
                   {0, {0.0f}}, // P off
                   {2, {4.0f}},
               });
}

TEST_F(group_fixture, send_k_and_send_k_plus_7_exclude_each_other_and_different_k_do_not)
{
    qelm::toggle_buttons<14> group;
    group.init("mixer_sends", send_texts, parent, follower);
    for (int k = 0; k < 7; ++k) {
        group.set_radio_group(k + 25, k, k);
        group.set_radio_group(k + 25, k + 7, k + 7);
    }
    run_clicks(processor, group, "mixer_sends",
               {
                   {0, {1.0f}},
                   {7, {128.0f}},   // 7 replaces 0
                   {1, {130.0f}},   // another pair, independent
                   {8, {384.0f}},   // 8 replaces 1
                   {13, {8576.0f}}, // pair 6
                   {8, {8320.0f}},  // 8 off
                   {0, {8193.0f}},  // 0 replaces 7
               });
}

// A click on a row as the mouse's release makes it: the button toggles and reports the click, in the
// event's own message.
void click_now(juce::Button& b)
{
    b.setToggleState(!b.getToggleState(), juce::sendNotification);
}

// A follower's tick may fall between a click and the messages the click posts: it shows the change
// flags raised before the click, here the host's echo of the value the row shows, or a value the host
// set that the row has not shown yet. The click, done last, is what the parameter keeps.
TEST_F(group_fixture, a_click_is_written_whatever_the_tick_that_falls_before_its_messages_shows)
{
    qelm::toggle_buttons<2> group;
    group.init("mute_solo_01", mute_solo_texts, parent, follower);
    group.set_radio_group(1, 0, 1);
    auto& parameter = processor.parameter("mute_solo_01");

    struct case_t {
        char const* what;
        float shown;   // the value the row shows before the click
        float pending; // the value whose change flag is raised when the click comes
        bool on_message_thread;
        int button;
        float written; // the click's one write
    };
    case_t const cases[] = {
        {"echo of the shown value", 0.0f, 0.0f, true, 0, 1.0f},
        {"echo of the shown value", 1.0f, 1.0f, true, 1, 2.0f},
        {"echo of the shown value", 2.0f, 2.0f, true, 1, 0.0f},
        {"the host's unshown value", 0.0f, 2.0f, false, 0, 1.0f},
        {"the host's unshown value", 1.0f, 0.0f, false, 1, 2.0f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", shown " << c.shown << ", button " << c.button);
        host_set(parameter, c.shown);
        ASSERT_EQ(shown_mask(group), static_cast<std::uint32_t>(c.shown));
        auto const pending = parameter.convertTo0to1(c.pending);
        if (c.on_message_thread)
            parameter.setValueNotifyingHost(pending);
        else
            std::thread([&] { parameter.setValueNotifyingHost(pending); }).join();

        write_log log(parameter);
        click_now(group.buttons[static_cast<std::size_t>(c.button)]);
        follower.follow();
        pump();
        EXPECT_EQ(log.values, std::vector<float>{c.written});
        EXPECT_EQ(processor.plain_value("mute_solo_01"), c.written);
        EXPECT_EQ(shown_mask(group), static_cast<std::uint32_t>(c.written));
        follower.follow();
        EXPECT_EQ(shown_mask(group), static_cast<std::uint32_t>(c.written)) << "the next tick shows the click's value";
    }

    // The flag of the row's own last write, still raised when the next click comes.
    host_set(parameter, 0.0f);
    write_log log(parameter);
    click_now(group.buttons[0]);
    pump();
    click_now(group.buttons[1]);
    follower.follow();
    pump();
    EXPECT_EQ(log.values, (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(shown_mask(group), 2u);
}

// The row keeps its groups itself: neither a click nor a host's change searches the parent for the
// framework's radio buttons of the same id (the editor has thousands of children), nor switches one.
TEST_F(group_fixture, a_rows_radio_groups_are_its_own_and_switch_no_other_button_of_the_parent)
{
    qelm::toggle_buttons<2> group;
    group.init("mute_solo_01", mute_solo_texts, parent, follower);
    group.set_radio_group(1, 0, 1);
    juce::TextButton other;
    parent.addAndMakeVisible(other);
    other.setRadioGroupId(1);
    other.setToggleState(true, juce::dontSendNotification);

    click(group.buttons[0]);
    EXPECT_EQ(processor.index_value("mute_solo_01"), 1);
    host_set(processor.parameter("mute_solo_01"), 2.0f);
    EXPECT_EQ(shown_mask(group), 2u);
    click(group.buttons[0]);
    EXPECT_EQ(processor.index_value("mute_solo_01"), 1);
    EXPECT_EQ(shown_mask(group), 1u);
    EXPECT_TRUE(other.getToggleState());
    parent.removeChildComponent(&other);
}

TEST_F(group_fixture, host_changes_set_the_buttons_without_writing_back)
{
    qelm::toggle_buttons<2> mute_solo;
    mute_solo.init("mute_solo_01", mute_solo_texts, parent, follower);
    mute_solo.set_radio_group(1, 0, 1);
    qelm::toggle_buttons<4> modifiers;
    modifiers.init("channel_modifs_01", modifier_texts, parent, follower);
    modifiers.set_radio_group(10, 1, 3);
    write_log mute_solo_log(processor.parameter("mute_solo_01"));
    write_log modifiers_log(processor.parameter("channel_modifs_01"));

    host_set(processor.parameter("mute_solo_01"), 2.0f);
    host_set(processor.parameter("channel_modifs_01"), 5.0f);
    pump();
    EXPECT_EQ(shown_mask(mute_solo), 2u);
    EXPECT_EQ(shown_mask(modifiers), 5u);
    host_set(processor.parameter("mute_solo_01"), 1.0f);
    host_set(processor.parameter("channel_modifs_01"), 0.0f);
    pump();
    EXPECT_EQ(shown_mask(mute_solo), 1u);
    EXPECT_EQ(shown_mask(modifiers), 0u);
    EXPECT_EQ(mute_solo_log.values, (std::vector<float>{2.0f, 1.0f}));
    EXPECT_EQ(modifiers_log.values, (std::vector<float>{5.0f, 0.0f}));

    // A click after host changes starts from what the host set.
    click(mute_solo.buttons[1]);
    EXPECT_EQ(processor.index_value("mute_solo_01"), 2);
}

} // namespace
