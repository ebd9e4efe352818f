/*
 * Expands one macro list three times: into an enum that numbers the tags, into a struct per tag
 * that carries its name, description and number, and into a type list. Each item of that type list
 * emits a leading comma, so a void goes in front and mp_rest drops it again. slot_layout then
 * turns the types into arrays and sums the parameter counts into first slots, which the constants
 * and slot_of at the end expose. Inserting a family shifts the index and slots of those after it,
 * while their ids, made from the tags, stay as they were.
 */
#pragma once

// Every parameter family, in layout order, and what follows from that order at compile time: each
// family's first slot, the slot count, and the id of every slot. The layout, the processor's
// parameter table and the binding all walk these, so they cannot disagree.

#include "parameters/family.h"
#include "parameters/families/mixer.h"
#include "parameters/families/consoles.h"
#include "parameters/families/bbd_echo.h"
#include "parameters/families/sound_delay.h"
#include "parameters/families/echo_cycles.h"
#include "parameters/families/spring_box.h"
#include "parameters/families/busscolors4.h"
#include "parameters/families/nonlinear.h"
#include "parameters/families/sandwitch_amp.h"
#include "parameters/families/compressor_1175.h"
#include "parameters/families/consolidator.h"
#include "parameters/families/gate_expander.h"
#include "parameters/families/fairly_childish.h"
#include "parameters/families/major_tom.h"
#include "parameters/families/slax.h"
#include "parameters/families/transience.h"
#include "parameters/families/event_horizon.h"
#include "parameters/families/exciter_4x4.h"
#include "parameters/families/bass_professor.h"
#include "parameters/families/huge_booty.h"
#include "parameters/families/sonic_enhancer.h"
#include "parameters/families/tiver1073.h"
#include "parameters/families/luftikus.h"
#include "parameters/families/eq4x.h"
#include "parameters/families/pelk_phaser.h"
#include "parameters/families/phaser.h"
#include "parameters/families/ripple.h"
#include "parameters/families/ze_big_chorus.h"
#include "parameters/families/ze_little_chorus.h"
#include "parameters/families/atlantis.h"
#include "parameters/families/dragonfly_early_reflections.h"
#include "parameters/families/dragonfly_hall.h"
#include "parameters/families/dragonfly_plate.h"
#include "parameters/families/dragonfly_room.h"
#include "parameters/families/zeq_reverb2.h"
#include "parameters/families/stereo_bub3.h"
#include "parameters/families/stereo_tilt.h"
#include "parameters/families/filter2x.h"
#include "parameters/families/fdn_verb.h"
#include "parameters/families/track_comp.h"
#include "parameters/families/signal_crusher.h"
#include "parameters/families/waveshaper.h"
#include "parameters/families/lr_crossover.h"
#include "parameters/families/wonky_crossover.h"
#include "parameters/families/linphase_iir_crossover.h"
#include "parameters/families/transient_gate.h"
#include "parameters/families/lin_eq4x.h"
#include "parameters/families/pitch_naive.h"
#include "parameters/families/pitch_rubberband.h"
#include "parameters/families/pitch_soundtouch.h"
#include "parameters/families/reverb.h"
#include "parameters/families/diffuse_delay.h"
#include "parameters/families/mod.h"
#include "parameters/families/turbozerb.h"
#include "parameters/families/mv1.h"
#include "parameters/families/mv2.h"
#include "parameters/families/mfx.h"

#include <boost/mp11/algorithm.hpp>
#include <boost/mp11/list.hpp>

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

