#include "gui/toggle_buttons.h"

#include "gui/value_told_at_once.h"

#include <cmath>

namespace qelm::detail {

toggle_buttons_impl::toggle_buttons_impl(xspan<button> group_buttons)
    : buttons(group_buttons), param_slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox)
{
    tell_changes_at_once(param_slider.getValueObject());
}

toggle_buttons_impl::~toggle_buttons_impl()
{
    detach();
}

std::uint32_t toggle_buttons_impl::low_bits() const
{
    return buttons.size() >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << buttons.size()) - 1;
}

void toggle_buttons_impl::init(char const* param_id, char const* const* texts, juce::Component& parent,
                               parameter_follower& follower)
{
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto& b = buttons[i];
        b.setName(texts[i]);
        tell_changes_at_once(b.getToggleStateValue());
        b.addListener(this);
        b.setButtonText(texts[i]);
        b.setLookAndFeel(&parent.getLookAndFeel());
        b.setClickingTogglesState(true);
        parent.addAndMakeVisible(b);
    }
    param_slider.addListener(this);
    // The link's first value sets the buttons; 0 equals the slider's own start and leaves them off.
    attach(param_id, follower, param_slider, buttons[0]);
}

std::uint32_t toggle_buttons_impl::group_mates(std::size_t i) const
{
    std::uint32_t mates = 0;
    if (group_ids[i] != 0)
        for (std::size_t j = 0; j < buttons.size(); ++j)
            if (j != i && group_ids[j] == group_ids[i])
                mates |= std::uint32_t{1} << j;
    return mates;
}

void toggle_buttons_impl::set_radio_group(int group_id, int first, int last)
{
    std::uint32_t bits = 0;
    for (int i = first; i <= last; ++i) {
        bits |= std::uint32_t{1} << i;
        group_ids[static_cast<std::size_t>(i)] = group_id;
    }
    if (group_id != 0) {
        radio_mask |= bits;
        click_off_mask |= bits;
    } else {
        radio_mask &= ~bits;
        click_off_mask &= ~bits;
    }
}

void toggle_buttons_impl::buttonClicked(juce::Button* clicked)
{
    std::size_t i = 0;
    while (i < buttons.size() && &buttons[i] != clicked)
        ++i;
    if (i == buttons.size())
        return;

    // The click has toggled the button already.
    std::uint32_t const bit = std::uint32_t{1} << i;
    bool new_state = clicked->getToggleState();
    if ((radio_mask & bit) != 0) {
        if (new_state) {
            // A member switched on switches the rest of its group off, in the same write.
            auto const mates = group_mates(i);
            for (std::size_t j = 0; j < buttons.size(); ++j)
                if ((mates & (std::uint32_t{1} << j)) != 0)
                    buttons[j].setToggleState(false, juce::dontSendNotification);
            state_mask &= ~mates;
        } else if ((click_off_mask & bit) == 0) {
            // The active member clicked again stays on.
            clicked->setToggleState(true, juce::dontSendNotification);
            new_state = true;
        }
    }
    state_mask = (state_mask & ~bit) | (new_state ? bit : 0);
    // Written in the click's own message. The follower hands the parameter's value to the hidden
    // slider at its ticks, and a tick falling between the click and a later write (one showing the
    // host's echo of the last value, say) would find the slider ahead of the parameter, set it back
    // and, with that synchronous change, cancel the write still pending: the click would be lost.
    param_slider.setValue(static_cast<double>(state_mask), juce::sendNotificationSync);
}

void toggle_buttons_impl::sliderValueChanged(juce::Slider* changed)
{
    if (changed != &param_slider)
        return;
    // Bits at N and above belong to no button.
    auto const v = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::trunc(param_slider.getValue()))) & low_bits();
    if (v == state_mask)
        return;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        std::uint32_t const bit = std::uint32_t{1} << i;
        if (((v ^ state_mask) & bit) == 0)
            continue;
        // Without notification: a value from the parameter is never written back.
        buttons[i].setToggleState((v & bit) != 0, juce::dontSendNotification);
        state_mask = (state_mask & ~bit) | (v & bit);
    }
}

} // namespace qelm::detail
