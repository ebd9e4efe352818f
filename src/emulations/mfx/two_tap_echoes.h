#pragma once

// MFX's two-tap echoes, "22. 2TAP MED FLAT AMBI" to "30. 2TAP XSHORT FLAT WIDE": two modulated repeats,
// the second about twice as late as the first, and nothing fed back.
// - FLAT (22, 25, 26, 30): both taps read the raw input at 0.
// - Cascades (23, 24, 27, 28, 29): an input filter writes line A at 32762 and tap 1 reads it; a tap filter
//   on further reads of tap 1 writes line B, which tap 2 reads with the same N, so the second repeat is
//   filtered twice. The filters run after the chains.
// - AMBI (22, 23, 24, 28, 29): the AMBI chains, each on a sum of both taps (the right one on their second
//   reads); PAN (27): tap 1 through the left chain only, tap 2 through the right; THICK (25): a nine-section
//   diffuser split into two branches; WIDE (26, 30): sums of taps, 30's left side through a line at 1102.
//
// The float engine groups several sections otherwise than the shapes (the first sections that take both
// taps, and the AMBI chains' sections after a modulated one in 23 and 24); each program spells its own, the
// integer engine's sums being exact up to the same truncations.

#include "emulations/mfx/float_shapes.h"
#include "emulations/mfx/int16_stages.h"
#include "emulations/mfx/sections.h"
#include "emulations/program_inline.h"
#include "emulations/program_step.h"
#include "emulations/runner_frame.h"

#include <cstdint>
#include <type_traits>

