#pragma once

// The description table of "Hall": each input's lowpass, highpass and short allpass, then ten stages of
// an outer allpass, the inner allpass in its delay path and a two-tap line, with a three-band equaliser
// before the second, sixth and tenth stage. The three number modes share this one copy. The engines
// build their filters and allpasses from it at compile time and read only the taps, the tap gains and
// the lines' lengths while running.

#include "turbozerb/algorithms/two_tap_line.h"
#include "turbozerb/block_spec.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qelm::turbozerb {

namespace hall_detail {

inline constexpr q27 input_lowpass = 20132660;   // 0.15
inline constexpr q27 input_highpass = 131533376; // 0.98
inline constexpr q27 input_diffusion = 80530640; // 0.6
inline constexpr q27 swept = 44291852;           // 0.33, every modulated outer allpass
inline constexpr q27 outer = 42949672;           // 0.32
inline constexpr q27 inner = 18790482;           // 0.14

constexpr allpass ap(std::uint16_t delay, std::int16_t depth, q27 gain) noexcept
{
    return {delay, depth, gain, interpolation::fractional};
}

} // namespace hall_detail

inline constexpr std::array<block_spec, 39> hall_description{{
    onepole{hall_detail::input_lowpass, 1},
    onepole{hall_detail::input_highpass, 0},
    hall_detail::ap(73, 0, hall_detail::input_diffusion),
    onepole{hall_detail::input_lowpass, 1},
    onepole{hall_detail::input_highpass, 0},
    hall_detail::ap(77, 0, -hall_detail::input_diffusion),
    hall_detail::ap(571, 28, -hall_detail::swept),
    hall_detail::ap(359, 0, hall_detail::inner),
    two_taps(328, 342, -54735220, 79482512, 857),
    three_band_eq{},
    hall_detail::ap(467, 0, -hall_detail::outer),
    hall_detail::ap(257, 0, hall_detail::inner),
    two_taps(315, 285, -66343796, 67873928, 707),
    hall_detail::ap(577, 27, -hall_detail::swept),
    hall_detail::ap(383, 0, hall_detail::inner),
    two_taps(491, 455, 34012096, -100205632, 941),
    hall_detail::ap(449, 0, hall_detail::outer),
    hall_detail::ap(283, 0, hall_detail::inner),
    two_taps(286, 294, -104320616, 29897114, 757),
    hall_detail::ap(619, 18, -hall_detail::swept),
    hall_detail::ap(353, 0, 17448304), // 0.13
    two_taps(352, 387, -60857192, 73360536, 1091),
    three_band_eq{},
    hall_detail::ap(443, 0, hall_detail::outer),
    hall_detail::ap(241, 0, -hall_detail::inner),
    two_taps(284, 263, 51828300, -82389424, 791),
    hall_detail::ap(599, 11, -hall_detail::swept),
    hall_detail::ap(373, 0, hall_detail::inner),
    two_taps(423, 458, -125805624, 8412108, 919),
    hall_detail::ap(467, 0, -hall_detail::outer),
    hall_detail::ap(269, 0, hall_detail::inner),
    two_taps(301, 264, -59804432, 74413264, 793),
    hall_detail::ap(601, -12, -hall_detail::swept),
    hall_detail::ap(383, 0, -hall_detail::inner),
    two_taps(331, 353, 25100058, 109105592, 919),
    three_band_eq{},
    hall_detail::ap(467, 0, -hall_detail::outer),
    hall_detail::ap(277, 0, -hall_detail::inner),
    two_taps(356, 359, 20854750, 113360296, 701),
}};

inline constexpr std::size_t hall_stages = 10;

// The records of stage s (0 to 9): its outer allpass, then the inner one and the line after it.
inline constexpr std::array<std::uint32_t, hall_stages> hall_outer_records{6, 10, 13, 16, 19, 23, 26, 29, 32, 36};

// The input allpasses of the left and the right channel.
inline constexpr std::array<std::uint32_t, 2> hall_input_allpasses{2, 5};

// The equalisers, in the order of the stages they feed (2, 6, 10).
inline constexpr std::array<std::uint32_t, 3> hall_equaliser_records{9, 22, 35};

} // namespace qelm::turbozerb
