// Editors of several instances on the desktop side by side, as a host shows them. Each draws with a
// look of its own, and opening or closing one leaves the others' widgets and the process's default look
// as they were: a new default is told to every component on the desktop, and a choice box told of a
// new look makes its text box anew. The windows an editor opens of its own (popup menus, the About
// dialog, the data-entry field, a channel name's text field), which are no children of it or are
// top-level windows that inherit no look, take the editor's.

#include "gui/editor.h"
#include "gui/support/editor_host.h"
#include "gui/support/gui_test_kit.h"
#include "gui/support/snapshot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace qelm::gui_test;
using namespace qelm::parameters;
using qelm::editor::editor;

// The text box a choice box made last; a box told of a new look makes another and deletes this one.
juce::Component* text_box_of(juce::ComboBox& box)
{
    for (auto* child : box.getChildren())
        if (dynamic_cast<juce::Label*>(child) != nullptr)
            return child;
    return nullptr;
}

// The desktop's newest window: the one opened last.
juce::Component* newest_window()
{
    auto& desktop = juce::Desktop::getInstance();
    return desktop.getNumComponents() > 0 ? desktop.getComponent(desktop.getNumComponents() - 1) : nullptr;
}

std::unique_ptr<editor> open_on_screen(editor_host& host)
{
    auto window = host.open();
    show_on_screen(*window, juce::ComponentPeer::windowIsTemporary);
    return window;
}

TEST(editors_side_by_side, opening_and_closing_others_rebuilds_no_widget_of_an_editor_and_keeps_the_default_look)
{
    auto* const default_look = &juce::LookAndFeel::getDefaultLookAndFeel();
    program_host first_host;
    ASSERT_TRUE(first_host.load_program(0));
    auto first = open_on_screen(first_host);
    ASSERT_EQ(first->getWidth(), 1126) << "the display is 1920 x 1080: 90 % of its height";
    auto& first_box = qelm::widget<fx_type>(first->widgets, 1).box;
    juce::Component::SafePointer<juce::Component> const first_text_box(text_box_of(first_box));
    ASSERT_NE(first_text_box, nullptr);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), default_look);

    {
        editor_host second_host;
        editor_host third_host;
        auto second = open_on_screen(second_host);
        auto third = open_on_screen(third_host);
        pump();
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), default_look);
        EXPECT_NE(first_text_box, nullptr) << "the first editor's widgets were rebuilt";
        // Each editor's widgets draw with that editor's look.
        for (auto* window : {first.get(), second.get(), third.get()}) {
            EXPECT_EQ(&qelm::widget<fx_type>(window->widgets, 8).box.getLookAndFeel(), &window->look_and_feel);
            EXPECT_EQ(&qelm::widget<volume>(window->widgets, 3).slider.getLookAndFeel(), &window->look_and_feel);
            EXPECT_EQ(&qelm::widget<wet_pan>(window->widgets, 5).label.getLookAndFeel(), &window->look_and_feel);
        }
        EXPECT_NE(&second->look_and_feel, &third->look_and_feel);
    }
    pump();
    // The last of the others closed: the default is still the one the process had.
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), default_look);
    EXPECT_NE(first_text_box, nullptr) << "the first editor's widgets were rebuilt";

    // The editor left looks as it did alone.
    auto const image = first->createComponentSnapshot(first->getLocalBounds(), true, 1.0f);
    expect_matches_reference(image, "editor_program_0.png");

    // The check's control: a new look told to the editor makes the box's text box anew.
    first->sendLookAndFeelChange();
    EXPECT_EQ(first_text_box, nullptr);
    EXPECT_NE(text_box_of(first_box), nullptr);

    first.reset();
    pump();
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), default_look);
}

TEST(editors_side_by_side, the_windows_an_editor_opens_take_its_look_with_another_editor_opened_after_it)
{
    editor_host first_host;
    editor_host second_host;
    auto first = open_on_screen(first_host);
    auto second = open_on_screen(second_host);
    auto& look = first->look_and_feel;

    // An effect box's menu: a window of its own on the desktop.
    auto& box = qelm::widget<fx_type>(first->widgets, 2).box;
    box.showPopup();
    auto* menu = newest_window();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu, first.get());
    ASSERT_NE(menu, second.get());
    EXPECT_EQ(&menu->getLookAndFeel(), &look) << "the effect menu";
    juce::PopupMenu::dismissAllActiveMenus();
    pump();

    // The About dialog, another window of its own.
    first->open_about_dialog();
    ASSERT_EQ(first->open_dialog_count(), 1);
    auto* dialog = dynamic_cast<juce::DialogWindow*>(newest_window());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(&dialog->getLookAndFeel(), &look) << "the About dialog";
    ASSERT_NE(dialog->getContentComponent(), nullptr);
    EXPECT_EQ(&dialog->getContentComponent()->getLookAndFeel(), &look) << "the About text";
    dialog->exitModalState(0);
    pump();

    // The field a right click opens over a knob, a child of the top-level window.
    auto& knob = qelm::widget<volume>(first->widgets, 1).slider;
    knob.open_entry();
    ASSERT_TRUE(knob.entry_window.has_value() && knob.entry_editor.has_value());
    EXPECT_EQ(&knob.entry_window->getLookAndFeel(), &look) << "the data-entry window";
    EXPECT_EQ(&knob.entry_editor->getLookAndFeel(), &look) << "the data-entry field";
    knob.entry_window->exitModalState(0);
    knob.entry_window->setVisible(false);
    pump();

    // A channel name's field, which the label makes when clicked.
    auto& name = first->bus_labels[0];
    name.showEditor();
    ASSERT_NE(name.getCurrentTextEditor(), nullptr);
    EXPECT_EQ(&name.getCurrentTextEditor()->getLookAndFeel(), &look) << "the channel name's field";
    name.hideEditor(true);
    pump();
}

} // namespace
