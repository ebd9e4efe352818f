// The editor's look-and-feel: hooks that fall back to the framework, its own popup item sizing and
// the knob painter.

#include "gui/saner_look_and_feel.h"
#include "gui/support/gui_test_kit.h"

#include <gtest/gtest.h>

namespace {

using qelm::saner_look_and_feel;

TEST(saner_look_and_feel, an_empty_hook_gives_the_framework_result)
{
    saner_look_and_feel look;
    // A plain framework object serves as the reference, so the expected fonts follow the framework
    // instead of being written down as numbers.
    juce::LookAndFeel_V4 framework;
    juce::TextButton button;
    juce::Label label;
    label.setSize(100, 30);
    juce::ComboBox box;
    // The framework derives a combo box's font from the box's height, so the box needs a real size
    // for the comparison to mean anything.
    box.setSize(100, 30);
    EXPECT_EQ(look.getTextButtonFont(button, 30), framework.getTextButtonFont(button, 30));
    EXPECT_EQ(look.getLabelFont(label), framework.getLabelFont(label));
    EXPECT_EQ(look.getComboBoxFont(box), framework.getComboBoxFont(box));
    EXPECT_EQ(look.getPopupMenuFont(), framework.getPopupMenuFont());
}

TEST(saner_look_and_feel, a_hook_calling_its_own_method_gets_the_framework_and_stays_installed)
{
    saner_look_and_feel look;
    juce::LookAndFeel_V4 framework;
    int calls = 0;
    // The hook must be out of play while it runs, or the call inside it would recurse without end,
    // and it must be back afterwards for the next caller.
    look.get_popup_menu_font_hook = [&] {
        ++calls;
        auto f = look.getPopupMenuFont(); // the framework's, not this hook again
        f.setHeight(f.getHeight() * 2.0f);
        return f;
    };
    auto const expected = framework.getPopupMenuFont().getHeight() * 2.0f;
    EXPECT_FLOAT_EQ(look.getPopupMenuFont().getHeight(), expected);
    EXPECT_FLOAT_EQ(look.getPopupMenuFont().getHeight(), expected);
    // One call for each outer request; the inner calls went to the framework and were not counted.
    EXPECT_EQ(calls, 2);

    // A hook may reach the other methods through their hooks; a hook stored into its own member while
    // it runs is dropped when it returns.
    look.get_combobox_font_hook = [&](juce::ComboBox&) {
        // Assigns to the member whose function is running, so the running hook must stay alive
        // until it returns. If this replacement survived, the second request below would give a
        // height of 3.
        look.get_combobox_font_hook = [](juce::ComboBox&) { return juce::Font(3.0f); };
        return juce::Font(look.getPopupMenuFont().getHeight() + 1.0f);
    };
    juce::ComboBox box;
    EXPECT_FLOAT_EQ(look.getComboBoxFont(box).getHeight(), expected + 1.0f);
    EXPECT_FLOAT_EQ(look.getComboBoxFont(box).getHeight(), expected + 1.0f);
    // Each of the two combo box requests went through the popup font hook once, which takes the
    // count from 2 to 4.
    EXPECT_EQ(calls, 4);
}

TEST(saner_look_and_feel, popup_options_ask_for_a_column_per_25_items_and_open_upwards)
{
    struct row {
        int items, columns;
    };
    // The count is items / 25 rounded up, with at least one column: 25 items fit in one, 26 need
    // two and 76 need four. An empty menu still asks for one.
    for (auto const& r : {row{0, 0}, row{1, 1}, row{25, 1}, row{26, 2}, row{50, 2}, row{75, 3}, row{76, 4}}) {
        auto const o = qelm::popup_options_for(juce::PopupMenu::Options{}, r.items);
        EXPECT_EQ(o.getMinimumNumColumns(), r.columns) << r.items;
        EXPECT_EQ(o.getPreferredPopupDirection(), juce::PopupMenu::Options::PopupDirection::upwards);
    }
}

TEST(saner_look_and_feel, popup_item_sizes)
{
    saner_look_and_feel look;
    struct separator_row {
        int standard, height;
    };
    // A positive standard height gives a tenth of it in whole pixels, so 25 gives 2 and 9 gives 0.
    // Zero or a negative height means none was given, and the separator gets 10.
    for (auto const& r : {separator_row{0, 10}, separator_row{-3, 10}, separator_row{25, 2}, separator_row{9, 0}}) {
        // Starting from -1 shows up a size that was never written, even where the expected height
        // is 0.
        int w = -1, h = -1;
        look.getIdealPopupMenuItemSize("", true, r.standard, w, h);
        EXPECT_EQ(w, 50) << r.standard;
        EXPECT_EQ(h, r.height) << r.standard;
    }

    // Items: 1.1 times a 20-high font, as wide as the text plus twice that height, whatever the
    // standard height.
    look.get_popup_menu_font_hook = [] { return juce::Font(20.0f); };
    for (int standard : {0, 17, 40}) {
        int w = -1, h = -1;
        look.getIdealPopupMenuItemSize("", false, standard, w, h);
        EXPECT_EQ(h, 22);
        // Empty text leaves only the margin: 2 * 22 = 44.
        EXPECT_EQ(w, 44);
        look.getIdealPopupMenuItemSize(":Delay BBD", false, standard, w, h);
        float const text_width = juce::Font(20.0f).getStringWidthFloat(":Delay BBD");
        // One pixel of tolerance covers the rounding of the fractional text width to an int.
        EXPECT_NEAR(w, std::ceil(text_width) + 44.0f, 1.0f);
    }
}

TEST(saner_look_and_feel, rotary_radius_is_half_the_smaller_side_less_four)
{
    EXPECT_FLOAT_EQ(qelm::rotary_radius(100, 60), 26.0f);
    // The smaller side is halved in whole pixels: 61 / 2 = 30, less 4 is 26, where a float
    // division would give 26.5.
    EXPECT_FLOAT_EQ(qelm::rotary_radius(101, 61), 26.0f);
    EXPECT_FLOAT_EQ(qelm::rotary_radius(60, 100), 26.0f);

    // Painted: the outer disc is 52 pixels across, centred on the knob.
    juce::Slider knob;
    knob.setColour(juce::Slider::backgroundColourId, juce::Colours::white);
    knob.setColour(juce::Slider::thumbColourId, juce::Colours::blue);
    knob.setColour(juce::Slider::trackColourId, juce::Colours::red);
    // The image starts out cleared, so zero alpha means that nothing was painted there.
    juce::Image image(juce::Image::ARGB, 100, 60, true);
    {
        // The inner scope ends the Graphics, and with it the drawing, before any pixel is read.
        juce::Graphics g(image);
        qelm::draw_rotary_slider(g, 0, 0, 100, 60, 0.25f, -2.4f, 2.4f, knob);
    }
    // With its centre at x = 50 and a radius of 26, the disc runs from 24 to 76. Pixels 25 and 74
    // lie one pixel inside that edge, and 22 and 77 one pixel outside. The offsets differ by one
    // because a pixel extends to the right of its coordinate.
    EXPECT_GT(image.getPixelAt(50 - 25, 30).getAlpha(), 200);
    EXPECT_GT(image.getPixelAt(50 + 24, 30).getAlpha(), 200);
    EXPECT_EQ(image.getPixelAt(50 - 28, 30).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(50 + 27, 30).getAlpha(), 0);
}

} // namespace
