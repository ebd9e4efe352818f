/*
 * Creates, binds, colours and tears down the editor's widgets by walking the family list. What
 * differs between a knob, a choice box and a button group sits in the overloads of bind_widget,
 * install and clear_look_and_feel, chosen by the widget's type at compile time, so the passes need
 * no type switch. Building comes first: the binding, handler, colour and look-and-feel passes
 * dereference the pointers, and only destruction accepts empty ones.
 */
#include "gui/widget_collection.h"

#include <utility>

namespace qelm {

namespace {

using parameters::family_description;

// Adding the entry gives a widget's slot: if a family's first slot is 100, its channel 3 (entry 2)
// has slot 102.
template <class Family>
constexpr std::size_t first_position = parameters::first_slot<Family>;

// Each bound widget's binder, with what its family's description gives it.
void bind_widget(slider_ext& knob, family_description const& d, char const* id, juce::Component& parent,
                 parameter_follower& follower)
{
    knob.init(id, d.label, d.suffix, parent, follower, visible_end(d));
}

void bind_widget(combobox_ext& box, family_description const& d, char const* id, juce::Component& parent,
                 parameter_follower& follower)
{
    auto const& list = *d.choices;
    // A list of size 10 with 7 named choices has 3 reserved ones; init() pads the hidden box with
    // them, so that its item indices match the parameter's.
    int const reserved = list.size - static_cast<int>(list.named.size());
    box.init(id, d.label, list.named, reserved, d.sorted_choices, parent, follower);
}

void bind_widget(detail::toggle_buttons_impl& group, family_description const& d, char const* id,
                 juce::Component& parent, parameter_follower& follower)
{
    // init() gets the texts as a bare pointer without a count, so there must be one for each
    // button.
    jassert(d.button_texts.size() == group.buttons.size());
    group.init(id, d.button_texts.data(), parent, follower);
}

void install(slider_ext& knob, mouse_callback_type const& handler)
{
    set_mouse_callback(knob.slider.mouse_callback, handler);
}

void install(combobox_ext& box, mouse_callback_type const& handler)
{
    set_mouse_callback(box.box.mouse_callback, handler);
    set_mouse_callback(box.prev_button.mouse_callback, handler);
    set_mouse_callback(box.next_button.mouse_callback, handler);
}

void install(detail::toggle_buttons_impl& group, mouse_callback_type const& handler)
{
    for (auto& b : group.buttons)
        set_mouse_callback(b.mouse_callback, handler);
}

void clear_look_and_feel(slider_ext& knob)
{
    clear_slider_ext_look_and_feel(knob);
}

void clear_look_and_feel(combobox_ext& box)
{
    clear_combobox_ext_look_and_feel(box);
}

void clear_look_and_feel(detail::toggle_buttons_impl& group)
{
    clear_toggle_buttons_look_and_feel(group.buttons.data(), group.buttons.size());
}

// Reverse layout order, and channel 8 to 1 within a family: newest first, as made.
template <class Widget>
void destroy_member(std::unique_ptr<Widget>& single)
{
    single.reset();
}

template <class Widget, std::size_t N>
void destroy_member(std::array<std::unique_ptr<Widget>, N>& channels)
{
    // The test runs before the decrement takes effect in the body, so the unsigned index goes from
    // N - 1 down to 0 without wrapping: 7 to 0 for eight channels.
    for (std::size_t c = N; c-- > 0;)
        channels[c].reset();
}

} // namespace

widget_collection::~widget_collection()
{
    destroy_widget_collection(*this);
}

void build_widget_collection(widget_collection& widgets, widget_creation_check const& check)
{
    // Made apart and handed over whole, so that a failure leaves `widgets` as it was.
    auto made = std::make_unique<widget_collection>();
    try {
        for_each_family(*made, [&](auto tag, auto& member) {
            using family = decltype(tag);
            for_each_entry(member, [&](auto& pointer, std::size_t entry) {
                // The check runs before the allocation, so at the position it is given the pointer
                // is still null.
                if (check)
                    check(first_position<family> + entry, *made);
                pointer = std::make_unique<widget_of<family>>();
            });
        });
    } catch (...) {
        destroy_widget_collection(*made);
        throw;
    }
    // The move leaves null pointers in `made`, whose destructor then deletes nothing. Widgets
    // already in the target would be replaced member by member in layout order, not in the order
    // of destroy_widget_collection, hence the demand that it be empty.
    widgets = std::move(*made);
}

void destroy_widget_collection(widget_collection& widgets)
{
    // Goes around for_each_family, which knows only the forward order. The tag value serves just
    // to name the family's type.
    boost::mp11::mp_for_each<boost::mp11::mp_reverse<parameters::family_list>>(
        [&](auto tag) { destroy_member(widgets_of<decltype(tag)>(widgets)); });
}

void bind_all_widgets(widget_collection& widgets, juce::Component& parent, parameter_follower& follower)
{
    // The lambda converts to widget_parent and so picks the other overload. Its return type is
    // spelled out because a deduced one would drop the reference and try to copy the component.
    bind_all_widgets(widgets, [&parent](int, std::size_t) -> juce::Component& { return parent; }, follower);
}

void bind_all_widgets(widget_collection& widgets, widget_parent const& parent_of, parameter_follower& follower)
{
    for_each_family(widgets, [&](auto tag, auto& member) {
        using family = decltype(tag);
        for_each_entry(member, [&](auto& pointer, std::size_t entry) {
            bind_widget(*pointer, family::description, parameters::slot_id(first_position<family> + entry),
                        parent_of(effect_type_v<family>, entry), follower);
        });
    });
}

void set_mouse_callback(mouse_callback_type& callback, mouse_callback_type const& handler)
{
    // Each control keeps its own copy of the handler, so whatever the handler refers to must stay
    // alive as long as it can be called. An empty handler turns forwarding off again.
    callback = handler;
}

void install_mouse_handlers(widget_collection& widgets, mouse_callback_type const& handler)
{
    for_each_family(widgets, [&](auto, auto& member) {
        for_each_entry(member, [&](auto& pointer, std::size_t) { install(*pointer, handler); });
    });
}

channel_colours channel_palette()
{
    return {
        juce::Colours::teal,
        juce::Colours::orange.brighter(0.07f),
        juce::Colours::red.brighter(0.4f),
        juce::Colour(0xff00cc99),
        juce::Colour(0xff0099cc),
        juce::Colour(0xffff794d),
        juce::Colour(0xffd22d6f),
        juce::Colour(0xff9cb946),
    };
}

void colour_widgets_by_channel(widget_collection& widgets, channel_colours const& palette)
{
    for_each_family(widgets, [&](auto tag, auto& member) {
        // Has to be decided at compile time: the body uses the `slider` member, which the other
        // widget classes need not have.
        if constexpr (std::is_same_v<widget_of<decltype(tag)>, slider_ext>) {
            for_each_entry(member, [&](auto& pointer, std::size_t entry) {
                auto const colour = palette[entry];
                // Colours set on the slider itself take precedence over those of its
                // look-and-feel.
                pointer->slider.setColour(juce::Slider::thumbColourId, colour);
                pointer->slider.setColour(juce::Slider::trackColourId, colour.brighter(1.5f));
            });
        }
    });
}

void clear_slider_ext_look_and_feel(slider_ext& knob)
{
    knob.slider.setLookAndFeel(nullptr);
    knob.label.setLookAndFeel(nullptr);
    knob.param_slider.setLookAndFeel(nullptr);
}

void clear_combobox_ext_look_and_feel(combobox_ext& box)
{
    box.box.setLookAndFeel(nullptr);
    // The hidden box was given the parent's look-and-feel in init() as well, so it has to let go
    // of it like the visible parts.
    box.param_box.setLookAndFeel(nullptr);
    box.prev_button.setLookAndFeel(nullptr);
    box.next_button.setLookAndFeel(nullptr);
}

void clear_toggle_buttons_look_and_feel(detail::toggle_buttons_impl::button* first, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        first[i].setLookAndFeel(nullptr);
}

void clear_widget_look_and_feels(widget_collection& widgets)
{
    for_each_family(widgets, [&](auto, auto& member) {
        // Must run while the widgets still exist, so before destroy_widget_collection, which
        // leaves null pointers behind.
        for_each_entry(member, [&](auto& pointer, std::size_t) { clear_look_and_feel(*pointer); });
    });
}

} // namespace qelm
