// The editor window on the plug-in's whole parameter layout: its size rule, the layout rectangles
// derived from the design grid, colours, channel names and the meters' sources.

#include "gui/editor.h"
#include "gui/support/editor_host.h"
#include "gui/support/snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace qelm::gui_test;
using namespace qelm::parameters;
using qelm::editor::editor;
using rect = juce::Rectangle<int>;

// One editor for the whole suite: building 4946 widgets is the slow part.
struct editor_fixture : testing::Test {
    static inline editor_host* host = nullptr;
    static inline editor* window = nullptr;

    static void SetUpTestSuite()
    {
        host = new editor_host;
        window = host->open().release();
    }
    static void TearDownTestSuite()
    {
        delete window;
        delete host;
        window = nullptr;
        host = nullptr;
    }
    void TearDown() override { window->setSize(1126, 972); }
};

TEST(editor_size, opens_at_ninety_percent_of_the_limiting_side_of_the_display)
{
    struct row {
        int wd, hd, w, h;
    };
    for (auto const& r : {row{1920, 1080, 1126, 972}, row{1280, 1024, 1068, 921}, row{1080, 1920, 972, 838}}) {
        auto const size = qelm::editor::initial_size({0, 0, r.wd, r.hd});
        EXPECT_EQ(size.getWidth(), r.w) << r.wd << " x " << r.hd;
        EXPECT_EQ(size.getHeight(), r.h) << r.wd << " x " << r.hd;
    }
}

TEST_F(editor_fixture, opens_at_1126_by_972_on_the_test_display_and_keeps_its_aspect_ratio)
{
    // The private display is 1920 × 1080 with no panels.
    EXPECT_EQ(window->getWidth(), 1126);
    EXPECT_EQ(window->getHeight(), 972);
    auto* constrainer = window->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), 1.1593451499938965);
    EXPECT_TRUE(window->isResizable());
}

