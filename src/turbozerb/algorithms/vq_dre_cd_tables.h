#pragma once

// The description tables of "Vq Dre C" and "Vq Dre D", which share one network: two input onepoles,
// three input allpasses, four comb groups (a comb, its three-band damping and a four-tap line dealing
// its taps to the right and the left bus), then per channel two allpasses and a delay whose length
// follows the character. The three number modes share one copy of each table.

#include "turbozerb/algorithms/vq_dre_blocks.h"
#include "turbozerb/block_spec.h"

#include <array>
#include <cstdint>

namespace qelm::turbozerb {

namespace vq_dre_cd_detail {

constexpr allpass ap(std::uint16_t delay, std::int16_t depth = 0) noexcept
{
    return {delay, depth, dre::diffuser_gain, interpolation::fractional};
}

constexpr comb loop(std::uint16_t delay, std::int16_t depth) noexcept
{
    return {delay, depth, 0, interpolation::fractional};
}

// Even taps go to the right bus at -1/8, odd taps to the left at +1/8.
constexpr multitap_line four_taps(std::array<std::uint16_t, 4> taps) noexcept
{
    return dre::tapped_record<4>(taps, {-dre::eighth, dre::eighth, -dre::eighth, dre::eighth}, 2);
}

} // namespace vq_dre_cd_detail

inline constexpr std::size_t vq_dre_cd_records = 23;

inline constexpr std::array<block_spec, vq_dre_cd_records> vq_dre_c_table{{
    onepole{13421773, 1},  // 0: input lowpass 0.1
    onepole{132204464, 0}, // 1: input highpass 0.985
    vq_dre_cd_detail::ap(115),
    vq_dre_cd_detail::ap(160),
    vq_dre_cd_detail::ap(231),
    vq_dre_cd_detail::loop(3794, 23), // 5: group 0
    three_band_eq{},
    vq_dre_cd_detail::four_taps({33, 959, 1817, 2855}),
    vq_dre_cd_detail::loop(3838, 24), // 8: group 1
    three_band_eq{},
    vq_dre_cd_detail::four_taps({339, 1309, 2271, 3221}),
    vq_dre_cd_detail::loop(3859, 25), // 11: group 2
    three_band_eq{},
    vq_dre_cd_detail::four_taps({130, 1104, 2065, 3391}),
    vq_dre_cd_detail::loop(3895, 26), // 14: group 3
    three_band_eq{},
    vq_dre_cd_detail::four_taps({499, 1445, 2071, 2885}),
    vq_dre_cd_detail::ap(140), // 17, 18: left chain
    vq_dre_cd_detail::ap(160),
    mod_delay{212, 237, interpolation::fractional}, // 19: left blend delay
    vq_dre_cd_detail::ap(160), // 20, 21: right chain
    vq_dre_cd_detail::ap(227),
    mod_delay{213, 126, interpolation::fractional}, // 22: right blend delay
}};

inline constexpr std::array<block_spec, vq_dre_cd_records> vq_dre_d_table{{
    onepole{46976204, 1},  // 0: input lowpass 0.35
    onepole{132875552, 0}, // 1: input highpass 0.99
    vq_dre_cd_detail::ap(115),
    vq_dre_cd_detail::ap(214),
    vq_dre_cd_detail::ap(365),
    vq_dre_cd_detail::loop(5647, 57), // 5: group 0
    three_band_eq{},
    vq_dre_cd_detail::four_taps({745, 2164, 2922, 5005}),
    vq_dre_cd_detail::loop(5680, 0), // 8: group 1
    three_band_eq{},
    vq_dre_cd_detail::four_taps({625, 2080, 3523, 4948}),
    vq_dre_cd_detail::loop(5688, 0), // 11: group 2
    three_band_eq{},
    vq_dre_cd_detail::four_taps({32, 1435, 2769, 4279}),
    vq_dre_cd_detail::loop(5714, 57), // 14: group 3
    three_band_eq{},
    vq_dre_cd_detail::four_taps({59, 1557, 3539, 4304}),
    vq_dre_cd_detail::ap(214, 30), // 17, 18: left chain
    vq_dre_cd_detail::ap(469),
    mod_delay{234, 337, interpolation::fractional}, // 19: left blend delay
    vq_dre_cd_detail::ap(245, 29), // 20, 21: right chain
    vq_dre_cd_detail::ap(426),
    mod_delay{434, 247, interpolation::fractional}, // 22: right blend delay
}};

} // namespace qelm::turbozerb
