// The editor's channel logic: the hover text, the effect pages of each channel, the routing's limits on
// the send and input/output buttons, and the copy or swap of an effect between channels by dropping
// one channel's effect box on another's. Every decision reads the widgets' current state; nothing is
// kept between calls except what the widgets show (visibility, enabled flags, the page buttons' states).

#include "gui/editor.h"
#include "mixer/routing.h"

#include <algorithm>

namespace qelm::editor {

namespace {

using namespace qelm::parameters;

constexpr int no_effect_id = 1;
constexpr int first_effect_id = 2;
constexpr int last_effect_id = first_effect_id + effect_count - 1;
constexpr std::size_t first_effect_family = effect_family_starts[0];

constexpr bool is_effect_id(int id) noexcept
{
    return id >= first_effect_id && id <= last_effect_id;
}

constexpr bool is_crossover_id(int id) noexcept
{
    return is_crossover_index(id - first_effect_id);
}

// An effect a channel can hold: the crossovers need channel 1's global parameters.
constexpr bool is_effect_of_channel(int id, unsigned channel) noexcept
{
    return is_effect_id(id) && (channel == 0 || !is_crossover_id(id));
}

// The channel's send to the next channel and its dry-minus-wet twin.
constexpr std::size_t send_button(unsigned channel) noexcept
{
    return channel;
}
constexpr std::size_t dry_minus_wet_button(unsigned channel) noexcept
{
    return channel + 7;
}

bool is_last_of_group(unsigned channel, int group_size) noexcept
{
    return (static_cast<int>(channel) + 1) % group_size == 0;
}

// Reads both values before writing either, so a swap never reads its own write.
void exchange(slider_ext& destination, slider_ext& source, juce::NotificationType notification, bool swap)
{
    double const old_destination = destination.slider.getValue();
    double const value = source.slider.getValue();
    destination.slider.setValue(value, notification);
    if (swap)
        source.slider.setValue(old_destination, notification);
}

template <class... Families>
void exchange_mix(widget_collection& widgets, unsigned destination, unsigned source)
{
    (exchange(widget<Families>(widgets, static_cast<int>(destination) + 1),
              widget<Families>(widgets, static_cast<int>(source) + 1), juce::sendNotificationAsync, true),
     ...);
}

} // namespace

void hide_slider_ext(slider_ext& knob)
{
    knob.slider.setVisible(false);
    knob.label.setVisible(false);
}

void show_slider_ext(slider_ext& knob)
{
    // A hidden knob may still wait for the value a host gave its parameter.
    knob.follow_now();
    knob.slider.setVisible(true);
    knob.label.setVisible(true);
}

slider_ext* editor::effect_knob(std::size_t family, unsigned channel) const
{
    return effect_knobs[family - first_effect_family][channel];
}

combobox_ext& editor::fx_box(unsigned channel)
{
    return widget<fx_type>(widgets, static_cast<int>(channel) + 1);
}

juce::TextButton& editor::page_button(unsigned channel, int page)
{
    return page_buttons[channel * pages_per_channel + static_cast<unsigned>(page)];
}

// --- hover text ---------------------------------------------------------------------------------------

void editor::on_widget_mouse_event(widget_variant widget, mouse_event::type type, juce::MouseEvent const&,
                                   mouse_event_extra)
{
    juce::String text;
    juce::Component* component = nullptr;
    if (auto* const* slider = std::get_if<juce::Slider*>(&widget)) {
        auto& s = **slider;
        component = *slider;
        auto const suffix = s.getTextValueSuffix();
        text = s.getName();
        if (suffix.isNotEmpty())
            text << " (" << suffix << ")";
        text << ": " << s.getTextFromValue(s.getValue()).removeCharacters(suffix);
        text = text.trim();
    } else if (auto* const* button = std::get_if<juce::Button*>(&widget)) {
        auto const& b = **button;
        component = *button;
        text = b.getName();
        if (!text.endsWith(" Next") && !text.endsWith(" Prev"))
            text << ": " << (b.getToggleState() ? "On" : "Off");
    } else if (auto* const* box = std::get_if<juce::ComboBox*>(&widget)) {
        component = *box;
        text = (*box)->getName() + ": " + (*box)->getText();
    } else {
        return;
    }
    if (type == mouse_event::exit)
        text.clear();
    if (!component->isEnabled())
        text = "Disabled";
    status_label.setText(text, juce::dontSendNotification);
}

// --- effect pages ---------------------------------------------------------------------------------------

void editor::hide_channel_widgets(unsigned channel)
{
    for (std::size_t f = first_effect_family; f < family_count; ++f)
        if (auto* knob = effect_knob(f, channel))
            hide_slider_ext(*knob);
}

void editor::show_fx_page(int effect, unsigned channel, int page)
{
    if (!is_effect_index(effect) || (is_crossover_index(effect) && channel != 0))
        return;

    auto const counts = page_param_counts(effect);
    for (int p = 0; p < page_count; ++p) {
        auto& button = page_button(channel, p);
        bool const has_widgets = counts[static_cast<std::size_t>(p)] > 0;
        if (button.getToggleState() && !has_widgets) {
            // The framework switches a disabled button too, but a channel that had no effect left its
            // buttons disabled; enabling first keeps the switch (and its click handler) independent of
            // that.
            button.setEnabled(true);
            button.setToggleState(false, juce::sendNotification);
        }
        button.setEnabled(has_widgets);
    }

    int shown = page;
    if (page == -1) {
        shown = 0;
        for (int p = 0; p < page_count; ++p)
            if (page_button(channel, p).getToggleState()) {
                shown = p;
                break;
            }
    } else if (page < 0 || page >= page_count) {
        return;
    }

    auto const families = effect_page_families(effect);
    int const count = counts[static_cast<std::size_t>(shown)];
    std::size_t const first = families.first + static_cast<std::size_t>(shown * cells_per_page);
    for (int cell = 0; cell < count; ++cell)
        if (auto* knob = effect_knob(first + static_cast<std::size_t>(cell), channel))
            show_slider_ext(*knob);
    for (int cell = count; cell < cells_per_page; ++cell)
        show_slider_ext(placeholder_sliders[channel * cells_per_channel + static_cast<unsigned>(cell)]);

    // Switching a button on runs its click handler, which refreshes the channel again for that page.
    if (page == -1)
        page_button(channel, shown).setToggleState(true, juce::sendNotification);
}

void editor::on_fx_type_changed(unsigned channel, int page)
{
    for (unsigned cell = 0; cell < cells_per_channel; ++cell)
        hide_slider_ext(placeholder_sliders[channel * cells_per_channel + cell]);
    hide_channel_widgets(channel);

    auto& box = fx_box(channel).box;
    int const id = box.getSelectedId();
    if (channel < channels - 1)
        widget<mixer_sends>(widgets).buttons[dry_minus_wet_button(channel)].setEnabled(
            is_effect_id(id) && !is_last_of_group(channel, routing_group_size()));

    bool const empty = !is_effect_of_channel(id, channel);
    if (empty)
        box.setSelectedId(no_effect_id, juce::dontSendNotification);

    show_fx_page(id - first_effect_id, channel, page);

    if (empty) {
        for (int p = 0; p < page_count; ++p)
            page_button(channel, p).setEnabled(false);
        for (unsigned cell = 0; cell < cells_per_channel; ++cell)
            show_slider_ext(placeholder_sliders[channel * cells_per_channel + cell]);
    }
}

// --- routing ----------------------------------------------------------------------------------------------

int editor::routing_group_size()
{
    auto& box = widget<routing>(widgets);
    int const id = box.box.getSelectedId();
    // A reserved value leaves the visible box empty; the hidden box still holds it, and the mixer's own
    // rule gives its group size.
    int const value = (id != 0 ? id : box.param_box.getSelectedId()) - 1;
    return group_size_of(std::max(value, 0));
}

void editor::on_routing_changed()
{
    int const g = routing_group_size();
    auto& sends = widget<mixer_sends>(widgets);
    for (auto& b : sends.buttons)
        b.setEnabled(true);
    for (unsigned c = 0; c < channels - 1; ++c) {
        on_fx_type_changed(c, -1);
        if (is_last_of_group(c, g)) {
            sends.buttons[send_button(c)].setEnabled(false);
            sends.buttons[dry_minus_wet_button(c)].setEnabled(false);
        }
    }

    // Only the first sub-mixer takes any host input and only the last feeds any host output; the
    // others reach buses 1 to g, which carry one sub-mixer's result to the next.
    for (int i = 0; i < channels; ++i) {
        auto& in = widget<in_selection>(widgets, i + 1);
        auto& out = widget<out_selection>(widgets, i + 1);
        for (int d = 0; d < channels; ++d) {
            in.buttons[static_cast<std::size_t>(d)].setEnabled(i < g || d < g);
            out.buttons[static_cast<std::size_t>(d)].setEnabled(i >= channels - g || d < g);
        }
    }
}

// --- copy and swap ------------------------------------------------------------------------------------

void editor::copy_fx_params(unsigned source, unsigned destination, juce::NotificationType notification, bool swap)
{
    for (std::size_t f = first_effect_family; f < family_count; ++f) {
        if (family_descriptions[f].extent == family_extent::global)
            continue;
        exchange(*effect_knob(f, destination), *effect_knob(f, source), notification, swap);
    }
}

bool editor::on_fx_combobox_drop(unsigned channel, widget_variant, juce::DragAndDropTarget::SourceDetails const& details,
                                 drop_event::type type)
{
    if (type == drop_event::drag_enter || type == drop_event::drag_move || type == drop_event::drag_exit)
        return false;

    auto const* source_component = details.sourceComponent.get();
    if (source_component == nullptr)
        return false;
    unsigned source = channels;
    for (unsigned c = 0; c < channels; ++c)
        if (source_component == &fx_box(c).box)
            source = c;
    if (source == channels || source == channel)
        return false;
    if (type == drop_event::is_interested)
        return true;

    // The values moved are the widgets', hidden ones included: every one takes its parameter's first.
    follower.follow_all();

    auto const mods = juce::ModifierKeys::currentModifiers;
    bool const with_mix = mods.isCtrlDown() && mods.isAltDown();
    bool const swap = with_mix || !mods.isCtrlDown();

    auto& source_box = fx_box(source).box;
    auto& destination_box = fx_box(channel).box;
    int const source_id = source_box.getSelectedId();
    int const destination_id = destination_box.getSelectedId();
    // A crossover runs on channel 1 only: a drop that would carry one to another channel is refused
    // whole, rather than leave a channel whose parameter holds a crossover that its box cannot show.
    if ((channel != 0 && is_crossover_id(source_id)) || (swap && source != 0 && is_crossover_id(destination_id)))
        return false;

    if (with_mix)
        exchange_mix<volume, dry_pan, dry_balance, wet_pan, wet_balance, fx_mix, pan>(widgets, channel, source);
    copy_fx_params(source, channel, juce::sendNotificationAsync, swap);
    if (swap)
        source_box.setSelectedId(destination_id, juce::sendNotificationAsync);
    destination_box.setSelectedId(source_id, juce::sendNotificationAsync);
    return false;
}

} // namespace qelm::editor