namespace qelm::sarvek::mfx {

[[nodiscard]] constexpr bool is_two_tap_echo(int program) noexcept
{
    return program >= 22 && program <= 30;
}

namespace two_tap {

template <class Step>
inline constexpr bool on_float = std::is_floating_point_v<typename Step::value>;

template <class Value>
[[nodiscard]] constexpr Value half_of(Value x) noexcept
{
    if constexpr (std::is_floating_point_v<Value>)
        return x * 0.5f;
    else
        return int16::half(x);
}

// The float first sections that take two taps at once, each as its table groups it.
// (h + d)/2 + f: one tap at half gain and the other at full, folded into the section's sum.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline floating::section half_and_full(Step const& s, float h, float f, plain line) noexcept
{
    float const v = (h + s.fixed(line.base, line.n)) * 0.5f + f;
    s.write(line.base, -v);
    return {v, s.fixed(line.base, line.n)};
}

// (A + B) + d, stored halved: the section on (A + B)/2, whose result is d' - v/4.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline floating::section both_halved(Step const& s, float a, float b, plain line) noexcept
{
    float const v = (a + b) + s.fixed(line.base, line.n);
    s.write(line.base, -v * 0.5f);
    return {v * 0.5f, s.fixed(line.base, line.n)};
}

// The AMBI chains from their first section on: left N 390 (modulated), N 126; right N 228, N 356 (both
// modulated). `sums` groups the last section after the modulated one on the float engine.
template <grouping G, class Step, class First>
[[nodiscard, QELM_PROGRAM_INLINE]] inline auto left_tail(Step const& s, First const& first, tap t390, plain l126) noexcept
{
    using on = sections<typename Step::value>;
    auto const m = on::first(s, on::result(first), t390);
    return on::template next<G>(s, m, l126);
}

template <grouping G, class Step, class First>
[[nodiscard, QELM_PROGRAM_INLINE]] inline auto right_tail(Step const& s, First const& first, tap t228, tap t356) noexcept
{
    using on = sections<typename Step::value>;
    auto const m = on::first(s, on::result(first), t228);
    return on::template next<G>(s, m, t356);
}

template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline auto open(Step const& s, typename Step::value p, plain line) noexcept
{
    return sections<typename Step::value>::first(s, p, line);
}

} // namespace two_tap

// "22. 2TAP MED FLAT AMBI": each chain on half the long tap plus the short one; the right chain's result
// leaves through the word at 6.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline auto two_tap_22_first(Step const& s, plain line) noexcept
{
    tap const t1{31410, 0, 2, false};
    tap const t2{15706, 0, 1, true};
    auto const a = s.modulated(t1);
    auto const b = s.modulated(t2);
    if constexpr (two_tap::on_float<Step>)
        return two_tap::half_and_full(s, a, b, line);
    else
        return two_tap::open(s, int16::half(a) + b, line);
}

template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> two_tap_22(Step const& s,
                                                                                    typename Step::value in) noexcept
{
    using on = sections<typename Step::value>;
    s.input(in);
    auto const l = two_tap::left_tail<grouping::shapes>(s, two_tap_22_first(s, plain{660, 82}), tap{390, 574, 0, false},
                                                        plain{180, 126});
    auto const r = two_tap::right_tail<grouping::shapes>(s, two_tap_22_first(s, plain{1354, 98}),
                                                         tap{228, 1252, 2, false}, tap{356, 1020, 0, false});
    s.write(6, on::result(r));
    return {on::result(l), s.word(6)};
}

// Both taps halved into a chain's first section (23 and 24).
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline auto both_taps_halved(Step const& s, tap t1, tap t2, plain line) noexcept
{
    auto const a = s.modulated(t1);
    auto const b = s.modulated(t2);
    if constexpr (two_tap::on_float<Step>)
        return two_tap::both_halved(s, a, b, line);
    else
        return two_tap::open(s, int16::half(a) + int16::half(b), line);
}

// "23. 2TAP MED HPF AMBI": high-passes at gain 3/2 on the input and on tap 1; each side 21/32 of its chain.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> two_tap_23(Step const& s,
                                                                                    typename Step::value in) noexcept
{
    using value = typename Step::value;
    using on = sections<value>;
    tap const t1{12186, int16::filtered_input, 0, false};
    tap const t2{12186, 20572, 2, false};
    s.input(in);
    auto const l = two_tap::left_tail<grouping::chained>(s, both_taps_halved(s, t1, t2, plain{7688, 82}),
                                                         tap{390, 7602, 0, false}, plain{7208, 126});
    auto const r = two_tap::right_tail<grouping::chained>(s, both_taps_halved(s, t1, t2, plain{8382, 98}),
                                                          tap{228, 8280, 2, false}, tap{356, 8048, 0, false});
    if constexpr (two_tap::on_float<Step>) {
        float const x0 = s.fixed(0, 2);
        s.write(7078, x0 * 0.125f + 0.875f * s.fixed(7078, 2));
        s.write(int16::filtered_input, 1.5f * (x0 - s.fixed(7078, 2)));
        float const third = s.modulated(t1);
        s.write(7072, 0.1875f * third + 0.8125f * s.fixed(7072, 2));
        float const fourth = s.modulated(t1);
        s.write(20572, 1.5f * (fourth - s.fixed(7072, 2)));
        return {0.65625f * on::result(l), 0.65625f * on::result(r)};
    } else {
        value const x0 = s.fixed(0, 2);
        s.write(int16::filtered_input, int16::highpass_3_2(x0, int16::lowpass_7_8(s, 7078, x0)));
        value const old = int16::lowpass_13_16(s, 7072, s.modulated(t1));
        s.write(20572, int16::highpass_3_2(s.modulated(t1), old));
        return {int16::gain<21, 32>(on::result(l)), int16::gain<21, 32>(on::result(r))};
    }
}

