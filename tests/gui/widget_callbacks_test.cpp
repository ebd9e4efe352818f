// What the widget parts report through their mouse and drop callbacks, the drag they start, and the
// separator line.

#include "gui/support/gui_test_kit.h"
#include "gui/widget_kit.h"
#include "parameters/choice_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace qelm::gui_test;

// One call of a mouse callback, kept for checking after the events. A wheel report's extra holds a
// reference to the caller's wheel details, so those must outlive the list of reports.
struct report {
    qelm::widget_variant part;
    qelm::mouse_event::type type;
    qelm::mouse_event_extra extra;
};

TEST(mouse_callbacks, each_part_reports_its_kind_after_its_own_handler)
{
    // The widgets are declared after the state, the follower and the parent they are bound to, so
    // they are destroyed before them.
    small_state processor;
    qelm::parameter_follower follower{processor.state, processor.changes};
    juce::Component parent;
    qelm::slider_ext knob;
    knob.init("volume_01", "Gain", "dB", parent, follower, 12.0);
    qelm::combobox_ext box;
    box.init("routing", "Routing", qelm::parameters::choices::routing.named, 7, false, parent, follower);

    std::vector<report> reports;
    // What the framework's own handler had done when the callback ran.
    double knob_value_seen = 0.0;
    // Set from inside the callback: it can be true only if the button's own press handling ran
    // before the report.
    bool button_down_seen = false;
    int box_id_seen = 0;
    knob.slider.mouse_callback = [&](qelm::widget_variant part, qelm::mouse_event::type type, juce::MouseEvent const&,
                                     qelm::mouse_event_extra extra) {
        reports.push_back({part, type, extra});
        knob_value_seen = knob.slider.getValue();
    };
    box.next_button.mouse_callback = [&](qelm::widget_variant part, qelm::mouse_event::type type,
                                         juce::MouseEvent const&, qelm::mouse_event_extra extra) {
        reports.push_back({part, type, extra});
        button_down_seen = box.next_button.isDown();
    };
    box.box.mouse_callback = [&](qelm::widget_variant part, qelm::mouse_event::type type, juce::MouseEvent const&,
                                 qelm::mouse_event_extra extra) {
        reports.push_back({part, type, extra});
        box_id_seen = box.box.getSelectedId();
    };

    // Moves the knob away from its default first; otherwise the double click's reset to 0 could
    // not be told from no reset at all.
    knob.slider.setValue(-20.0, juce::sendNotificationSync);
    knob.slider.mouseDoubleClick(mouse_event_at_centre(knob.slider, juce::ModifierKeys::leftButtonModifier, 2));
    knob.slider.mouseMagnify(mouse_event_at_centre(knob.slider, {}), 1.25f);
    box.next_button.mouseDown(mouse_event_at_centre(box.next_button, juce::ModifierKeys::leftButtonModifier));
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = -0.25f; // one item down
    box.box.mouseWheelMove(mouse_event_at_centre(box.box, {}), wheel);

    // Stops here on a wrong count, as the checks below index the list. The order is that of the
    // calls above: double click, magnify, button press, wheel.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].part.index(), 1u);
    EXPECT_EQ(std::get<juce::Slider*>(reports[0].part), &knob.slider);
    EXPECT_EQ(reports[0].type, qelm::mouse_event::double_click);
    // A double click leaves the extra at its first alternative, where magnify carries the scale
    // factor and the wheel a reference to its details.
    EXPECT_EQ(reports[0].extra.index(), 0u);
    EXPECT_EQ(reports[1].type, qelm::mouse_event::magnify);
    EXPECT_EQ(std::get<float>(reports[1].extra), 1.25f);
    EXPECT_NEAR(knob_value_seen, 0.0, 1e-5) << "the double click had set the default (within the framework's float rounding)";

    EXPECT_EQ(reports[2].part.index(), 2u);
    EXPECT_EQ(std::get<juce::Button*>(reports[2].part), &box.next_button);
    EXPECT_EQ(reports[2].type, qelm::mouse_event::down);
    EXPECT_TRUE(button_down_seen);

    EXPECT_EQ(reports[3].part.index(), 3u);
    EXPECT_EQ(std::get<juce::ComboBox*>(reports[3].part), &box.box);
    EXPECT_EQ(reports[3].type, qelm::mouse_event::wheel_move);
    // Compares addresses: the callback gets the caller's own wheel object, not a copy of it.
    EXPECT_EQ(&std::get<std::reference_wrapper<juce::MouseWheelDetails const>>(reports[3].extra).get(), &wheel);
    EXPECT_EQ(box_id_seen, 2) << "the wheel had stepped the box";
    // Releases the button that the press above left down. It comes after the checks because the
    // release goes through the same callback; the pump then delivers what it posted.
    box.next_button.mouseUp(mouse_event_at_centre(box.next_button, {}));
    pump();
}

TEST(mouse_callbacks, a_label_reports_its_layout_after_its_own)
{
    qelm::add_juce_component_callbacks<juce::Label> label;
    int calls = 0;
    label.resized_callback = [&](juce::Label& l) {
        EXPECT_EQ(&l, &label);
        EXPECT_EQ(l.getWidth(), 80);
        ++calls;
    };
    // Setting the size lays the label out within the call, so the count is checked without pumping
    // messages. The callback already sees the new width of 80.
    label.setSize(80, 20);
    EXPECT_EQ(calls, 1);
}