TEST_F(editor_fixture, rectangles_at_1204_by_1038)
{
    window->setSize(1204, 1038);
    auto& w = window->widgets;
    struct row {
        char const* what;
        juce::Component& part;
        rect expected;
    };
    auto& routing_box = qelm::widget<routing>(w);
    auto& fader = qelm::widget<volume>(w, 1);
    auto& sends = qelm::widget<mixer_sends>(w);
    auto& in1 = qelm::widget<in_selection>(w, 1);
    auto& placeholder0 = window->placeholder_sliders[0];
    auto& placeholder7 = window->placeholder_sliders[7];
    row const rows[] = {
        {"help button", window->help_button, {20, 7, 276, 39}},
        {"status bar", window->status_bar_button, {316, 7, 572, 39}},
        {"status label", window->status_label, {319, 13, 566, 27}},
        {"routing box", routing_box.box, {908, 7, 128, 19}},
        {"routing prev", routing_box.prev_button, {908, 26, 64, 19}},
        {"routing next", routing_box.next_button, {972, 26, 64, 19}},
        {"input 1", in1.buttons[0], {20, 53, 32, 31}},
        {"input 4", in1.buttons[3], {116, 53, 32, 31}},
        {"input 5", in1.buttons[4], {20, 84, 32, 31}},
        {"input 8", in1.buttons[7], {116, 84, 32, 31}},
        {"wet pan", qelm::widget<wet_pan>(w, 1).slider, {20, 171, 42, 42}},
        {"wet pan label", qelm::widget<wet_pan>(w, 1).label, {20, 213, 42, 15}},
        {"fx mix", qelm::widget<fx_mix>(w, 1).slider, {104, 171, 42, 42}},
        {"page 1", window->page_buttons[0], {20, 236, 42, 31}},
        {"page 2", window->page_buttons[1], {62, 236, 42, 31}},
        {"page 3", window->page_buttons[2], {104, 236, 42, 31}},
        {"cell 0 knob", placeholder0.slider, {20, 274, 64, 63}},
        {"cell 0 label", placeholder0.label, {20, 337, 64, 15}},
        {"cell 7 knob", placeholder7.slider, {84, 508, 64, 63}},
        {"cell 7 label", placeholder7.label, {84, 571, 64, 15}},
        {"fader", fader.slider, {20, 600, 128, 191}},
        {"bus label", window->bus_labels[0], {20, 791, 128, 15}},
        {"meter", window->level_meters[0], {65, 607, 38, 178}},
        {"left edge", window->edge_lines[0], {0, 274, 20, 598}},
        {"right edge", window->edge_lines[1], {1184, 274, 20, 598}},
        {"dry-minus-wet send 1", sends.buttons[7], {148, 274, 20, 299}},
        {"send 1 to 2", sends.buttons[0], {148, 573, 20, 299}},
        {"send 7 to 8", sends.buttons[6], {1036, 573, 20, 299}},
        {"channel 8 column line", window->column_lines[15], {1056, 171, 128, 58}},
        {"mute 2", qelm::widget<mute_solo>(w, 2).buttons[0], {168, 879, 64, 31}},
        {"modifier 4", qelm::widget<channel_modifs>(w, 1).buttons[3], {116, 917, 32, 31}},
        {"output 8", qelm::widget<out_selection>(w, 1).buttons[7], {116, 986, 32, 31}},
    };
    for (auto const& r : rows)
        EXPECT_EQ(r.part.getBounds(), r.expected) << r.what;
    EXPECT_FALSE(fader.label.isVisible()) << "the channel name replaces the fader's label";

    // Effect parameters take the cell of their position within their effect on their own channel:
    // the bbd echo's 1st, 9th and 17th parameters share cell 0 (pages 1 to 3), its 10th takes cell 1,
    // its 18th cell 1; a crossover knob, channel 1 only, takes channel 1's cells.
    auto cell = [&](int channel, int i) -> qelm::slider_ext& {
        return window->placeholder_sliders[static_cast<std::size_t>((channel - 1) * 8 + i)];
    };
    struct fx_row {
        char const* what;
        qelm::slider_ext& knob;
        qelm::slider_ext& placeholder;
    };
    fx_row const fx_rows[] = {
        {"bbd 1st, channel 3", qelm::widget<bbd_echo_stages>(w, 3), cell(3, 0)},
        {"bbd 9th, channel 3", qelm::widget<bbd_echo_lfo_depth>(w, 3), cell(3, 0)},
        {"bbd 17th, channel 3", qelm::widget<bbd_echo_ducking_threshold>(w, 3), cell(3, 0)},
        {"bbd 10th, channel 8", qelm::widget<bbd_echo_lfo_speed>(w, 8), cell(8, 1)},
        {"bbd 18th, channel 8", qelm::widget<bbd_echo_ducking_speed>(w, 8), cell(8, 1)},
        {"bbd 8th, channel 2", qelm::widget<bbd_echo_clock_offset>(w, 2), cell(2, 7)},
        {"consoles 1st, channel 5", *qelm::widgets_of<consoles_type>(w)[4], cell(5, 0)},
        {"lr crossover 10th", qelm::widget<lr_crossv_band3_diff>(w), cell(1, 1)},
    };
    for (auto const& r : fx_rows) {
        EXPECT_EQ(r.knob.slider.getBounds(), r.placeholder.slider.getBounds()) << r.what;
        EXPECT_EQ(r.knob.label.getBounds(), r.placeholder.label.getBounds()) << r.what;
        EXPECT_FALSE(r.knob.slider.getBounds().isEmpty()) << r.what;
    }
}

TEST_F(editor_fixture, rectangles_at_1126_by_972)
{
    window->setSize(1126, 972);
    EXPECT_EQ(window->status_bar_button.getBounds(), rect(292, 7, 530, 37));
    EXPECT_EQ(window->level_meters[0].getBounds(), rect(60, 572, 35, 166));
}

TEST_F(editor_fixture, a_window_under_130_pixels_high_lays_out_without_negative_sizes)
{
    for (auto [w, h] : {std::pair{150, 129}, std::pair{40, 30}, std::pair{1, 1}, std::pair{0, 0}}) {
        window->setBounds(0, 0, w, h); // bypasses the constrainer, as a host may
        for (auto* child : window->getChildren()) {
            EXPECT_GE(child->getWidth(), 0);
            EXPECT_GE(child->getHeight(), 0);
        }
        EXPECT_EQ(window->status_label.getY() >= 0, true);
    }
}