// "24. 2TAP MED BPF AMBI": band-passes on the input (gain 1) and on tap 1 (gain 3/2); each side 3/2 of
// its chain.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> two_tap_24(Step const& s,
                                                                                    typename Step::value in) noexcept
{
    using value = typename Step::value;
    using on = sections<value>;
    tap const t1{10780, int16::filtered_input, 1, true};
    tap const t2{10780, 21978, 3, true};
    s.input(in);
    auto const l = two_tap::left_tail<grouping::chained>(s, both_taps_halved(s, t1, t2, plain{10500, 82}),
                                                         tap{390, 10414, 1, true}, plain{10020, 126});
    auto const r = two_tap::right_tail<grouping::chained>(s, both_taps_halved(s, t1, t2, plain{11194, 98}),
                                                          tap{228, 11092, 3, true}, tap{356, 10860, 1, true});
    if constexpr (two_tap::on_float<Step>) {
        s.write(9890, 0.625f * s.fixed(0, 2) + 0.375f * s.fixed(9890, 2));
        s.write(9884, floating::resonator_pole * s.fixed(9884, 2) + s.fixed(9890, 2) * 0.125f);
        s.write(int16::filtered_input, s.fixed(9890, 2) - s.fixed(9884, 2));
        float const third = s.modulated(t1);
        s.write(9878, (third + s.fixed(9878, 2)) * 0.5f);
        s.write(9872, floating::resonator_pole * s.fixed(9872, 2) + s.fixed(9878, 2) * 0.125f);
        s.write(21978, 1.5f * (s.fixed(9878, 2) - s.fixed(9872, 2)));
    } else {
        int16::lowpass_3_8(s, 9890, s.fixed(0, 2));
        int16::resonator(s, 9884, s.fixed(9890, 2));
        s.write(int16::filtered_input, s.fixed(9890, 2) - s.fixed(9884, 2));
        int16::lowpass_half(s, 9878, s.modulated(t1));
        int16::resonator(s, 9872, s.fixed(9878, 2));
        s.write(21978, int16::highpass_3_2(s.fixed(9878, 2), s.fixed(9872, 2)));
    }
    return {on::three_halves(l), on::three_halves(r)};
}

// "25. 2TAP MED FLAT THICK": half the short tap less a quarter of the long one into nine modulated
// sections, then a modulated and a plain section per side, negated into 12 and 8 and read back L(2) late.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> two_tap_25(Step const& s,
                                                                                    typename Step::value in) noexcept
{
    using value = typename Step::value;
    s.input(in);
    value const b = s.modulated(tap{17838, 0, 2, false});
    value const a = s.modulated(tap{8420, 0, 1, true});
    tap const first{174, 14926, 0, false};
    value x;
    if constexpr (two_tap::on_float<Step>) {
        float const v = (s.modulated(first) * 0.5f + a * 0.5f) - b * 0.25f;
        s.write(first.b, -v);
        x = s.modulated(first) - v * 0.5f;
    } else {
        x = allpass(s, int16::half(a) - b / 4, first);
    }
    x = allpass(s, x, tap{206, 14748, 2, false});
    x = allpass(s, x, tap{254, 14538, 0, false});
    x = allpass(s, x, tap{286, 14280, 2, false});
    x = allpass(s, x, tap{348, 13990, 0, false});
    x = allpass(s, x, tap{430, 13638, 2, false});
    x = allpass(s, x, tap{502, 13204, 0, false});
    x = allpass(s, x, tap{600, 12698, 2, false});
    x = allpass(s, x, tap{738, 12094, 0, false});
    s.write(int16::read_back_left, negated_allpass(s, allpass(s, x, tap{350, 10938, 2, false}), plain{10266, 72}));
    s.write(int16::read_back_right, negated_allpass(s, allpass(s, x, tap{314, 10584, 0, false}), plain{10190, 60}));
    return {s.fixed(int16::read_back_left, 2), s.fixed(int16::read_back_right, 2)};
}

// "26. 2TAP SHORT FLAT WIDE": each side a tap plus half a longer one; the right side through the word at 6.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> two_tap_26(Step const& s,
                                                                                    typename Step::value in) noexcept
{
    using value = typename Step::value;
    s.input(in);
    value const t1 = s.modulated(tap{8202, 0, 2, false});
    value const t2 = s.modulated(tap{16408, 0, 3, true});
    value const t3 = s.modulated(tap{7780, 0, 1, true});
    value const t4 = s.modulated(tap{17252, 0, 0, false});
    s.write(6, t3 + two_tap::half_of(t4));
    return {t1 + two_tap::half_of(t2), s.word(6)};
}

