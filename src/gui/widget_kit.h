#pragma once

// The widgets through which the editor shows and changes parameters: the knob (slider_ext) and the
// choice box (combobox_ext); the button group is in toggle_buttons.h.
//
// Every widget is split in two. A hidden bound part (a plain slider or combo box, never shown) is kept
// equal to the parameter by a link (parameter_follower.h); the visible part is what the user sees and
// moves. The widget listens to both and copies each change of one into the other, so the visible part
// may differ from the parameter: a knob may stop short of the parameter's range end, a choice box shows
// only the named choices, sorted and under section headings. Widgets never write a parameter
// themselves: the visible part's change reaches the hidden part with a synchronous notification and the
// link writes. So a hidden part never holds, past the message that changed it, a value not yet written:
// the follower's next tick would take it for a stale one and set the parameter's back. A `busy` flag
// stops the echo of a widget's own copy. Message thread only.

#include "gui/data_entry_slider.h"
#include "gui/parameter_follower.h"
#include "gui/widget_callbacks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace qelm {

namespace detail {

// Holds the link of a widget's hidden part, once bound.
template <class Link>
class has_link {
public:
    // Releases any previous link first, so two never drive one part. An id the follower's state does
    // not hold leaves the part unbound. `shown_by` is the visible part, whose visibility decides
    // whether the widget is shown.
    template <class Part>
    void attach(char const* param_id, parameter_follower& follower, Part& part, juce::Component const& shown_by)
    {
        detach();
        if (auto* parameter = follower.state.getParameter(param_id)) {
            link.emplace(follower, *parameter, part);
            link->shown_through(&shown_by);
        }
    }

    void detach() { link.reset(); }

    // The hidden part takes the parameter's value now, as a widget about to be shown needs it.
    void follow_now()
    {
        if (link)
            link->show_current();
    }

    std::optional<Link> link;

protected:
    ~has_link() = default;
};

// The common base of every parameter-bound widget.
template <class Widget>
class widget_base {
protected:
    ~widget_base() = default;
};

} // namespace detail

class slider_ext : public detail::has_link<slider_link>,
                   public juce::Slider::Listener,
                   public detail::widget_base<slider_ext> {
public:
    // Made out of line, as the destructor: the collection makes one for each of hundreds of families.
    slider_ext();
    ~slider_ext() override;

    // Binds the knob to the parameter `param_id` and adds its visible parts to `parent`. The knob
    // travels from the parameter's range start to `visible_end` (short of the range end for a choice
    // whose list is padded with reserved entries) and shows the parameter's own texts followed by
    // `suffix`.
    void init(char const* param_id, char const* name, char const* suffix, juce::Component& parent,
              parameter_follower& follower, double visible_end);

    // Names and styles the knob and its label and adds both to `parent`, visible.
    void set_name_and_suffix(char const* name, char const* suffix, juce::Component& parent);

    // The bound slider's start, interval, skew, default and texts onto the knob, with `visible_end`.
    void copy_paramslider_settings(double visible_end);

    void sliderValueChanged(juce::Slider* changed) override;

    add_juce_mouse_callbacks<detail::slider_w_data_entry> slider;
    add_juce_component_callbacks<juce::Label> label;
    // Called after each synchronisation; empty unless set.
    std::function<void(slider_ext&)> on_change;
    juce::Slider param_slider;
    bool busy = false;
};

class combobox_ext : public detail::has_link<combo_box_link>,
                     public juce::ComboBox::Listener,
                     public detail::widget_base<combobox_ext> {
public:
    combobox_ext();
    ~combobox_ext() override;

    // Binds the box to the choice parameter `param_id`. `choices` are the parameter's named choices in
    // parameter order and `reserved` the count of reserved entries after them. The visible box holds
    // the named choices (sorted by text when `sort` is set; a text ":Heading rest" shows as "rest"
    // under the section heading "Heading"); the hidden box holds every choice in parameter order. In
    // both, choice k has the id k + 1. A parameter holding a reserved choice leaves the visible box
    // without selection and is not written.
    void init(char const* param_id, char const* name, std::span<std::string_view const> choices, int reserved,
              bool sort, juce::Component& parent, parameter_follower& follower);

    void comboBoxChanged(juce::ComboBox* changed) override;

    // The click actions of the step buttons: the next enabled item below (Prev) or above (Next) the
    // selected one in the visible box's order, wrapping at the ends; nothing when there is none.
    void select_previous();
    void select_next();

    add_juce_mouse_callbacks<juce::ComboBox> box;
    add_juce_mouse_callbacks<juce::TextButton> prev_button;
    add_juce_mouse_callbacks<juce::TextButton> next_button;
    // Called after each synchronisation; empty unless set.
    std::function<void(combobox_ext&)> on_change;
    juce::ComboBox param_box;
    bool busy = false;

private:
    // The visible box takes the hidden box's choice.
    void show_choice(juce::NotificationType notification);
    void select_first_enabled(int start, int step);
};

// A transparent component that holds widgets and takes the mouse only where one of them is.
class widget_layer : public juce::Component {
public:
    widget_layer() { setInterceptsMouseClicks(false, true); }
};

// A separator line at the left or the right edge of its bounds.
class vertical_line : public juce::Component {
public:
    void paint(juce::Graphics& g) override;

    bool left_edge = true;
};

} // namespace qelm