// The mixer's families, then each effect's, in effect order.
#define QELM_ALL_FAMILIES(F)                     \
    QELM_MIXER_FAMILIES(F)                       \
    QELM_CONSOLES_FAMILIES(F)                    \
    QELM_BBD_ECHO_FAMILIES(F)                    \
    QELM_SOUND_DELAY_FAMILIES(F)                 \
    QELM_ECHO_CYCLES_FAMILIES(F)                 \
    QELM_SPRING_BOX_FAMILIES(F)                  \
    QELM_BUSSCOLORS4_FAMILIES(F)                 \
    QELM_NONLINEAR_FAMILIES(F)                   \
    QELM_SANDWITCH_AMP_FAMILIES(F)               \
    QELM_COMPRESSOR_1175_FAMILIES(F)             \
    QELM_CONSOLIDATOR_FAMILIES(F)                \
    QELM_GATE_EXPANDER_FAMILIES(F)               \
    QELM_FAIRLY_CHILDISH_FAMILIES(F)             \
    QELM_MAJOR_TOM_FAMILIES(F)                   \
    QELM_SLAX_FAMILIES(F)                        \
    QELM_TRANSIENCE_FAMILIES(F)                  \
    QELM_EVENT_HORIZON_FAMILIES(F)               \
    QELM_EXCITER_4X4_FAMILIES(F)                 \
    QELM_BASS_PROFESSOR_FAMILIES(F)              \
    QELM_HUGE_BOOTY_FAMILIES(F)                  \
    QELM_SONIC_ENHANCER_FAMILIES(F)              \
    QELM_TIVER1073_FAMILIES(F)                   \
    QELM_LUFTIKUS_FAMILIES(F)                    \
    QELM_EQ4X_FAMILIES(F)                        \
    QELM_PELK_PHASER_FAMILIES(F)                 \
    QELM_PHASER_FAMILIES(F)                      \
    QELM_RIPPLE_FAMILIES(F)                      \
    QELM_ZE_BIG_CHORUS_FAMILIES(F)               \
    QELM_ZE_LITTLE_CHORUS_FAMILIES(F)            \
    QELM_ATLANTIS_FAMILIES(F)                    \
    QELM_DRAGONFLY_EARLY_REFLECTIONS_FAMILIES(F) \
    QELM_DRAGONFLY_HALL_FAMILIES(F)              \
    QELM_DRAGONFLY_PLATE_FAMILIES(F)             \
    QELM_DRAGONFLY_ROOM_FAMILIES(F)              \
    QELM_ZEQ_REVERB2_FAMILIES(F)                 \
    QELM_STEREO_BUB3_FAMILIES(F)                 \
    QELM_STEREO_TILT_FAMILIES(F)                 \
    QELM_FILTER2X_FAMILIES(F)                    \
    QELM_FDN_VERB_FAMILIES(F)                    \
    QELM_TRACK_COMP_FAMILIES(F)                  \
    QELM_SIGNAL_CRUSHER_FAMILIES(F)              \
    QELM_WAVESHAPER_FAMILIES(F)                  \
    QELM_LR_CROSSOVER_FAMILIES(F)                \
    QELM_WONKY_CROSSOVER_FAMILIES(F)             \
    QELM_LINPHASE_IIR_CROSSOVER_FAMILIES(F)      \
    QELM_TRANSIENT_GATE_FAMILIES(F)              \
    QELM_LIN_EQ4X_FAMILIES(F)                    \
    QELM_PITCH_NAIVE_FAMILIES(F)                 \
    QELM_PITCH_RUBBERBAND_FAMILIES(F)            \
    QELM_PITCH_SOUNDTOUCH_FAMILIES(F)            \
    QELM_REVERB_FAMILIES(F)                      \
    QELM_DIFFUSE_DELAY_FAMILIES(F)               \
    QELM_MOD_FAMILIES(F)                         \
    QELM_TURBOZERB_FAMILIES(F)                   \
    QELM_MV1_FAMILIES(F)                         \
    QELM_MV2_FAMILIES(F)                         \
    QELM_MFX_FAMILIES(F)

namespace qelm::parameters {

namespace detail {

// Takes the tag and discards the description, so the numbering does not depend on what a family
// describes.
#define QELM_FAMILY_NUMBER(tag, ...) tag,
// Enumerators count up from 0 in list order, so a tag's value is its place in the layout. This has
// to come before the structs, which read their index from it. A tag listed twice stops the build
// here.
enum class family_number : std::size_t { QELM_ALL_FAMILIES(QELM_FAMILY_NUMBER) };
#undef QELM_FAMILY_NUMBER

} // namespace detail

// A family knows its own place in the layout: finding it in the list of some 600 families instead
// made the compiler compare it with every one of them, once per family a source names.
#define QELM_DECLARE_FAMILY(tag, ...)                                                    \
    struct tag {                                                                         \
        static constexpr std::string_view name = #tag;                                   \
        static constexpr family_description description = __VA_ARGS__;                   \
        static constexpr std::size_t index = static_cast<std::size_t>(detail::family_number::tag); \
    };
// The description travels as __VA_ARGS__, so an expression with a comma outside parentheses still
// arrives whole. The tags become types in this namespace and may share a name with a list in
// choices, which is why the descriptions write the choices:: prefix.
QELM_ALL_FAMILIES(QELM_DECLARE_FAMILY)
#undef QELM_DECLARE_FAMILY

#define QELM_LIST_FAMILY(tag, ...) , tag
using family_list = boost::mp11::mp_rest<boost::mp11::mp_list<void QELM_ALL_FAMILIES(QELM_LIST_FAMILY)>>;
#undef QELM_LIST_FAMILY

// The description alone decides between int and float. mp_transform keeps the order, so entry f of
// value_type_list belongs to family f.
template <class Family>
using value_type_of = std::conditional_t<Family::description.has_int_values(), int, float>;

using value_type_list = boost::mp11::mp_transform<value_type_of, family_list>;

namespace detail {

// Pack expansion turns the list of types into an array that ordinary loops can index, and keeps
// the order, so entry f describes the family whose index is f.
template <class... Families>
constexpr std::array<family_description, sizeof...(Families)> descriptions_of(boost::mp11::mp_list<Families...>)
{
    return {Families::description...};
}

// The views point at the string literals made from the tags, which live as long as the program, so
// copying a view is enough.
template <class... Families>
constexpr std::array<std::string_view, sizeof...(Families)> names_of(boost::mp11::mp_list<Families...>)
{
    return {Families::name...};
}

} // namespace detail

// Where each family of a list stands: a per-channel family takes eight consecutive slots (channel 1
// first), a global family one.
template <class Families>
struct slot_layout {
    // Inside this struct the name means the size of the list; the constant of the same name
    // further down is taken from it.
    static constexpr std::size_t family_count = boost::mp11::mp_size<Families>::value;
    static constexpr auto descriptions = detail::descriptions_of(Families{});
    static constexpr auto names = detail::names_of(Families{});

