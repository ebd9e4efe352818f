#pragma once

// MFX's three-tap echoes, "31. 3TAP MED FLAT PAN" to "36. 3TAP XSHORT FLAT AMBI": three modulated repeats
// at about one, two and three times the shortest, none fed back.
// - PAN (31, 32): taps on the raw input; the left side the short repeat plus half the long one, the right
//   the middle one plus half the long one (read again), both at 21/32.
// - AMBI (33 to 36): the sum of one read of each tap into each AMBI chain (the left in order A, the right
//   in order B). 36's taps read the raw input; 33, 34 and 35 read three lines in series, each line
//   written from the tap on the line before it through a low-, band- or high-pass, so each repeat is
//   filtered once more than the one before. 35 and 36 scale both sides by 21/32.
// The integer engine halves each read before the sum; the float engine sums them, x3 + (x2 + x1), and
// halves the sum in the first section.

#include "emulations/mfx/ambi_echoes.h"
#include "emulations/mfx/float_shapes.h"
#include "emulations/mfx/int16_stages.h"
#include "emulations/mfx/sections.h"
#include "emulations/program_inline.h"
#include "emulations/program_step.h"
#include "emulations/runner_frame.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace qelm::sarvek::mfx {

[[nodiscard]] constexpr bool is_three_tap_echo(int program) noexcept
{
    return program >= 31 && program <= 36;
}

// "31. 3TAP MED FLAT PAN" (10920, 21838, 32756) and "32. 3TAP SHORT FLAT PAN" (8494, 16986, 25478).
template <std::uint32_t N1, std::uint32_t N2, std::uint32_t N3, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> three_tap_pan(Step const& s,
                                                                                        typename Step::value in) noexcept
{
    using value = typename Step::value;
    tap const long_tap{N3, 0, 3, true};
    s.input(in);
    value const e1 = s.modulated(tap{N1, 0, 1, true});
    value const e3 = s.modulated(long_tap);
    value const e2 = s.modulated(tap{N2, 0, 2, false});
    value const e3_again = s.modulated(long_tap);
    if constexpr (std::is_floating_point_v<value>)
        return {(e3 * 0.5f + e1) * 0.65625f, (e3_again * 0.5f + e2) * 0.65625f};
    else
        return {int16::gain<21, 32>(e1 + int16::half(e3)), int16::gain<21, 32>(e2 + int16::half(e3_again))};
}

// The lines between the taps of 33, 34 and 35; 36's taps read the input.
enum class cascade : std::uint8_t { none, lowpass, bandpass, highpass };

struct three_tap_network {
    std::array<tap, 3> order_a; // the taps as the left chain's sum reads them
    std::array<tap, 3> order_b; // and the right chain's
    ambi_network chains;        // x, the LFO outputs and the grouping of the AMBI chains
    bool scaled;                // both sides at 21/32
    mfx::cascade lines;
};

[[nodiscard]] constexpr three_tap_network three_tap_program(int program) noexcept
{
    constexpr auto chains = [](std::int32_t x, std::uint8_t lfo_a, std::uint8_t lfo_b) {
        return ambi_network{0, x, lfo_a, lfo_b, false, ambi_output::direct, grouping::chained, {}};
    };
    switch (program) {
    case 33: {
        tap const e1{8488, 15778, 1, true}, e2{8488, 24270, 3, true}, e3{8488, 32762, 1, true};
        return {{e3, e2, e1}, {e1, e2, e3}, chains(6592, 3, 1), false, cascade::lowpass};
    }
    case 34: {
        tap const e1{6552, 32762, 3, true}, e2{6552, 26206, 1, true}, e3{6552, 19650, 3, true};
        return {{e1, e2, e3}, {e1, e2, e3}, chains(12400, 1, 3), false, cascade::bandpass};
    }
    case 35: {
        tap const e1{5616, 32762, 1, true}, e2{5616, 27142, 3, true}, e3{5616, 21522, 1, true};
        return {{e3, e2, e1}, {e1, e2, e3}, chains(15208, 3, 1), true, cascade::highpass};
    }
    case 36: {
        tap const e1{4686, 0, 1, true}, e2{9370, 0, 2, false}, e3{14054, 0, 3, true};
        return {{e3, e2, e1}, {e1, e2, e3}, chains(18016, 3, 1), true, cascade::none};
    }
    default: return {};
    }
}

namespace three_tap {

// One read of each tap in order, into a chain's input: on 16 bits the halves' sum, on float half of
// x3 + (x2 + x1).
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline typename Step::value sum(Step const& s, std::array<tap, 3> const& order) noexcept
{
    auto const x1 = s.modulated(order[0]);
    auto const x2 = s.modulated(order[1]);
    auto const x3 = s.modulated(order[2]);
    if constexpr (std::is_floating_point_v<typename Step::value>)
        return (x3 + (x2 + x1)) * 0.5f;
    else
        return int16::half(x1) + int16::half(x2) + int16::half(x3);
}

} // namespace three_tap

