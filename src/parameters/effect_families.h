#pragma once

// Which parameter families each effect type owns. The layout gives every effect one contiguous run of
// families, in effect-type order right after the mixer's; so the first family of each effect is enough
// to find them all, and anything that walks an effect's parameters (tests, tools, presets) asks here
// instead of keeping its own list of ids.

#include "parameters/families.h"

#include <boost/mp11/algorithm.hpp>
#include <boost/mp11/list.hpp>

#include <array>
#include <cstddef>

namespace qelm::parameters {

// The first family of effect types 1 to 56, in type order.
using effect_first_families = boost::mp11::mp_list<
    consoles_type, bbd_echo_stages, sound_delay_main, echo_cycles_delay_ms, spring_box_density, busscolors4_drive,
    nonlinear_saturation, sandwitch_amp_limit_db, _1175_threshold, consolidator_mode, gate_expander_gatethresh,
    fairly_childish_threshold, major_tom_threshold, slax_gain, transience_attack, event_horizon_2_threshold,
    _4x4_low_mid_freq, bass_professor_amount, huge_booty_drive, bbe_drive, tiver1073_low_shelf, luftikus_gain_10hz,
    eq4x_band1_type, pelk_phaser_lfo_depth, myphaser_lfo_rate, ripple_control_band_count, zebigchorus3_algo,
    zelittlechorus_type, atlantis_decay, df_er_size, df_hall_early, df_plate_algorithm, df_room_early,
    zeq_reverb2_decay, stereo_bub3_delay, stereo_tilt_frequency, filter2x_band1_type, fdnverb_time,
    track_comp_compthresh, signal_crusher_down, waveshaper_type, lr_crossv_band1_frequency,
    wonky_crossv_band1_frequency, lin_iir_crossv_band1_frequency, transient_gate_decay, lin_eq4x_band1_type,
    naive_pitch_amt, rubberband_semitones, soundtouch_semitones, reverb_predelay, diffuse_delay_mode, mod_lfo_rate,
    turbozerb_algorithm, redidede_algorithm, redidede2_algorithm, revorur_algorithm>;

inline constexpr int effect_group_count = static_cast<int>(boost::mp11::mp_size<effect_first_families>::value);
static_assert(effect_group_count == 56);

// A half-open run of family indexes (into family_descriptions, family_names, first_slots).
struct family_range {
    std::size_t first = 0;
    std::size_t end = 0;

    constexpr std::size_t size() const noexcept { return end - first; }
    constexpr bool contains(std::size_t family) const noexcept { return family >= first && family < end; }
    // The parameter slots of the run, also half open.
    constexpr std::size_t first_slot() const noexcept { return first_slots[first]; }
    constexpr std::size_t end_slot() const noexcept { return first_slots[end]; }
};

namespace detail {

template <class... Firsts>
constexpr std::array<std::size_t, sizeof...(Firsts) + 1> effect_family_bounds(boost::mp11::mp_list<Firsts...>)
{
    return {layout_slots::family_index<Firsts>..., family_count};
}

} // namespace detail

// effect_family_starts[k - 1] is the first family of effect type k; the last entry ends type 56's run.
inline constexpr auto effect_family_starts = detail::effect_family_bounds(effect_first_families{});

// The families of effect type `type` (1 to 56); an empty run for any other value, which selects no effect.
constexpr family_range effect_families(int type) noexcept
{
    if (type < 1 || type > effect_group_count)
        return {};
    auto const k = static_cast<std::size_t>(type);
    return {effect_family_starts[k - 1], effect_family_starts[k]};
}

// The effect type owning a family; 0 for the mixer's families.
constexpr int effect_type_of_family(std::size_t family) noexcept
{
    for (int type = 1; type <= effect_group_count; ++type)
        if (effect_families(type).contains(family))
            return type;
    return 0;
}

// A family's place among its effect's families, from 0; the effect pages show family k of an effect on
// page k / 8, in cell k % 8. 0 for the mixer's families.
constexpr std::size_t position_in_effect(std::size_t family) noexcept
{
    int const type = effect_type_of_family(family);
    return type == 0 ? 0 : family - effect_families(type).first;
}

namespace detail {

// How many families each effect owns, as the layout lists them; checked against the tags above so
// that a family added to, removed from or moved between groups cannot go unnoticed.
inline constexpr std::array<std::size_t, 56> effect_family_counts = {
    2,  18, 8,  13, 11, 3,  3,  8,  6,  7,  10, 7,  8,  6,  8,  4,  8,  8,  2,  4,  6,  9,  22, 12, 21, 12, 12, 13,
    13, 4,  19, 9,  18, 12, 8,  3,  24, 14, 15, 8,  23, 12, 12, 15, 8,  21, 6,  4,  3,  24, 24, 23, 13, 18, 18, 18};

constexpr bool runs_match_the_layout()
{
    if (effect_family_starts[0] != layout_slots::family_index<global_volume> + 1)
        return false; // the effects follow the mixer's last family
    for (int type = 1; type <= effect_group_count; ++type)
        if (effect_families(type).size() != effect_family_counts[static_cast<std::size_t>(type - 1)])
            return false;
    return true;
}

// The three crossovers are the only effects whose families are global; every other effect family has
// one parameter per channel.
constexpr bool extents_match_the_layout()
{
    for (std::size_t f = effect_family_starts[0]; f < family_count; ++f) {
        int const type = effect_type_of_family(f);
        bool const crossover = type >= 42 && type <= 44;
        if ((family_descriptions[f].extent == family_extent::global) != crossover)
            return false;
    }
    return true;
}

} // namespace detail

static_assert(detail::runs_match_the_layout(), "an effect's first family or family count disagrees with the layout");
static_assert(detail::extents_match_the_layout(), "only the crossovers own global families");

} // namespace qelm::parameters