    // first_slots[f] is the first slot of family f; first_slots[family_count] is the slot count.
    static constexpr auto first_slots = [] {
        // The array has one entry more than there are families and starts zeroed, which makes the
        // first family begin at slot 0.
        std::array<std::size_t, family_count + 1> slots{};
        // A running sum: parameter counts of 8, 8 and 1 give 0, 8, 16 and 17. The extra last entry
        // lets first_slots[f + 1] serve as the end of family f without a special case for the last
        // one.
        for (std::size_t f = 0; f < family_count; ++f)
            slots[f + 1] = slots[f] + static_cast<std::size_t>(descriptions[f].parameter_count());
        return slots;
    }();

    static constexpr std::size_t slot_count = first_slots[family_count];

    template <class Family>
    static constexpr std::size_t family_index = Family::index;
    // Family::index counts through the whole layout, so with a shorter list it would pick the
    // wrong entry of that list's own first_slots.
    static_assert(std::is_same_v<Families, family_list>, "a family's index is its place in the whole layout");

    // The slot of a family's parameter; `channel` counts from 0 and is ignored for a global family.
    template <class Family>
    static constexpr std::size_t slot_of(int channel = 0)
    {
        // first_slots has an entry at family_count too, so an index equal to family_count would
        // otherwise read the slot total as if it were a family's first slot.
        static_assert(family_index<Family> < family_count, "family not in this list");
        // For a per-channel family the channel must be 0 to 7. With a first slot of 16, channel 3
        // gives 19, while 8 would give 24, already the first slot of the next family.
        constexpr std::size_t first = first_slots[family_index<Family>];
        if constexpr (Family::description.extent == family_extent::global)
            return first;
        else
            return first + static_cast<std::size_t>(channel);
    }
};

using layout_slots = slot_layout<family_list>;

inline constexpr std::size_t family_count = layout_slots::family_count;
// References, not copies: these names stand for the arrays inside slot_layout, so there is a
// single set of tables to keep consistent.
inline constexpr auto const& family_descriptions = layout_slots::descriptions;
inline constexpr auto const& family_names = layout_slots::names;
inline constexpr auto const& first_slots = layout_slots::first_slots;
inline constexpr std::size_t slot_count = layout_slots::slot_count;

// Channel 0 of a per-channel family, whose other seven slots follow directly, or the only slot of
// a global one.
template <class Family>
inline constexpr std::size_t first_slot = layout_slots::slot_of<Family>(0);

// The family is fixed at compile time but the channel may be a runtime value, so a loop over
// channels can call this. For a global family the argument can be left out.
template <class Family>
constexpr std::size_t slot_of(int channel = 0)
{
    return layout_slots::slot_of<Family>(channel);
}

// The parameter id of a slot, zero-terminated. The ids are worked out once, in their own source: as
// constants here every source naming a family paid seconds of compile time for them.
char const* slot_id(std::size_t slot) noexcept;

// The inverse of first_slots, for a slot below slot_count: the slots of one per-channel family all
// give the same index f, and slot - first_slots[f] is then the channel, counted from 0.
std::size_t family_of_slot(std::size_t slot) noexcept;

} // namespace qelm::parameters
