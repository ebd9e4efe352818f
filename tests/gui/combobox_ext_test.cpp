// The choice box: a visible box of the named choices, sorted and under headings, bound through a hidden
// box of every choice to its parameter.

#include "gui/support/gui_test_kit.h"
#include "gui/widget_kit.h"
#include "parameters/choice_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qelm::gui_test;
namespace choices = qelm::parameters::choices;

constexpr int effect_reserved = choices::fx_type.size - static_cast<int>(choices::fx_type.named.size());
constexpr int routing_reserved = choices::routing.size - static_cast<int>(choices::routing.named.size());

struct box_fixture : testing::Test {
    small_state processor;
    qelm::parameter_follower follower{processor.state, processor.changes};
    juce::Component parent;

    void bind_effect_box(qelm::combobox_ext& box, char const* id)
    {
        box.init(id, "Effect", choices::fx_type.named, effect_reserved, true, parent, follower);
    }
    void bind_routing_box(qelm::combobox_ext& box)
    {
        box.init("routing", "Routing", choices::routing.named, routing_reserved, false, parent, follower);
    }
};

// The entries of a box as it shows them: "# heading" for a section heading, else "id text".
std::vector<std::string> shown_entries(juce::ComboBox& box)
{
    std::vector<std::string> entries;
    for (juce::PopupMenu::MenuItemIterator it(*box.getRootMenu(), true); it.next();) {
        auto const& item = it.getItem();
        if (item.isSectionHeader)
            entries.push_back("# " + item.text.toStdString());
        else if (item.itemID != 0)
            entries.push_back(std::to_string(item.itemID) + " " + item.text.toStdString());
    }
    return entries;
}

int index_of_text(juce::ComboBox& box, char const* text)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText(i) == text)
            return i;
    return -1;
}

TEST_F(box_fixture, an_effect_box_lists_the_effects_sorted_under_their_headings)
{
    qelm::combobox_ext effect;
    bind_effect_box(effect, "fx_type_01");

    EXPECT_EQ(effect.box.getNumItems(), 57);
    auto const entries = shown_entries(effect.box);
    EXPECT_EQ(entries.front(), "1 -none-") << "no heading above it";
    EXPECT_EQ(entries.back(), "37 Stereo Tilt");
    std::vector<std::string> headings;
    for (auto const& e : entries)
        if (e.starts_with("# "))
            headings.push_back(e.substr(2));
    std::vector<std::string> const expected_headings = {"Compand/Expand", "Delay",   "Distortion", "Dynamics",
                                                        "EQ",             "Exciter", "Filter",     "Modulation:",
                                                        "Pitch",          "Reverb",  "Stereo"};
    EXPECT_EQ(headings, expected_headings);

    // Items keep the id of their choice whatever their place; the heading ends at the first blank.
    auto const under = [&](std::string const& heading, std::string const& item) {
        auto at = std::find(entries.begin(), entries.end(), "# " + heading);
        auto const end = std::find_if(at + 1, entries.end(), [](auto const& e) { return e.starts_with("# "); });
        return std::find(at, end, item) != end;
    };
    EXPECT_TRUE(under("Delay", "3 BBD"));
    EXPECT_TRUE(under("Modulation:", "25 Pelk Phaser"));
    EXPECT_TRUE(under("Filter", "43 Crossover LR"));
    EXPECT_TRUE(under("Reverb", "54 Qelm TurboZerb"));

    // The hidden box lists every choice in parameter order, reserved ones included.
    ASSERT_EQ(effect.param_box.getNumItems(), 75);
    for (int k = 0; k < 75; ++k) {
        auto const expected = k < 57 ? std::string(qelm::fx_menu_names[static_cast<std::size_t>(k)]) : "reserved";
        EXPECT_EQ(effect.param_box.getItemText(k).toStdString(), expected) << k;
        EXPECT_EQ(effect.param_box.getItemId(k), k + 1);
    }

    EXPECT_EQ(effect.box.getName(), "Effect");
    EXPECT_EQ(effect.prev_button.getName(), "Effect Prev");
    EXPECT_EQ(effect.prev_button.getButtonText(), "<");
    EXPECT_TRUE(effect.prev_button.isConnectedOnRight());
    EXPECT_EQ(effect.next_button.getName(), "Effect Next");
    EXPECT_EQ(effect.next_button.getButtonText(), ">");
    EXPECT_TRUE(effect.next_button.isConnectedOnLeft());
    for (juce::Component* part : {static_cast<juce::Component*>(&effect.box), static_cast<juce::Component*>(&effect.prev_button),
                                  static_cast<juce::Component*>(&effect.next_button)})
        EXPECT_TRUE(part->getParentComponent() == &parent && part->isVisible()) << part->getName();
    EXPECT_EQ(effect.param_box.getParentComponent(), nullptr);
}

TEST_F(box_fixture, an_unsorted_box_keeps_parameter_order)
{
    qelm::combobox_ext routing;
    bind_routing_box(routing);
    EXPECT_EQ(shown_entries(routing.box), (std::vector<std::string>{"1 [x8]", "2 [x4] x 2", "3 [x2] x 4"}));
    EXPECT_EQ(routing.param_box.getNumItems(), 10);
    EXPECT_EQ(routing.box.getSelectedId(), 1);
}

