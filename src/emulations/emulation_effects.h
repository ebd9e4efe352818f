#pragma once

// Channel effects 54, 55 and 56, ":Reverb Qelm TurboMyrtok MV1", "... MV2" and "... MFX": the effect
// classes and the hand-over of each unit's 18 families (`redidede_*`, `redidede2_*`, `revorur_*`). Every
// pass hands all 18 values over; the unit's setters compare what needs comparing. The units report no
// latency: the resampler's delay of the wet signal is not compensated.

#include "effects/effect_class.h"
#include "emulations/redidede_emu.h"
#include "effects/conversions.h"
#include "effects/effect_delivery.h"
#include "parameters/families/mfx.h"
#include "parameters/families/mv1.h"
#include "parameters/families/mv2.h"

#include <boost/mp11/algorithm.hpp>
#include <boost/mp11/list.hpp>

namespace qelm {

namespace detail {

// A unit's families in family order: algorithm, size, dry, wet, predelay, modtype, mod_rate, mod_amount,
// clock, stereo, lf, hf, dyn_threshold, dyn_speed, in_peak_level, in_clipper_type, mode, aa.
template <class First, class... Families>
using unit_family_list = boost::mp11::mp_list<Families...>;
#define QELM_UNIT_FAMILY_TYPE(name, description) , parameters::name
using mv1_family_list = unit_family_list<void QELM_MV1_FAMILIES(QELM_UNIT_FAMILY_TYPE)>;
using mv2_family_list = unit_family_list<void QELM_MV2_FAMILIES(QELM_UNIT_FAMILY_TYPE)>;
using mfx_family_list = unit_family_list<void QELM_MFX_FAMILIES(QELM_UNIT_FAMILY_TYPE)>;
#undef QELM_UNIT_FAMILY_TYPE

template <class Families>
struct unit_delivery {
    static_assert(boost::mp11::mp_size<Families>::value == 18);

    template <class Effect>
    static void deliver(Effect& fx, processor_params& params, int channel, plugin_context&) noexcept
    {
        auto value = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
            return read_parameter<boost::mp11::mp_at_c<Families, I>>(params, channel);
        };
        auto index = [&](auto i) { return convert::to_index(value(i)); };
        using boost::mp11::mp_size_t;
        fx.set_algorithm(index(mp_size_t<0>{}));
        fx.set_size(value(mp_size_t<1>{}));
        fx.set_dry(value(mp_size_t<2>{}));
        fx.set_wet(value(mp_size_t<3>{}));
        fx.set_predelay(value(mp_size_t<4>{}));
        fx.set_modtype(index(mp_size_t<5>{}));
        fx.set_mod_rate(value(mp_size_t<6>{}));
        fx.set_mod_amount(value(mp_size_t<7>{}));
        fx.set_clock(index(mp_size_t<8>{}));
        fx.set_stereo(value(mp_size_t<9>{}));
        fx.set_lf(value(mp_size_t<10>{}));
        fx.set_hf(value(mp_size_t<11>{}));
        fx.set_dyn_threshold(value(mp_size_t<12>{}));
        fx.set_dyn_speed(value(mp_size_t<13>{}));
        fx.set_in_peak_level(value(mp_size_t<14>{}));
        fx.set_in_clipper_type(index(mp_size_t<15>{}));
        fx.set_mode(index(mp_size_t<16>{}));
        fx.set_aa(index(mp_size_t<17>{}));
    }
    template <class Effect>
    static void fill_console_stages(Effect&, console_stage_table&) noexcept
    {
    }
};

} // namespace detail

template <>
struct effect_class<54> {
    using type = sarvek::mv1_unit;
};
template <>
struct effect_class<55> {
    using type = sarvek::mv2_unit;
};
template <>
struct effect_class<56> {
    using type = sarvek::mfx_unit;
};

template <>
struct effect_delivery<54> : detail::unit_delivery<detail::mv1_family_list> {};
template <>
struct effect_delivery<55> : detail::unit_delivery<detail::mv2_family_list> {};
template <>
struct effect_delivery<56> : detail::unit_delivery<detail::mfx_family_list> {};

} // namespace qelm
