#pragma once

// One editor widget per parameter: 4946 widgets, one member per parameter family in layout order,
// generated from the family list. The widget class, caption, unit suffix and visible end of every
// family follow from its description, so a new family gets its widget by being declared. A widget's
// position is its parameter's slot: families in layout order, channel 1 to 8 within a family.
//
// The passes over the collection (binding, mouse handlers, channel colours, look-and-feel teardown)
// visit the families in layout order and each family's widgets in channel order; every access is fixed
// at compile time, and the only look-up by id is the binding's own. Message thread only.

#include "gui/toggle_buttons.h"
#include "gui/widget_callbacks.h"
#include "gui/widget_kit.h"
#include "parameters/effect_families.h"
#include "parameters/families.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <boost/mp11/algorithm.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

namespace qelm {

namespace detail {

template <class Family>
inline constexpr std::size_t family_index = parameters::layout_slots::family_index<Family>;

// The mixer's choice families are choice boxes and its bit-mask families rows of buttons; every other
// family is a knob, the effects' choice and int families included.
template <class Family>
constexpr auto widget_class_tag()
{
    constexpr auto const& d = Family::description;
    constexpr bool mixer = parameters::effect_type_of_family(family_index<Family>) == 0;
    if constexpr (mixer && d.kind == parameters::parameter_kind::choice) {
        return std::type_identity<combobox_ext>{};
    } else if constexpr (mixer && d.kind == parameters::parameter_kind::integer) {
        static_assert(!d.button_texts.empty(), "a bit-mask family needs its button texts");
        return std::type_identity<toggle_buttons<d.button_texts.size()>>{};
    } else {
        return std::type_identity<slider_ext>{};
    }
}

} // namespace detail

template <class Family>
using widget_of = typename decltype(detail::widget_class_tag<Family>())::type;

// A per-channel family holds eight widgets (channel 1 at index 0), a global family one.
template <class Family>
using family_widgets = std::conditional_t<Family::description.extent == parameters::family_extent::global,
                                          std::unique_ptr<widget_of<Family>>,
                                          std::array<std::unique_ptr<widget_of<Family>>, parameters::channel_count>>;

// Where a knob stops: the parameter's own end, or the last named choice of a choice list, so that the
// reserved entries padding a list lie beyond the knob's travel.
constexpr double visible_end(parameters::family_description const& d)
{
    switch (d.kind) {
    case parameters::parameter_kind::floating:
    case parameters::parameter_kind::frequency:
        return static_cast<double>(d.range.end);
    case parameters::parameter_kind::integer:
        return static_cast<double>(d.int_max);
    case parameters::parameter_kind::choice:
        return static_cast<double>(d.choices->named.size()) - 1.0;
    }
    return 0.0;
}

// The effect type owning a family (0 for the mixer's) and the family's place among that effect's
// families, which decides its page and cell.
template <class Family>
inline constexpr int effect_type_v = parameters::effect_type_of_family(detail::family_index<Family>);

template <class Family>
inline constexpr std::size_t position_in_effect_v = parameters::position_in_effect(detail::family_index<Family>);

class widget_collection {
public:
    widget_collection() = default;
    widget_collection(widget_collection&&) noexcept = default;
    widget_collection& operator=(widget_collection&&) noexcept = default;
    // Deletes the widgets in the order of destroy_widget_collection.
    ~widget_collection();

#define QELM_WIDGET_MEMBER(tag, ...) family_widgets<parameters::tag> tag;
    QELM_ALL_FAMILIES(QELM_WIDGET_MEMBER)
#undef QELM_WIDGET_MEMBER
};

template <class Family>
struct widget_member;

#define QELM_WIDGET_MEMBER_POINTER(tag, ...)                                  \
    template <>                                                               \
    struct widget_member<parameters::tag> {                                   \
        static constexpr auto pointer = &widget_collection::tag;              \
    };
QELM_ALL_FAMILIES(QELM_WIDGET_MEMBER_POINTER)
#undef QELM_WIDGET_MEMBER_POINTER

// The member of a family.
template <class Family>
family_widgets<Family>& widgets_of(widget_collection& widgets)
{
    return widgets.*widget_member<Family>::pointer;
}

// The widget of a family for channel 1 to 8; a global family's single widget for any channel.
template <class Family>
widget_of<Family>& widget(widget_collection& widgets, int channel = 1)
{
    auto& member = widgets_of<Family>(widgets);
    if constexpr (Family::description.extent == parameters::family_extent::global)
        return *member;
    else
        return *member[static_cast<std::size_t>(channel - 1)];
}

// Calls visit(tag, member) for every family in layout order; `tag` is a value of the family's tag type.
template <class Visitor>
void for_each_family(widget_collection& widgets, Visitor&& visit)
{
    boost::mp11::mp_for_each<parameters::family_list>(
        [&](auto tag) { visit(tag, widgets_of<decltype(tag)>(widgets)); });
}

// Calls visit(pointer, entry) for each pointer of a member in channel order; `entry` is the index in
// the member (the channel less one), 0 for a global family.
template <class Widget, class Visitor>
void for_each_entry(std::unique_ptr<Widget>& single, Visitor&& visit)
{
    visit(single, std::size_t{0});
}

template <class Widget, std::size_t N, class Visitor>
void for_each_entry(std::array<std::unique_ptr<Widget>, N>& channels, Visitor&& visit)
{
    for (std::size_t c = 0; c < N; ++c)
        visit(channels[c], c);
}

// Called before each widget is created, with its position and the widgets made so far; an exception
// thrown here stands for a failed creation.
using widget_creation_check = std::function<void(std::size_t position, widget_collection& made)>;

// Creates every widget, unbound and without parent, families in layout order and channel 1 to 8
// within each, into `widgets`, which must be empty. When a creation throws, every widget made so far
// is deleted, newest first, the exception passes on and `widgets` stays empty.
void build_widget_collection(widget_collection& widgets, widget_creation_check const& check = {});

// Deletes every widget: families in reverse layout order, channel 8 to 1 within each. Empty pointers
// are skipped, so a second run does nothing.
void destroy_widget_collection(widget_collection& widgets);

// Binds every widget to its parameter through `follower`, captions it and adds its visible parts to
// `parent`, visible, in layout order. An id missing from the follower's state leaves only that widget
// unattached.
void bind_all_widgets(widget_collection& widgets, juce::Component& parent, parameter_follower& follower);

// The same, with each widget's parts added to the component that `parent_of` names for the widget's
// effect type (0 for the mixer's families) and its entry (the channel less one, 0 for a global family).
using widget_parent = std::function<juce::Component&(int effect_type, std::size_t entry)>;
void bind_all_widgets(widget_collection& widgets, widget_parent const& parent_of, parameter_follower& follower);

// Stores `handler` (the editor's hover handler) as the mouse callback of every visible control: each
// knob, each choice box with its Prev and Next buttons, every button of every group. Name labels and
// hidden parts get none.
void set_mouse_callback(mouse_callback_type& callback, mouse_callback_type const& handler);
void install_mouse_handlers(widget_collection& widgets, mouse_callback_type const& handler);

// The eight channel colours, channel 1 first.
using channel_colours = std::array<juce::Colour, parameters::channel_count>;
channel_colours channel_palette();

// Gives every knob its channel's colour as thumb and that colour brightened by 1.5 as track; the
// global knobs (global volume, the crossovers) are shown with channel 1 and take its colour.
void colour_widgets_by_channel(widget_collection& widgets, channel_colours const& palette);

// Detach the look-and-feel that the binding gave the visible parts, so that no widget outlives the one
// that draws it. Parts that hold none are left alone, so a second run changes nothing.
void clear_slider_ext_look_and_feel(slider_ext& knob);
void clear_combobox_ext_look_and_feel(combobox_ext& box);
void clear_toggle_buttons_look_and_feel(detail::toggle_buttons_impl::button* first, std::size_t count);
void clear_widget_look_and_feels(widget_collection& widgets);

} // namespace qelm