TEST_F(box_fixture, choosing_an_item_writes_its_choice_once)
{
    qelm::combobox_ext effect;
    bind_effect_box(effect, "fx_type_01");
    write_log log(processor.parameter("fx_type_01"));
    int synchronisations = 0;
    effect.on_change = [&](qelm::combobox_ext&) { ++synchronisations; };

    effect.box.setSelectedItemIndex(index_of_text(effect.box, "BBD"), juce::sendNotificationSync);
    pump();
    EXPECT_EQ(processor.index_value("fx_type_01"), 2);
    EXPECT_EQ(log.values, std::vector<float>{2.0f});
    EXPECT_EQ(synchronisations, 1);
}

TEST_F(box_fixture, a_host_change_reaches_the_box_once_and_is_not_written_back)
{
    qelm::combobox_ext effect;
    bind_effect_box(effect, "fx_type_01");
    auto& fx_type = processor.parameter("fx_type_01");
    write_log log(fx_type);
    int synchronisations = 0;
    effect.on_change = [&](qelm::combobox_ext&) { ++synchronisations; };

    host_set(fx_type, 53.0f);
    pump();
    EXPECT_EQ(effect.box.getText(), "Qelm TurboZerb");
    EXPECT_EQ(synchronisations, 1);
    EXPECT_EQ(log.values, std::vector<float>{53.0f});
}

// Opening the editor must not change the sound: a parameter holding a choice that the box does not
// list stays as it is, and the box shows nothing.
TEST_F(box_fixture, a_reserved_choice_shows_no_selection_and_stays_in_the_parameter)
{
    auto& routing_parameter = processor.parameter("routing");
    auto& fx_type = processor.parameter("fx_type_02");
    host_set(routing_parameter, 3.0f); // the mixer runs it as eight groups of one
    host_set(fx_type, 60.0f);
    write_log routing_log(routing_parameter);
    write_log fx_log(fx_type);

    qelm::combobox_ext routing;
    bind_routing_box(routing);
    qelm::combobox_ext effect;
    bind_effect_box(effect, "fx_type_02");
    pump();
    EXPECT_EQ(routing.box.getSelectedId(), 0);
    EXPECT_EQ(effect.box.getSelectedId(), 0);
    EXPECT_EQ(processor.index_value("routing"), 3);
    EXPECT_EQ(processor.index_value("fx_type_02"), 60);
    EXPECT_TRUE(routing_log.values.empty());
    EXPECT_TRUE(fx_log.values.empty());

    // From the host after binding: the box clears and nothing is written back.
    host_set(fx_type, 4.0f);
    EXPECT_EQ(effect.box.getSelectedId(), 5);
    host_set(fx_type, 74.0f);
    pump();
    EXPECT_EQ(effect.box.getSelectedId(), 0);
    EXPECT_EQ(processor.index_value("fx_type_02"), 74);
    EXPECT_EQ(fx_log.values, (std::vector<float>{4.0f, 74.0f}));
}

TEST_F(box_fixture, prev_and_next_step_through_the_sorted_items_skipping_disabled_ones_and_wrapping)
{
    qelm::combobox_ext effect;
    bind_effect_box(effect, "fx_type_01");
    // The crossovers, which the editor disables on channels 2 to 8.
    for (int id = 43; id <= 45; ++id)
        effect.box.setItemEnabled(id, false);
    auto& fx_type = processor.parameter("fx_type_01");

    struct case_t {
        float start;
        bool next;
        char const* shown;
        int written;
    };
    case_t const cases[] = {
        {20.0f, true, "Filters x2", 37},      // Sonic Enhancer, over the three crossovers
        {37.0f, false, "Sonic Enhancer", 20}, // and back
        {0.0f, false, "Stereo Tilt", 36},     // -none- wraps to the last item
        {36.0f, true, "-none-", 0},           // and the last to the first
        {2.0f, true, "Echo Cycles", 4},       // BBD; the next text in byte order
        {60.0f, true, "-none-", 0},           // nothing selected: the first enabled item
        {60.0f, false, "Stereo Tilt", 36},    // or the last
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.shown);
        host_set(fx_type, c.start);
        (c.next ? effect.next_button : effect.prev_button).triggerClick();
        // The step's selection and its write arrive from the message loop.
        ASSERT_TRUE(pump_until([&] { return effect.box.getText() == c.shown; }));
        ASSERT_TRUE(pump_until([&] { return processor.index_value("fx_type_01") == c.written; }));
    }
}

TEST_F(box_fixture, prev_and_next_change_nothing_without_another_enabled_item)
{
    qelm::combobox_ext routing;
    bind_routing_box(routing);
    routing.box.setItemEnabled(2, false);
    routing.box.setItemEnabled(3, false);
    write_log log(processor.parameter("routing"));
    routing.next_button.triggerClick();
    routing.prev_button.triggerClick();
    pump();
    EXPECT_EQ(routing.box.getSelectedId(), 1);
    EXPECT_TRUE(log.values.empty());
}

} // namespace