TEST_F(editor_fixture, colours)
{
    auto& look = window->look_and_feel;
    struct row {
        char const* what;
        juce::Colour actual;
        juce::uint32 expected;
    };
    row const rows[] = {
        {"background", look.findColour(juce::ResizableWindow::backgroundColourId), 0xff2f2f3a},
        {"label text L", look.findColour(juce::Label::textColourId), 0xffc5c5c8},
        {"send outline O", qelm::widget<mixer_sends>(window->widgets).buttons[0].findColour(juce::ComboBox::outlineColourId), 0xff74747b},
        {"popup headings", look.findColour(juce::PopupMenu::headerTextColourId), 0xffa4a4a6},
        {"status bar", window->status_bar_button.findColour(juce::TextButton::buttonColourId), 0xff7fbfbf},
        {"status text", window->status_label.findColour(juce::Label::textColourId), 0xff004b4b},
        {"placeholder", window->placeholder_sliders[5].slider.findColour(juce::Slider::thumbColourId), 0xff191926},
        {"sends on", qelm::widget<mixer_sends>(window->widgets).buttons[3].findColour(juce::TextButton::buttonOnColourId), 0xff65656e},
        {"meter 1 low", window->meter_looks[0].findColour(foleys::LevelMeter::lmMeterGradientLowColour), 0xff85c2c2},
        {"meter 1 mid", window->meter_looks[0].findColour(foleys::LevelMeter::lmMeterGradientMidColour), 0xff71b8b8},
        {"meter 1 background", window->meter_looks[0].findColour(foleys::LevelMeter::lmMeterBackgroundColour), 0xff2f2f3a},
    };
    for (auto const& r : rows)
        EXPECT_EQ(r.actual.getARGB(), r.expected) << r.what << ": " << r.actual.toDisplayString(true);
}

TEST_F(editor_fixture, names_of_buttons_and_knobs)
{
    auto& w = window->widgets;
    EXPECT_EQ(qelm::widget<in_selection>(w, 3).buttons[1].getName(), "In2 to Mix3");
    EXPECT_EQ(qelm::widget<out_selection>(w, 3).buttons[1].getName(), "Mix3 to Out2");
    EXPECT_EQ(qelm::widget<mixer_sends>(w).buttons[2].getName(), "Mix3 to Mix4");
    EXPECT_EQ(qelm::widget<mixer_sends>(w).buttons[9].getName(), "(Dry - Wet)3 to Mix4");
    EXPECT_FALSE(qelm::widget<mixer_sends>(w).buttons[9].isEnabled());
    EXPECT_EQ(qelm::widget<channel_modifs>(w, 8).buttons[3].getName(), "L/R swap");
    EXPECT_EQ(qelm::widget<pan>(w, 2).slider.getName(), "Main Pan");
    EXPECT_EQ(qelm::widget<wet_balance>(w, 2).slider.getName(), "Wet M/S");
    EXPECT_EQ(window->page_buttons[4].getName(), "Show FX params page 2");
    EXPECT_EQ(window->page_buttons[4].getButtonText(), "FX 2");
    EXPECT_TRUE(window->page_buttons[3].getToggleState());
    EXPECT_FALSE(window->page_buttons[4].getToggleState());
    EXPECT_EQ(window->placeholder_sliders[9].slider.getName(), "Disabled");
    EXPECT_FALSE(window->placeholder_sliders[9].slider.isEnabled());
    EXPECT_TRUE(qelm::widget<pan>(w, 4).slider.getProperties().contains("slider_track_bg_from_center"));
    EXPECT_FALSE(qelm::widget<fx_mix>(w, 4).slider.getProperties().contains("slider_track_bg_from_center"));
    EXPECT_EQ(window->status_label.getText(), "");
}

TEST_F(editor_fixture, crossovers_are_for_channel_one_only)
{
    for (int c = 1; c <= 8; ++c)
        for (int id : {43, 44, 45})
            EXPECT_EQ(qelm::widget<fx_type>(window->widgets, c).box.isItemEnabled(id), c == 1) << c << " " << id;
}

