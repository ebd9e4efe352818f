#pragma once

// The description table of "Room": four input onepoles, then twelve sections of an outer allpass, the
// inner allpass in its delay path and a two-tap line, with a three-band equaliser after the first
// section of each group of four. The three number modes share this one copy. The engines build their
// allpasses, filters and equalisers from it at compile time and read only the taps, the tap gains and
// the lines' lengths while running.

#include "turbozerb/algorithms/two_tap_line.h"
#include "turbozerb/block_spec.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qelm::turbozerb {

namespace room_detail {

// Outer gains are +-0.27 and inner ones +-0.16; only the signs vary from section to section.
inline constexpr q27 outer = 36238788;
inline constexpr q27 inner = 21474836;
inline constexpr q27 input_lowpass = 20132660;   // 0.15
inline constexpr q27 input_highpass = 132875552; // 0.99

constexpr allpass ap(std::uint16_t delay, std::int16_t depth, q27 gain) noexcept
{
    return {delay, depth, gain, interpolation::fractional};
}

} // namespace room_detail

inline constexpr std::array<block_spec, 43> room_description{{
    onepole{room_detail::input_lowpass, 1},
    onepole{room_detail::input_highpass, 0},
    onepole{room_detail::input_lowpass, 1},
    onepole{room_detail::input_highpass, 0},
    room_detail::ap(281, 43, room_detail::outer),
    room_detail::ap(199, 0, -room_detail::inner),
    two_taps(64, 62, -78960760, 55256968, 487),
    three_band_eq{},
    room_detail::ap(317, 0, room_detail::outer),
    room_detail::ap(173, 0, room_detail::inner),
    two_taps(283, 256, -65841096, 68376632, 547),
    room_detail::ap(307, 0, -room_detail::outer),
    room_detail::ap(179, 0, room_detail::inner),
    two_taps(114, 96, -107120976, 27096754, 503),
    room_detail::ap(293, 0, room_detail::outer),
    room_detail::ap(139, 0, room_detail::inner),
    two_taps(112, 90, 22908454, 111309272, 443),
    room_detail::ap(359, 37, -room_detail::outer),
    room_detail::ap(251, 0, -room_detail::inner),
    two_taps(123, 100, 15137361, 119080368, 587),
    three_band_eq{},
    room_detail::ap(337, 0, room_detail::outer),
    room_detail::ap(199, 0, -room_detail::inner),
    two_taps(272, 239, -119648768, 14568962, 571),
    room_detail::ap(359, 0, -room_detail::outer),
    room_detail::ap(229, 0, -room_detail::inner),
    two_taps(145, 171, -107717240, 26500488, 617),
    room_detail::ap(373, 0, -room_detail::outer),
    room_detail::ap(241, 0, -room_detail::inner),
    two_taps(321, 293, -115006448, 19211282, 613),
    room_detail::ap(433, 27, -room_detail::outer),
    room_detail::ap(281, 0, room_detail::inner),
    two_taps(354, 344, -117316576, 16901152, 691),
    three_band_eq{},
    room_detail::ap(449, 0, -room_detail::outer),
    room_detail::ap(277, 0, room_detail::inner),
    two_taps(142, 163, -28170446, 106047280, 733),
    room_detail::ap(449, 0, -room_detail::outer),
    room_detail::ap(293, 0, -room_detail::inner),
    two_taps(37, 61, -41569720, 92648008, 743),
    room_detail::ap(421, 0, -room_detail::outer),
    room_detail::ap(233, 0, room_detail::inner),
    two_taps(166, 150, -32654798, 101562928, 709),
}};

inline constexpr std::size_t room_sections = 12;

// The records of section s (0 to 11): its outer allpass, then the inner one and the line after it.
inline constexpr std::array<std::uint32_t, room_sections> room_outer_records{4, 8, 11, 14, 17, 21, 24, 27, 30, 34, 37,
    40};

// The equalisers, in the order of the groups they close.
inline constexpr std::array<std::uint32_t, 3> room_equaliser_records{7, 20, 33};

} // namespace qelm::turbozerb
