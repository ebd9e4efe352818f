#pragma once

// A row of N toggle buttons that shows one integer parameter bit by bit: button i is bit i (button 0
// the lowest). The mixer uses it for the routing matrix, the sends, mute/solo and the channel
// modifiers. Like the other bound widgets it keeps the parameter in a hidden slider bound by a link
// (parameter_follower.h). Chosen buttons can form a radio group, whose members exclude each other while
// still letting the user switch all of them off. The row keeps its groups itself rather than in the
// framework's radio groups: a framework radio button switched on searches every other child of its
// parent for the members to switch off, and the editor, their parent, has thousands of children, a
// search for every value a host sets. Message thread only.

#include "gui/widget_callbacks.h"
#include "gui/widget_kit.h"
#include "platform/xspan.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qelm {

namespace detail {

class toggle_buttons_impl : public juce::Button::Listener,
                            public juce::Slider::Listener,
                            public has_link<slider_link>,
                            public widget_base<toggle_buttons_impl> {
public:
    using button = add_juce_mouse_callbacks<juce::TextButton>;

    ~toggle_buttons_impl() override;

    // Names button i and gives it the text texts[i] (N entries), adds the buttons to `parent` and binds
    // the group to the bit-mask parameter `param_id`, whose value then sets the buttons.
    void init(char const* param_id, char const* const* texts, juce::Component& parent, parameter_follower& follower);

    // Puts buttons first to last (inclusive) into the radio group `group_id`, or out of any group for
    // 0. The groups are the row's own: the buttons of other rows and widgets are never switched by
    // them. Buttons are not switched by joining: they keep showing the parameter.
    void set_radio_group(int group_id, int first, int last);

    void buttonClicked(juce::Button* clicked) override;
    void sliderValueChanged(juce::Slider* changed) override;

    xspan<button> buttons;
    juce::Slider param_slider;
    // The mask as last written to or taken from the parameter.
    std::uint32_t state_mask = 0;
    // Members of a radio group; clicking the active member of a group switches it off.
    std::uint32_t radio_mask = 0;
    std::uint32_t click_off_mask = 0;
    // The radio group of each button, 0 for none.
    std::array<int, 32> group_ids{};

protected:
    explicit toggle_buttons_impl(xspan<button> group_buttons);

private:
    std::uint32_t low_bits() const;
    // The other members of button i's radio group.
    std::uint32_t group_mates(std::size_t i) const;
};

} // namespace detail

template <std::size_t N>
class toggle_buttons final : public detail::toggle_buttons_impl {
    static_assert(N >= 1 && N <= 32, "the masks are 32 bits wide");

public:
    toggle_buttons() : toggle_buttons_impl({button_array.data(), N}) {}
    ~toggle_buttons() override { detach(); }

    std::array<button, N> button_array;
};

} // namespace qelm
