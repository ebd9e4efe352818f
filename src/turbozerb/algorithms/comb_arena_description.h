#pragma once

// The description table of "Comb Arena": per input side a lowpass, a highpass and a diffusing allpass,
// then four chambers of a comb, a three-band equaliser, three nested allpasses and an eight-tap
// modulated line. The three number modes share this one copy; the engines lay their road out from it
// at compile time.

#include "turbozerb/algorithms/comb_hall_description.h"
#include "turbozerb/block_spec.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qelm::turbozerb {

namespace comb_arena_detail {

inline constexpr q27 input_lowpass = 21474836;   // 0.16
inline constexpr q27 input_highpass = 132875552; // 0.99
inline constexpr q27 inner_gain = 13421773;      // 0.1, rounded up
inline constexpr q27 tap = comb_hall_detail::g1_16;

using comb_hall_detail::ap;
using comb_hall_detail::eight_taps;

} // namespace comb_arena_detail

inline constexpr std::array<block_spec, 30> comb_arena_description{{
    // input side a (left)
    onepole{comb_arena_detail::input_lowpass, 1},
    onepole{comb_arena_detail::input_highpass, 0},
    comb_arena_detail::ap(123),
    // input side b (right)
    onepole{comb_arena_detail::input_lowpass, 1},
    onepole{comb_arena_detail::input_highpass, 0},
    comb_arena_detail::ap(124),
    // chamber 1
    comb{1821, 0, 0, interpolation::fractional},
    three_band_eq{},
    comb_arena_detail::ap(912),
    comb_arena_detail::ap(736),
    comb_arena_detail::ap(515, comb_arena_detail::inner_gain),
    comb_arena_detail::eight_taps({114, 112, 342, 377, 412, 410, 1066, 1067}, {0, 0, 13, 16, 77, 88, 89, 73},
        {comb_arena_detail::tap, -comb_arena_detail::tap, comb_arena_detail::tap, comb_arena_detail::tap,
            comb_arena_detail::tap, -comb_arena_detail::tap, comb_arena_detail::tap, comb_arena_detail::tap}),
    // chamber 2
    comb{2214, 0, 0, interpolation::fractional},
    three_band_eq{},
    comb_arena_detail::ap(772),
    comb_arena_detail::ap(666),
    comb_arena_detail::ap(535, comb_arena_detail::inner_gain),
    comb_arena_detail::eight_taps({232, 230, 666, 667, 812, 831, 1312, 1312}, {0, 0, -77, -88, -21, -15, -89, -73},
        {-comb_arena_detail::tap, comb_arena_detail::tap, comb_arena_detail::tap, comb_arena_detail::tap,
            comb_arena_detail::tap, -comb_arena_detail::tap, -comb_arena_detail::tap, comb_arena_detail::tap}),
    // chamber 3
    comb{1921, 0, 0, interpolation::fractional},
    three_band_eq{},
    comb_arena_detail::ap(672),
    comb_arena_detail::ap(526),
    comb_arena_detail::ap(425, comb_arena_detail::inner_gain),
    comb_arena_detail::eight_taps({192, 196, 376, 377, 777, 776, 1472, 1471}, {0, 0, 77, 88, 89, 73, 17, 23},
        {-comb_arena_detail::tap, comb_arena_detail::tap, -comb_arena_detail::tap, comb_arena_detail::tap,
            -comb_arena_detail::tap, comb_arena_detail::tap, comb_arena_detail::tap, comb_arena_detail::tap}),
    // chamber 4
    comb{1958, 0, 0, interpolation::fractional},
    three_band_eq{},
    comb_arena_detail::ap(572),
    comb_arena_detail::ap(426),
    comb_arena_detail::ap(325, comb_arena_detail::inner_gain),
    comb_arena_detail::eight_taps({377, 376, 642, 677, 992, 992, 1612, 1612}, {-22, -17, -89, -73, -77, -98, 0, 0},
        {-comb_arena_detail::tap, comb_arena_detail::tap, comb_arena_detail::tap, -comb_arena_detail::tap,
            comb_arena_detail::tap, comb_arena_detail::tap, -comb_arena_detail::tap, comb_arena_detail::tap}),
}};

inline constexpr std::size_t comb_arena_chambers = 4;

// The diffusing allpass of each input side, and the first record (the comb) of each chamber.
inline constexpr std::array<std::uint32_t, 2> comb_arena_diffuser_records{2, 5};
inline constexpr std::array<std::uint32_t, comb_arena_chambers> comb_arena_chamber_records{6, 12, 18, 24};

// The control streams of each chamber's six modulated taps, in tap order: an LFO lane as it is, or the
// lane scaled by the modulation depth. The small depths (13 to 23 frames) always sweep in full, the
// large ones (73 to 98) as far as the depth lets them. Chambers 1 and 2 follow lane 0, 3 and 4 lane 2.
enum class comb_arena_control : std::uint8_t { lane0, lane0_scaled, lane2, lane2_scaled };

inline constexpr std::array<std::array<comb_arena_control, 6>, comb_arena_chambers> comb_arena_tap_controls{{
    {comb_arena_control::lane0, comb_arena_control::lane0, comb_arena_control::lane0_scaled,
        comb_arena_control::lane0_scaled, comb_arena_control::lane0_scaled, comb_arena_control::lane0_scaled},
    {comb_arena_control::lane0_scaled, comb_arena_control::lane0_scaled, comb_arena_control::lane0,
        comb_arena_control::lane0, comb_arena_control::lane0_scaled, comb_arena_control::lane0_scaled},
    {comb_arena_control::lane2_scaled, comb_arena_control::lane2_scaled, comb_arena_control::lane2_scaled,
        comb_arena_control::lane2_scaled, comb_arena_control::lane2, comb_arena_control::lane2},
    {comb_arena_control::lane2, comb_arena_control::lane2, comb_arena_control::lane2_scaled,
        comb_arena_control::lane2_scaled, comb_arena_control::lane2_scaled, comb_arena_control::lane2_scaled},
}};

// log2(1000) x the comb delay, rounded to single precision: the exponent of each chamber's comb gain.
inline constexpr std::array<float, comb_arena_chambers> comb_arena_decay_exponents{18147.693359375f,
    22064.24609375f, 19144.271484375f, 19513.005859375f};

} // namespace qelm::turbozerb