TEST_F(editor_fixture, font_hooks_follow_the_editor_scale_and_the_effect_box)
{
    auto& look = window->look_and_feel;
    auto& first_box = qelm::widget<fx_type>(window->widgets, 1).box;
    juce::Label label;
    label.setSize(100, 20);
    juce::ComboBox box;
    box.setSize(100, 30);

    window->setTransform(juce::AffineTransform::scale(2.0f));
    EXPECT_FLOAT_EQ(look.getLabelFont(label).getHeight(), 0.45f * 20.0f);
    EXPECT_FLOAT_EQ(look.getComboBoxFont(box).getHeight(), 0.4f * 30.0f);
    window->setTransform({});
    EXPECT_FLOAT_EQ(look.getLabelFont(label).getHeight(), 0.9f * 20.0f);

    // An unnamed label inside a component named "effect" in any case takes the first effect box's font;
    // a named one, or one inside another component, keeps its own.
    float const box_font = 0.8f * static_cast<float>(first_box.getHeight());
    ASSERT_GT(box_font, 0.0f);
    struct row {
        char const* parent_name;
        char const* label_name;
        float height;
    };
    for (auto const& r : {row{"EFFECT", "", box_font}, row{"Effect", "", box_font}, row{"EFFECT", "x", 18.0f},
                          row{"effects", "", 18.0f}}) {
        juce::Component parent(r.parent_name);
        juce::Label inner(r.label_name);
        inner.setSize(100, 20);
        parent.addChildComponent(inner);
        EXPECT_FLOAT_EQ(look.getLabelFont(inner).getHeight(), r.height) << r.parent_name << " / " << r.label_name;
    }

    // The popup menus take the effect box's font; the knob painter is the editor's.
    EXPECT_FLOAT_EQ(look.getPopupMenuFont().getHeight(), box_font);
    EXPECT_TRUE(static_cast<bool>(look.draw_rotary_slider_hook));
    EXPECT_FALSE(static_cast<bool>(look.get_text_button_font_hook));
    // The editor's own, not the process's: other instances' editors keep theirs.
    EXPECT_NE(&juce::LookAndFeel::getDefaultLookAndFeel(), &look);
}

TEST(editor_channel_names, show_a_dash_for_empty_names_write_typing_and_follow_loads_on_other_threads)
{
    editor_host host;
    int const assertions_before = framework_assertions();
    auto window = host.open();
    for (auto& label : window->bus_labels)
        EXPECT_EQ(label.getText(), "-");
    EXPECT_EQ(host.gui_data.getProperty("bus1_text").toString(), "");

    window->bus_labels[1].setText("Drums", juce::sendNotificationSync);
    EXPECT_EQ(host.gui_data.getProperty("bus2_text").toString(), "Drums");
    window->bus_labels[4].setText("Pad", juce::sendNotificationSync);
    window->bus_labels[4].setText("", juce::sendNotificationSync);
    EXPECT_EQ(host.gui_data.getProperty("bus5_text").toString(), "");
    EXPECT_EQ(window->bus_labels[4].getText(), "-");

    // A load on a worker thread: the labels follow once the message loop runs.
    std::thread loader([&] {
        host.gui_data.setProperty("bus3_text", "Bass", nullptr);
        host.gui_data.setProperty("bus2_text", "", nullptr);
    });
    loader.join();
    pump_until([&] { return window->bus_labels[2].getText() == "Bass"; });
    EXPECT_EQ(window->bus_labels[2].getText(), "Bass");
    EXPECT_EQ(window->bus_labels[1].getText(), "-");
    EXPECT_EQ(host.gui_data.getProperty("bus2_text").toString(), "");

    // A load that arrives after the editor closed is dropped.
    std::thread late([&] { host.gui_data.setProperty("bus4_text", "Keys", nullptr); });
    late.join();
    window.reset();
    pump();
    EXPECT_EQ(framework_assertions(), assertions_before);
}

TEST(editor_meters, opening_resumes_the_eight_sources_and_closing_suspends_them)
{
    editor_host host;
    {
        auto window = host.open();
        for (auto& s : host.sources)
            EXPECT_FALSE(s.isSuspended());
    }
    for (auto& s : host.sources)
        EXPECT_TRUE(s.isSuspended());
}

// The About dialogs open, each in a message of its own, and take their size (the editor's, less 40 on
// every side) once the window system has shown them: their texts when `count` of them have settled.
std::vector<juce::TextEditor*> settled_about_texts(editor const& window, std::size_t count)
{
    std::vector<juce::TextEditor*> texts;
    auto const settled = [&] {
        texts.clear();
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* d = dynamic_cast<juce::DialogWindow*>(juce::Desktop::getInstance().getComponent(i)))
                if (auto* text = dynamic_cast<juce::TextEditor*>(d->getContentComponent()))
                    texts.push_back(text);
        return texts.size() == count && std::all_of(texts.begin(), texts.end(), [&](juce::TextEditor* text) {
                   return text->getWidth() == window.getWidth() - 80 && text->getHeight() == window.getHeight() - 80;
               });
    };
    EXPECT_TRUE(pump_until(settled, 10000)) << "the dialogs never took the editor's size less 40 a side";
    return texts;
}