TEST(drop_callbacks, a_query_without_callback_answers_false_and_the_callback_decides_otherwise)
{
    qelm::add_juce_mouse_callbacks<juce::ComboBox> target;
    juce::Component source;
    juce::DragAndDropTarget::SourceDetails const details{juce::var("Effect"), &source, {3, 4}};
    // These three calls run with no callback set: the query answers false, and the enter and drop
    // must simply pass.
    EXPECT_FALSE(target.isInterestedInDragSource(details));
    target.itemDragEnter(details);
    target.itemDropped(details);

    std::vector<qelm::drop_event::type> seen;
    target.drop_callback = [&](qelm::widget_variant part, juce::DragAndDropTarget::SourceDetails const& d,
                               qelm::drop_event::type type) {
        EXPECT_EQ(std::get<juce::ComboBox*>(part), &target);
        EXPECT_EQ(d.sourceComponent.get(), &source);
        seen.push_back(type);
        // True for the query alone, so the positive answer below can come only from this callback.
        // The query is itself recorded, which makes five entries for five calls.
        return type == qelm::drop_event::is_interested;
    };
    EXPECT_TRUE(target.isInterestedInDragSource(details));
    target.itemDragEnter(details);
    target.itemDragMove(details);
    target.itemDragExit(details);
    target.itemDropped(details);
    EXPECT_EQ(seen, (std::vector<qelm::drop_event::type>{qelm::drop_event::is_interested, qelm::drop_event::drag_enter,
                                                         qelm::drop_event::drag_move, qelm::drop_event::drag_exit,
                                                         qelm::drop_event::dropped}));
}

TEST(drag, a_draggable_box_starts_one_drag_per_gesture_and_a_plain_one_none)
{
    small_state processor;
    qelm::parameter_follower follower{processor.state, processor.changes};
    test_window window;
    qelm::combobox_ext source;
    source.init("fx_type_01", "Effect", qelm::parameters::choices::fx_type.named, 18, true, window, follower);
    qelm::combobox_ext target;
    target.init("fx_type_02", "Effect 2", qelm::parameters::choices::fx_type.named, 18, true, window,
                follower);
    // The source covers y 40 to 64 and the target y 200 to 224, both x 40 to 200. A release at
    // (100, 212) in the window is therefore on the target, and one at (400, 100) is on neither
    // box.
    source.box.setBounds(40, 40, 160, 24);
    target.box.setBounds(40, 200, 160, 24);
    std::vector<qelm::drop_event::type> target_events;
    target.box.drop_callback = [&](qelm::widget_variant, juce::DragAndDropTarget::SourceDetails const& d,
                                   qelm::drop_event::type type) {
        EXPECT_EQ(d.sourceComponent.get(), &source.box);
        target_events.push_back(type);
        // Answers true to the interest query too, so the target is offered the drop.
        return true;
    };
    window.show_on_screen();

    auto const left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    // One gesture from the box: press, drag down onto the other box in steps, release there.
    auto const gesture = [&](juce::Component& from, juce::Point<int> to_in_window) {
        juce::Point<int> const start{20, 12};
        peer_mouse(from, start, left);
        // Mouse positions are given relative to the box where the press happened, even once the
        // pointer has left it. For the source at (40, 40), window point (100, 212) becomes (60,
        // 172), and the four steps go to (30, 52), (40, 92), (50, 132) and (60, 172).
        auto const to = from.getLocalPoint(&window, to_in_window);
        for (int step = 1; step <= 4; ++step)
            peer_mouse(from, start + (to - start) * step / 4, left);
        // The same position with no button held is the release.
        peer_mouse(from, to, {});
        // A press on a choice box can open its menu, also from a message handled later, so menus
        // are dismissed before and after the pump.
        juce::PopupMenu::dismissAllActiveMenus();
        pump(50);
        juce::PopupMenu::dismissAllActiveMenus();
        pump();
    };

    gesture(source.box, {400, 100});
    EXPECT_EQ(window.drags_started, 0) << "not draggable";

    source.box.draggable = true;
    gesture(source.box, {100, 212});
    EXPECT_EQ(window.drags_started, 1);
    EXPECT_EQ(window.last_drag_description.toString(), "Effect");
    // The framework ends a released drag from a timer.
    EXPECT_TRUE(pump_until([&] { return !window.isDragAndDropActive(); }));
    // Looks for the drop alone, since the number of move events before it is not fixed here.
    EXPECT_NE(std::ranges::find(target_events, qelm::drop_event::dropped), target_events.end());

    // A second gesture counts one more drag although it has several drag steps, so the box is
    // ready again once the first drag has ended.
    gesture(source.box, {100, 212});
    EXPECT_EQ(window.drags_started, 2);
}

TEST(vertical_line, draws_two_pixels_wide_at_its_edge_and_leaves_four_pixels_free_at_both_ends)
{
    for (bool left_edge : {true, false}) {
        SCOPED_TRACE(left_edge ? "left edge" : "right edge");
        qelm::vertical_line line;
        line.left_edge = left_edge;
        line.setColour(juce::ComboBox::outlineColourId, juce::Colours::white);
        line.setSize(10, 40);
        // Starts fully transparent, so an alpha of 0 below means that nothing was painted there.
        juce::Image image(juce::Image::ARGB, 10, 40, true);
        {
            // The graphics context ends with this block, before any pixel is read.
            juce::Graphics g(image);
            line.paintEntireComponent(g, false);
        }
        // A line of thickness 2 on the edge covers one column inside the bounds (at the right edge the
        // rasteriser's coverage comes out a hair below full).
        int const drawn_column = left_edge ? 0 : 9;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 10; ++x) {
                // With a height of 40 the line fills rows 4 to 35; rows 0 to 3 and 36 to 39 stay
                // empty.
                bool const expected = x == drawn_column && y >= 4 && y < 36;
                auto const alpha = image.getPixelAt(x, y).getAlpha();
                EXPECT_TRUE(expected ? alpha >= 250 : alpha == 0) << x << ", " << y << ": " << int{alpha};
            }
        }
    }
}

} // namespace