// "27. 2TAP SHORT HPF PAN": tap 1 through the left chain (3/2 of it), tap 2 through the right (21/32 of
// 3/2 of it); high-passes at gain 1 on the input and on tap 1.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> two_tap_27(Step const& s,
                                                                                    typename Step::value in) noexcept
{
    using value = typename Step::value;
    using on = sections<value>;
    tap const t1{7030, int16::filtered_input, 1, true};
    s.input(in);
    auto const l = two_tap::left_tail<grouping::shapes>(s, two_tap::open(s, s.modulated(t1), plain{18000, 82}),
                                                        tap{390, 17914, 1, true}, plain{17520, 126});
    auto const r = two_tap::right_tail<grouping::shapes>(s, two_tap::open(s, s.modulated(tap{7030, 25728, 3, true}), plain{18694, 98}),
                                                         tap{228, 18592, 3, true}, tap{356, 18360, 1, true});
    if constexpr (two_tap::on_float<Step>) {
        float const x0 = s.fixed(0, 2);
        s.write(17390, x0 * 0.125f + 0.875f * s.fixed(17390, 2));
        s.write(int16::filtered_input, x0 - s.fixed(17390, 2));
        float const second = s.modulated(t1);
        s.write(17384, second * 0.125f + 0.875f * s.fixed(17384, 2));
        float const third = s.modulated(t1);
        s.write(25728, third - s.fixed(17384, 2));
        return {on::three_halves(l), 0.65625f * on::three_halves(r)};
    } else {
        value const x0 = s.fixed(0, 2);
        int16::highpass(s, int16::filtered_input, x0, int16::lowpass_7_8(s, 17390, x0));
        value const old = int16::lowpass_7_8(s, 17384, s.modulated(t1));
        int16::highpass(s, 25728, s.modulated(t1), old);
        return {on::three_halves(l), int16::gain<21, 32>(on::three_halves(r))};
    }
}

// The first section of 28's chains: tap 1 plus half tap 2.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline auto two_tap_28_first(Step const& s, plain line) noexcept
{
    auto const a = s.modulated(tap{6092, int16::filtered_input, 3, true});
    auto const b = s.modulated(tap{6092, 26666, 1, true});
    if constexpr (two_tap::on_float<Step>)
        return two_tap::half_and_full(s, b, a, line);
    else
        return two_tap::open(s, a + int16::half(b), line);
}

// "28. 2TAP SHORT BPF AMBI": band-passes on the input (gain 1) and on tap 1 (gain 3/2); the left chain
// (first section N 26) into the line at 802, read by a modulated tap of N 792 as the sample's last read.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> two_tap_28(Step const& s,
                                                                                    typename Step::value in) noexcept
{
    using value = typename Step::value;
    using on = sections<value>;
    s.input(in);
    auto const l = two_tap::left_tail<grouping::shapes>(s, two_tap_28_first(s, plain{19876, 26}),
                                                        tap{390, 19846, 3, true}, plain{19452, 126});
    s.write(802, on::result(l));
    auto const r = two_tap::right_tail<grouping::shapes>(s, two_tap_28_first(s, plain{20570, 98}),
                                                         tap{228, 20468, 1, true}, tap{356, 20236, 3, true});
    value const third = s.modulated(tap{6092, int16::filtered_input, 3, true});
    if constexpr (two_tap::on_float<Step>) {
        s.write(19322, 0.625f * s.fixed(0, 2) + 0.375f * s.fixed(19322, 2));
        s.write(19316, s.fixed(19322, 2) * 0.0625f + 0.9375f * s.fixed(19316, 2));
        s.write(int16::filtered_input, s.fixed(19322, 2) - s.fixed(19316, 2));
        s.write(19310, (third + s.fixed(19310, 2)) * 0.5f);
        s.write(19304, s.fixed(19310, 2) * 0.125f + 0.875f * s.fixed(19304, 2));
        s.write(26666, 1.5f * (s.fixed(19310, 2) - s.fixed(19304, 2)));
    } else {
        int16::lowpass_3_8(s, 19322, s.fixed(0, 2));
        int16::lowpass_15_16(s, 19316, s.fixed(19322, 2));
        s.write(int16::filtered_input, s.fixed(19322, 2) - s.fixed(19316, 2));
        int16::lowpass_half(s, 19310, third);
        (void)int16::lowpass_7_8(s, 19304, s.fixed(19310, 2));
        s.write(26666, int16::highpass_3_2(s.fixed(19310, 2), s.fixed(19304, 2)));
    }
    value const left = s.modulated(tap{792, 802, 3, true});
    return {left, on::result(r)};
}

