#pragma once

// The description table of "Comb Hall": four input onepoles, then four comb groups of a comb, a
// three-band equaliser, three nested allpasses and an eight-tap modulated line, then two output chains
// of three allpasses whose read delay follows the character. The three number modes share this one
// copy; the engines lay their road out from it at compile time.

#include "turbozerb/block_spec.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qelm::turbozerb {

namespace comb_hall_detail {

inline constexpr q27 input_lowpass = 21474836;   // 0.16
inline constexpr q27 input_highpass = 132875552; // 0.99
inline constexpr q27 inner_gain = 6710887;       // 0.05

// Eighths and sixteenths of one, exact in q27 and in single precision.
inline constexpr q27 g3_16 = 25165824;
inline constexpr q27 g1_8 = 16777216;
inline constexpr q27 g1_16 = 8388608;
inline constexpr q27 g1_32 = 4194304;

constexpr allpass ap(std::uint16_t delay, q27 gain = 0) noexcept
{
    return {delay, 0, gain, interpolation::fractional};
}

// The output allpasses read 32 frames back plus their depth times (1 - character), at whole frames.
constexpr allpass output_ap(std::int16_t depth) noexcept { return {32, depth, 0, interpolation::whole_sample}; }

constexpr mod_multitap_line eight_taps(std::array<std::uint16_t, 8> taps, std::array<std::int16_t, 8> mods,
    std::array<q27, 8> gains) noexcept
{
    mod_multitap_line r{};
    for (std::size_t k = 0; k < 8; ++k) {
        r.taps[k] = taps[k];
        r.mods[k] = mods[k];
        r.gains[k] = gains[k];
    }
    r.tap_count = 8;
    r.interpolation = interpolation::fractional;
    r.outputs = 2;
    r.length = 0;
    return r;
}

} // namespace comb_hall_detail

inline constexpr std::array<block_spec, 34> comb_hall_description{{
    onepole{comb_hall_detail::input_lowpass, 1},
    onepole{comb_hall_detail::input_highpass, 0},
    onepole{comb_hall_detail::input_lowpass, 1},
    onepole{comb_hall_detail::input_highpass, 0},
    // group 1
    comb{925, 0, 0, interpolation::fractional},
    three_band_eq{},
    comb_hall_detail::ap(707),
    comb_hall_detail::ap(395),
    comb_hall_detail::ap(282, -comb_hall_detail::inner_gain),
    comb_hall_detail::eight_taps({97, 112, 342, 377, 428, 427, 522, 540}, {0, 0, 48, -41, 89, -73, 27, -28},
        {comb_hall_detail::g3_16, comb_hall_detail::g1_16, -comb_hall_detail::g3_16, comb_hall_detail::g1_8,
            comb_hall_detail::g1_32, -comb_hall_detail::g1_32, comb_hall_detail::g1_8, -comb_hall_detail::g1_16}),
    // group 2
    comb{954, 0, 0, interpolation::fractional},
    three_band_eq{},
    comb_hall_detail::ap(731),
    comb_hall_detail::ap(403),
    comb_hall_detail::ap(286, comb_hall_detail::inner_gain),
    comb_hall_detail::eight_taps({170, 160, 396, 397, 438, 471, 494, 495}, {0, 0, -77, 88, -16, 14, -89, 73},
        {comb_hall_detail::g1_8, -comb_hall_detail::g3_16, -comb_hall_detail::g3_16, comb_hall_detail::g1_16,
            comb_hall_detail::g1_16, -comb_hall_detail::g1_8, comb_hall_detail::g1_32, -comb_hall_detail::g1_32}),
    // group 3
    comb{865, 0, 0, interpolation::fractional},
    three_band_eq{},
    comb_hall_detail::ap(665),
    comb_hall_detail::ap(380),
    comb_hall_detail::ap(255, comb_hall_detail::inner_gain),
    comb_hall_detail::eight_taps({422, 415, 646, 647, 673, 671, 858, 836}, {0, 0, -57, 58, -7, 13, -89, 73},
        {-comb_hall_detail::g3_16, -comb_hall_detail::g1_8, comb_hall_detail::g3_16, -comb_hall_detail::g1_8,
            comb_hall_detail::g1_32, -comb_hall_detail::g1_32, -comb_hall_detail::g1_16, comb_hall_detail::g1_16}),
    // group 4
    comb{1298, 0, 0, interpolation::fractional},
    three_band_eq{},
    comb_hall_detail::ap(1006),
    comb_hall_detail::ap(575),
    comb_hall_detail::ap(392, comb_hall_detail::inner_gain),
    comb_hall_detail::eight_taps({267, 297, 815, 814, 842, 877, 1103, 1131}, {9, -10, 0, 0, 39, -33, 77, -98},
        {comb_hall_detail::g1_8, -comb_hall_detail::g3_16, comb_hall_detail::g1_32, comb_hall_detail::g1_32,
            comb_hall_detail::g1_8, comb_hall_detail::g3_16, -comb_hall_detail::g1_16, -comb_hall_detail::g1_16}),
    // output chains, left then right
    comb_hall_detail::output_ap(439),
    comb_hall_detail::output_ap(697),
    comb_hall_detail::output_ap(1087),
    comb_hall_detail::output_ap(469),
    comb_hall_detail::output_ap(730),
    comb_hall_detail::output_ap(1117),
}};

inline constexpr std::size_t comb_hall_groups = 4;

// The first record of each group (its comb), and of each output chain.
inline constexpr std::array<std::uint32_t, comb_hall_groups> comb_hall_group_records{4, 10, 16, 22};
inline constexpr std::array<std::uint32_t, 2> comb_hall_chain_records{28, 31};

// The first allpass of each output chain runs with its coefficient negated, the other two as it is.
inline constexpr std::array<bool, 3> comb_hall_chain_negated{true, false, false};

// The control streams of each group's six modulated taps, in tap order: an LFO lane as it is, or the
// lane scaled by the modulation amount. Groups 1 and 2 follow lane 0, groups 3 and 4 lane 2.
enum class comb_hall_control : std::uint8_t { lane0, lane0_mod, lane2, lane2_mod };

inline constexpr std::array<std::array<comb_hall_control, 6>, comb_hall_groups> comb_hall_tap_controls{{
    {comb_hall_control::lane0, comb_hall_control::lane0, comb_hall_control::lane0_mod, comb_hall_control::lane0_mod,
        comb_hall_control::lane0_mod, comb_hall_control::lane0_mod},
    {comb_hall_control::lane0_mod, comb_hall_control::lane0_mod, comb_hall_control::lane0, comb_hall_control::lane0,
        comb_hall_control::lane0_mod, comb_hall_control::lane0_mod},
    {comb_hall_control::lane2_mod, comb_hall_control::lane2_mod, comb_hall_control::lane2, comb_hall_control::lane2,
        comb_hall_control::lane2_mod, comb_hall_control::lane2_mod},
    {comb_hall_control::lane2, comb_hall_control::lane2, comb_hall_control::lane2_mod, comb_hall_control::lane2_mod,
        comb_hall_control::lane2_mod, comb_hall_control::lane2_mod},
}};

// log2(1000) x the comb delay, rounded to single precision: the exponent of each group's comb gain.
inline constexpr std::array<float, comb_hall_groups> comb_hall_decay_exponents{9218.3505859375f, 9507.3583984375f,
    8620.4033203125f, 12935.587890625f};

} // namespace qelm::turbozerb