template <three_tap_network P, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> three_tap_ambi(Step const& s,
                                                                                        typename Step::value in) noexcept
{
    using value = typename Step::value;
    using on = sections<value>;
    constexpr bool on_float = std::is_floating_point_v<value>;
    s.input(in);
    value const l = on::result(ambi::left_chain<P.chains>(s, three_tap::sum(s, P.order_a)));
    value const r = on::result(ambi::right_chain<P.chains>(s, three_tap::sum(s, P.order_b)));
    value const x0 = s.fixed(0, 2);
    if constexpr (P.lines == cascade::lowpass) {
        // Low-passes: LP3/8 on the input at 3/2 into the first line, LPhalf on each tap into the next.
        value const e1 = s.modulated(P.order_b[0]);
        value const e2 = s.modulated(P.order_b[1]);
        if constexpr (on_float) {
            float const y = x0 * 0.625f + s.fixed(5970, 2) * 0.375f;
            s.write(5970, y);
            s.write(15778, y * 1.5f);
            s.write(5976, (e1 + s.fixed(5976, 2)) * 0.5f);
            s.write(24270, s.fixed(5976, 2));
            float const v = (e2 + s.fixed(5982, 2)) * 0.5f;
            s.write(5982, v);
            s.write(32762, v);
        } else {
            value const y = int16::gain<5, 8>(x0) + int16::gain<3, 8>(s.fixed(5970, 2));
            s.write(5970, y);
            s.write(15778, int16::half(3 * y));
            int16::lowpass_half(s, 5976, e1);
            s.write(24270, s.fixed(5976, 2));
            value const v = int16::half(e2) + int16::half(s.fixed(5982, 2));
            s.write(5982, v);
            s.write(32762, v);
        }
    } else if constexpr (P.lines == cascade::bandpass) {
        // Band-passes: a fast low-pass less a slow one; the later lines at 9/4.
        value const e1 = s.modulated(P.order_a[0]);
        value const e2 = s.modulated(P.order_a[1]);
        if constexpr (on_float) {
            s.write(11790, x0 * 0.625f + s.fixed(11790, 2) * 0.375f);
            s.write(11784, s.fixed(11790, 2) * 0.0625f + s.fixed(11784, 2) * 0.9375f);
            s.write(32762, s.fixed(11790, 2) - s.fixed(11784, 2));
            s.write(11778, (e1 + s.fixed(11778, 2)) * 0.5f);
            s.write(11772, s.fixed(11778, 2) * 0.125f + s.fixed(11772, 2) * 0.875f);
            s.write(26206, (s.fixed(11778, 2) - s.fixed(11772, 2)) * 2.25f);
            s.write(11766, (e2 + s.fixed(11766, 2)) * 0.5f);
            s.write(11760, s.fixed(11766, 2) * 0.125f + s.fixed(11760, 2) * 0.875f);
            s.write(19650, (s.fixed(11766, 2) - s.fixed(11760, 2)) * 2.25f);
        } else {
            int16::lowpass_3_8(s, 11790, x0);
            int16::lowpass_15_16(s, 11784, s.fixed(11790, 2));
            s.write(32762, s.fixed(11790, 2) - s.fixed(11784, 2));
            int16::lowpass_half(s, 11778, e1);
            (void)int16::lowpass_7_8(s, 11772, s.fixed(11778, 2));
            s.write(26206, int16::gain<9, 4>(s.fixed(11778, 2)) + (-9 * s.fixed(11772, 2)) / 4);
            int16::lowpass_half(s, 11766, e2);
            (void)int16::lowpass_7_8(s, 11760, s.fixed(11766, 2));
            s.write(19650, int16::gain<9, 4>(s.fixed(11766, 2)) + (-9 * s.fixed(11760, 2)) / 4);
        }
    } else if constexpr (P.lines == cascade::highpass) {
        // High-passes: each line its input less a low-pass of it, the first and the last at 3/2.
        tap const e1 = P.order_b[0];
        tap const e2 = P.order_b[1];
        if constexpr (on_float) {
            s.write(14598, x0 * 0.0625f + s.fixed(14598, 2) * 0.9375f);
            s.write(32762, (x0 - s.fixed(14598, 2)) * 1.5f);
            float const third = s.modulated(e1);
            s.write(14592, s.fixed(14592, 2) * floating::resonator_pole + third * 0.125f);
            float const fourth = s.modulated(e1);
            s.write(27142, fourth - s.fixed(14592, 2));
            float const e2_third = s.modulated(e2);
            s.write(14586, e2_third * 0.1875f + s.fixed(14586, 2) * 0.8125f);
            float const e2_fourth = s.modulated(e2);
            s.write(21522, (e2_fourth - s.fixed(14586, 2)) * 1.5f);
        } else {
            value const s1 = s.fixed(14598, 2);
            int16::lowpass_15_16(s, 14598, x0);
            s.write(32762, int16::highpass_3_2(x0, s1));
            int16::resonator(s, 14592, s.modulated(e1));
            s.write(27142, s.modulated(e1) - s.fixed(14592, 2));
            (void)int16::lowpass_13_16(s, 14586, s.modulated(e2));
            s.write(21522, int16::highpass_3_2(s.modulated(e2), s.fixed(14586, 2)));
        }
    }
    if constexpr (!P.scaled)
        return {l, r};
    else if constexpr (on_float)
        return {l * 0.65625f, r * 0.65625f};
    else
        return {int16::gain<21, 32>(l), int16::gain<21, 32>(r)};
}

} // namespace qelm::sarvek::mfx
