#pragma once

// How the editor's widget parts report the mouse and drag-and-drop events they receive: each part holds
// one mouse callback and one drop callback, which learn the part as a variant of the framework widget
// kinds. The framework widget handles every event first; an empty callback forwards nothing.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <variant>

namespace qelm {

// Alternative 1 comes from a knob, 2 from a text button, 3 from a combo box; the others are never sent
// by the kit.
using widget_variant =
    std::variant<std::monostate, juce::Slider*, juce::Button*, juce::ComboBox*, juce::Label*, juce::Drawable*>;

namespace mouse_event {
// One value per mouse handler of the framework, in the framework's order.
enum type : std::uint8_t { move, enter, exit, down, drag, up, double_click, wheel_move, magnify };
} // namespace mouse_event

// The wheel details for wheel_move, the scale factor for magnify, nothing for the others.
using mouse_event_extra = std::variant<std::monostate, std::reference_wrapper<juce::MouseWheelDetails const>, float>;

using mouse_callback_type =
    std::function<void(widget_variant, mouse_event::type, juce::MouseEvent const&, mouse_event_extra)>;

namespace drop_event {
enum type : std::uint8_t { is_interested, drag_enter, drag_move, drag_exit, dropped };
} // namespace drop_event

// The result answers is_interested (true: the widget accepts the dragged item) and is ignored otherwise.
using drop_callback_type =
    std::function<bool(widget_variant, juce::DragAndDropTarget::SourceDetails const&, drop_event::type)>;

// A framework widget whose mouse and drop events also reach the two callbacks, and which starts a
// drag of itself while `draggable` is set.
template <class T>
class add_juce_mouse_callbacks : public T, public juce::DragAndDropTarget {
public:
    using T::T;

    mouse_callback_type mouse_callback;
    bool draggable = false;
    drop_callback_type drop_callback;

    void mouseMove(juce::MouseEvent const& e) override
    {
        T::mouseMove(e);
        forward(mouse_event::move, e, {});
    }

    void mouseEnter(juce::MouseEvent const& e) override
    {
        T::mouseEnter(e);
        forward(mouse_event::enter, e, {});
    }

    void mouseExit(juce::MouseEvent const& e) override
    {
        T::mouseExit(e);
        forward(mouse_event::exit, e, {});
    }

    void mouseDown(juce::MouseEvent const& e) override
    {
        T::mouseDown(e);
        keep_drag_on_events();
        forward(mouse_event::down, e, {});
    }

    void mouseDrag(juce::MouseEvent const& e) override
    {
        T::mouseDrag(e);
        keep_drag_on_events();
        forward(mouse_event::drag, e, {});
        if (!draggable)
            return;
        // One drag per gesture: the further drag events of the gesture find it active.
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
            container != nullptr && !container->isDragAndDropActive())
            container->startDragging(juce::var(this->getName()), this, juce::ScaledImage(), false, nullptr, nullptr);
    }

    void mouseUp(juce::MouseEvent const& e) override
    {
        T::mouseUp(e);
        forward(mouse_event::up, e, {});
    }

    void mouseDoubleClick(juce::MouseEvent const& e) override
    {
        T::mouseDoubleClick(e);
        forward(mouse_event::double_click, e, {});
    }

    void mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel) override
    {
        T::mouseWheelMove(e, wheel);
        forward(mouse_event::wheel_move, e, std::cref(wheel));
    }

    void mouseMagnify(juce::MouseEvent const& e, float scale) override
    {
        T::mouseMagnify(e, scale);
        forward(mouse_event::magnify, e, scale);
    }

    bool isInterestedInDragSource(SourceDetails const& details) override
    {
        bool defer = false;
        bool const own_answer = drag_interest_override(details, defer);
        if (!defer)
            return own_answer;
        return drop_callback ? drop_callback(as_variant(), details, drop_event::is_interested) : false;
    }

    // A widget may answer the interest query itself by leaving `defer` clear; the kit's widgets hand
    // it to the drop callback.
    virtual bool drag_interest_override(SourceDetails const& /*details*/, bool& defer)
    {
        defer = true;
        return false;
    }

    void itemDragEnter(SourceDetails const& details) override { drop(details, drop_event::drag_enter); }
    void itemDragMove(SourceDetails const& details) override { drop(details, drop_event::drag_move); }
    void itemDragExit(SourceDetails const& details) override { drop(details, drop_event::drag_exit); }
    void itemDropped(SourceDetails const& details) override { drop(details, drop_event::dropped); }

private:
    widget_variant as_variant()
    {
        if constexpr (std::is_base_of_v<juce::Slider, T>)
            return static_cast<juce::Slider*>(this);
        else if constexpr (std::is_base_of_v<juce::Button, T>)
            return static_cast<juce::Button*>(this);
        else {
            static_assert(std::is_base_of_v<juce::ComboBox, T>, "a knob, a button or a combo box");
            return static_cast<juce::ComboBox*>(this);
        }
    }

    // A combo box repeats its drags from a timer that reads the live pointer and buttons from the window
    // system. Behind a busy message thread that timer runs before the events still queued, and the live
    // "button up" it writes into the framework's state turns the next queued move into the release: a
    // drop then lands where the pointer was, not where the button went up. A widget that can be dragged
    // away stops the repeat, so that a drag follows its own events only.
    void keep_drag_on_events()
    {
        if (draggable)
            juce::Component::beginDragAutoRepeat(0);
    }

    void forward(mouse_event::type type, juce::MouseEvent const& e, mouse_event_extra extra)
    {
        if (mouse_callback)
            mouse_callback(as_variant(), type, e, extra);
    }

    void drop(SourceDetails const& details, drop_event::type type)
    {
        if (drop_callback)
            drop_callback(as_variant(), details, type);
    }
};

// A framework component that reports its layout: `resized_callback`, when set, runs after the
// component's own resized().
template <class T>
class add_juce_component_callbacks : public T {
public:
    std::function<void(T&)> resized_callback;

    void resized() override
    {
        T::resized();
        if (resized_callback)
            resized_callback(*this);
    }
};

} // namespace qelm