// "29. 2TAP SHORT LPF AMBI": low-passes on the input and on tap 1; each chain on the taps' sum, read back
// L(2) late through 12 and 8.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> two_tap_29(Step const& s,
                                                                                    typename Step::value in) noexcept
{
    using value = typename Step::value;
    using on = sections<value>;
    tap const t1{5390, int16::filtered_input, 1, true};
    tap const t2{5390, 27368, 3, true};
    auto const sum = [&s, t1, t2] {
        value const a = s.modulated(t1);
        return a + s.modulated(t2);
    };
    s.input(in);
    auto const l = two_tap::left_tail<grouping::shapes>(s, two_tap::open(s, sum(), plain{21280, 82}),
                                                        tap{390, 21194, 1, true}, plain{20800, 126});
    s.write(int16::read_back_left, on::result(l));
    auto const r = two_tap::right_tail<grouping::shapes>(s, two_tap::open(s, sum(), plain{21974, 98}),
                                                         tap{228, 21872, 3, true}, tap{356, 21640, 1, true});
    s.write(int16::read_back_right, on::result(r));
    if constexpr (two_tap::on_float<Step>) {
        s.write(20670, 0.625f * s.fixed(0, 2) + 0.375f * s.fixed(20670, 2));
        s.write(int16::filtered_input, s.fixed(20670, 2));
        float const third = s.modulated(t1);
        s.write(20664, (third + s.fixed(20664, 2)) * 0.5f);
    } else {
        int16::lowpass_3_8(s, 20670, s.fixed(0, 2));
        s.write(int16::filtered_input, s.fixed(20670, 2));
        int16::lowpass_half(s, 20664, s.modulated(t1));
    }
    s.write(27368, s.fixed(20664, 2));
    return {s.fixed(int16::read_back_left, 2), s.fixed(int16::read_back_right, 2)};
}

// "30. 2TAP XSHORT FLAT WIDE": the right side 3/4 of the two taps; the left the same sum once more
// through the line at 1102 (546 samples at 100 %).
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> two_tap_30(Step const& s,
                                                                                    typename Step::value in) noexcept
{
    using value = typename Step::value;
    tap const t1{4686, 0, 1, true};
    tap const t2{9376, 0, 2, false};
    s.input(in);
    value const a = s.modulated(t1);
    value const b = s.modulated(t2);
    value const a2 = s.modulated(t1);
    value const b2 = s.modulated(t2);
    if constexpr (two_tap::on_float<Step>) {
        s.write(1102, 0.75f * (a2 + b2));
        float const left = s.modulated(tap{1092, 1102, 0, false});
        return {left, 0.75f * (a + b)};
    } else {
        s.write(1102, int16::gain<3, 4>(a2) + int16::gain<3, 4>(b2));
        value const left = s.modulated(tap{1092, 1102, 0, false});
        return {left, int16::gain<3, 4>(a) + int16::gain<3, 4>(b)};
    }
}

} // namespace qelm::sarvek::mfx