TEST(editor_about, each_click_opens_one_centred_dialog_and_closing_the_editor_closes_them)
{
    editor_host host;
    auto window = host.open();
    window->setTopLeftPosition(0, 0);
    window->help_button.triggerClick();
    window->help_button.triggerClick();
    auto const texts = settled_about_texts(*window, 2);
    EXPECT_EQ(window->open_dialog_count(), 2);
    ASSERT_EQ(texts.size(), 2u);
    for (auto* text : texts) {
        EXPECT_EQ(text->getWidth(), 1126 - 80);
        EXPECT_EQ(text->getHeight(), 972 - 80);
        EXPECT_TRUE(text->getText().startsWith("v1.13.1\n\nCONTROLS\n--------\n"));
    }
    window.reset();
    pump();
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        EXPECT_EQ(dynamic_cast<juce::DialogWindow*>(juce::Desktop::getInstance().getComponent(i)), nullptr);
}

// The text is drawn at the dialog's large size, not at the size the text editor starts with (the font has
// to be set before the text), and says what the gestures do.
TEST(editor_about, the_dialog_shows_its_text_large_and_matches_its_reference)
{
    editor_host host;
    auto window = host.open();
    window->help_button.triggerClick();
    auto const texts = settled_about_texts(*window, 1);
    ASSERT_EQ(texts.size(), 1u);
    juce::TextEditor* const text = texts.front();

    auto const all = text->getText();
    EXPECT_TRUE(all.contains("Ctrl + Alt + RMB drag and drop on FX comboboxes: FX + Pan/Bal/MS parameters Swap."));
    EXPECT_FALSE(all.contains("instace"));
    EXPECT_EQ(all.indexOf("fader."), all.lastIndexOf("fader."));
    EXPECT_TRUE(all.contains("'[x4] x 2'") && all.contains("'[x2] x 4'"));

    // The text has more than forty lines; at the small size they would take a third of this height.
    EXPECT_GT(static_cast<float>(text->getTextHeight()), 40.0f * text->getFont().getHeight());
    auto const image = text->createComponentSnapshot(text->getLocalBounds(), true, 1.0f);
    expect_matches_reference(image, "about_dialog.png");
}

} // namespace

namespace {

TEST(editor_snapshot, a_new_editor_at_1126_by_972_matches_its_reference)
{
    editor_host host;
    auto window = host.open();
    window->setSize(1126, 972);
    auto const image = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
    ASSERT_EQ(image.getWidth(), 1126);
    EXPECT_EQ(image.getPixelAt(2, 2).getARGB(), 0xff2f2f3aU) << "background";
    auto const bar = window->status_bar_button.getBounds().getCentre();
    // The framework's button shading lowers the saturation by a tenth.
    auto const shown = image.getPixelAt(bar.x, bar.y);
    auto const expected = juce::Colour(0xff7fbfbf).withMultipliedSaturation(0.9f);
    EXPECT_NEAR(shown.getRed(), expected.getRed(), 2) << "status bar";
    EXPECT_NEAR(shown.getGreen(), expected.getGreen(), 2) << "status bar";
    EXPECT_NEAR(shown.getBlue(), expected.getBlue(), 2) << "status bar";
    expect_matches_reference(image, "editor_default.png");
}

} // namespace

namespace {

// On screen: nothing repaints while nothing changes; the knob painter is counted through the
// look-and-feel's rotary hook.
TEST(editor_on_screen, an_idle_editor_paints_nothing_after_its_first_paint)
{
    editor_host host;
    auto window = host.open();
    int knob_paints = 0;
    window->look_and_feel.draw_rotary_slider_hook = [&](juce::Graphics& g, int x, int y, int w, int h, float pos,
                                                        float a0, float a1, juce::Slider& s) {
        ++knob_paints;
        qelm::draw_rotary_slider(g, x, y, w, h, pos, a0, a1, s);
    };
    // A temporary window, which the window manager leaves at its own size.
    window->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window->setVisible(true);
    ASSERT_TRUE(pump_until([&] { return knob_paints > 0; }));
    pump(500);
    EXPECT_EQ(window->getWidth(), 1126);

    knob_paints = 0;
    pump(2000);
    EXPECT_EQ(knob_paints, 0) << "idle";

    window->removeFromDesktop();
}

} // namespace
