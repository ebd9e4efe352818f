#pragma once

// MFX's wide echoes, "6. ECHO LONG LPF WIDE", "8. ECHO MED FLAT WIDE", "12. ECHO MED LPF WIDE", "19. ECHO
// SHORT FLAT WIDE" and "21. ECHO XSHORT BPF WIDE": the echo tap (3/2 of it in all but 19) is read twice,
// and each read passes a diffuser of its own into an output cell. The sides come apart in time:
// - 6 and 12: the right side reads chain A's cell L(2) back, the left chain B's through a modulated tap
//   of N 1192 or 1200 (about 600 samples at 100 %); 12 reads both before the chains, 6 its tap after;
// - 8: each side mixes both cells, read before the chains, one at 1/8 and the other at -1/2;
// - 19 and 21: each side is one chain's previous end less a quarter of the other's.
// 6, 8, 12 and 19 run nine-section diffusers (A: five plain sections, four modulated; B: four and five),
// 21 seven-section ones. Program 8's float engine chains each modulated section's sum from the one before.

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

enum class wide_output : std::uint8_t {
    tap_after,     // 6: left = the tap on chain B's cell after the chains, right = chain A's cell L(2) back
    tap_before,    // 12: the same two reads, taken before the chains
    eighth_mix,    // 8: left = A/8 - B/2, right = B/8 - A/2 (B read twice by the tap)
    quarter_mix,   // 19, 21: left = B - A/4, right = A - B/4, both cells L(2) back
};

struct wide_network {
    std::uint32_t echo_n;
    std::int32_t echo_b;    // 0, or the filtered input's line
    std::uint8_t echo_lfo;
    bool three_halves;      // the chains take 3/2 of the echo
    std::array<std::int32_t, 9> a;
    std::array<std::int32_t, 9> b;
    std::uint32_t a_last_n; // 516 or 608; chain B's last takes the other
    std::int32_t cell_a;
    std::int32_t cell_b;
    wide_output output;
    tap side_tap;           // 6, 8 and 12: the tap on chain B's cell
    mfx::grouping sums;
    std::int32_t filter_1; // the low-pass's cells, or 0
    std::int32_t filter_2;
};

[[nodiscard]] constexpr wide_network wide_program(int program) noexcept
{
    using enum wide_output;
    using enum mfx::grouping;
    switch (program) {
    case 6:
        return {15444, 32762, 3, true,
                {17314, 17280, 17232, 17170, 17076, 15130, 14916, 14614, 14184},
                {15556, 15518, 15464, 15390, 15282, 16950, 16770, 16520, 16168},
                516, 8, 1202, tap_after, {1192, 1202, 1, true}, shapes, 13664, 13652};
    case 8:
        return {13396, 0, 1, true,
                {18788, 18754, 18706, 18644, 18550, 16696, 16482, 16180, 15750},
                {17122, 17084, 17030, 16956, 16848, 18424, 18244, 17994, 17642},
                608, 15138, 15132, eighth_mix, {1200, 15132, 3, true}, chained, 0, 0};
    case 12:
        return {9374, 32762, 3, true,
                {23384, 23350, 23302, 23240, 23146, 21200, 20986, 20684, 20254},
                {21626, 21588, 21534, 21460, 21352, 23020, 22840, 22590, 22238},
                516, 19710, 19704, tap_before, {1200, 19704, 3, true}, shapes, 19734, 19722};
    case 19:
        return {5160, 0, 1, false,
                {27024, 26990, 26942, 26880, 26786, 24932, 24718, 24416, 23986},
                {25358, 25320, 25266, 25192, 25084, 26660, 26480, 26230, 25878},
                608, 23374, 23368, quarter_mix, {}, shapes, 0, 0};
    default: return {};
    }
}

[[nodiscard]] constexpr bool is_wide_echo(int program) noexcept
{
    return wide_program(program).echo_n != 0 || program == 21;
}

namespace wide {

template <class Value>
[[nodiscard, QELM_PROGRAM_INLINE]] inline Value three_halves_of(Value e) noexcept
{
    if constexpr (std::is_floating_point_v<Value>)
        return 1.5f * e;
    else
        return int16::half(3 * e);
}

template <wide_network P, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline auto chain_a(Step const& s, typename Step::value p) noexcept
{
    using on = sections<typename Step::value>;
    auto x = allpass(s, p, plain{P.a[0], 30});
    x = allpass(s, x, plain{P.a[1], 44});
    x = allpass(s, x, plain{P.a[2], 58});
    x = allpass(s, x, plain{P.a[3], 90});
    x = allpass(s, x, plain{P.a[4], 122});
    auto const m1 = on::first(s, x, tap{210, P.a[5], 1, true});
    auto const m2 = on::template next<P.sums>(s, m1, tap{298, P.a[6], 3, true});
    auto const m3 = on::template next<P.sums>(s, m2, tap{426, P.a[7], 1, true});
    return on::result(on::template next<P.sums>(s, m3, tap{P.a_last_n, P.a[8], 3, true}));
}

template <wide_network P, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline auto chain_b(Step const& s, typename Step::value p) noexcept
{
    using on = sections<typename Step::value>;
    auto x = allpass(s, p, plain{P.b[0], 34});
    x = allpass(s, x, plain{P.b[1], 50});
    x = allpass(s, x, plain{P.b[2], 70});
    x = allpass(s, x, plain{P.b[3], 104});
    auto const m1 = on::first(s, x, tap{148, P.b[4], 3, true});
    auto const m2 = on::template next<P.sums>(s, m1, tap{176, P.b[5], 3, true});
    auto const m3 = on::template next<P.sums>(s, m2, tap{246, P.b[6], 1, true});
    auto const m4 = on::template next<P.sums>(s, m3, tap{348, P.b[7], 3, true});
    return on::result(on::template next<P.sums>(s, m4, tap{P.a_last_n == 516 ? 608u : 516u, P.b[8], 1, true}));
}

// Each side one cell less a quarter of the other, the quarter truncated on 16 bits.
template <class Value>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<Value> quarter_mix(Value a, Value b) noexcept
{
    if constexpr (std::is_floating_point_v<Value>)
        return {b - a * 0.25f, a - b * 0.25f};
    else
        return {b - a / 4, a - b / 4};
}

template <class Step>
[[QELM_PROGRAM_INLINE]] inline void input_lowpass(Step const& s, std::int32_t q1, std::int32_t q2) noexcept
{
    if constexpr (std::is_floating_point_v<typename Step::value>)
        floating::input_lowpass(s, q1, q2);
    else
        int16::input_lowpass(s, q1, q2);
}

} // namespace wide

template <wide_network P, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> wide_echo(Step const& s,
                                                                                    typename Step::value in) noexcept
{
    using value = typename Step::value;
    tap const echo{P.echo_n, P.echo_b, P.echo_lfo, true};
    auto const into_chain = [](value e) { return P.three_halves ? wide::three_halves_of(e) : e; };
    s.input(in);
    output_pair<value> out{};
    if constexpr (P.output == wide_output::tap_before) {
        out.right = s.fixed(P.cell_a, 2);
        out.left = s.modulated(P.side_tap);
    } else if constexpr (P.output == wide_output::eighth_mix) {
        value const b1 = s.modulated(P.side_tap);
        value const a = s.fixed(P.cell_a, 2);
        value const b2 = s.modulated(P.side_tap);
        if constexpr (std::is_floating_point_v<value>)
            out = {-0.5f * b2 + 0.125f * a, -0.5f * a + 0.125f * b1};
        else
            out = {a / 8 - int16::half(b2), b1 / 8 - int16::half(a)};
    } else if constexpr (P.output == wide_output::quarter_mix) {
        out = wide::quarter_mix(s.fixed(P.cell_a, 2), s.fixed(P.cell_b, 2));
    }
    s.write(P.cell_a, wide::chain_a<P>(s, into_chain(s.modulated(echo))));
    s.write(P.cell_b, wide::chain_b<P>(s, into_chain(s.modulated(echo))));
    if constexpr (P.output == wide_output::tap_after) {
        out.left = s.modulated(P.side_tap);
        out.right = s.fixed(P.cell_a, 2);
    }
    if constexpr (P.filter_1 != 0)
        wide::input_lowpass(s, P.filter_1, P.filter_2);
    return out;
}

// "21. ECHO XSHORT BPF WIDE": seven-section diffusers on 3/2 of the band-passed echo, the quarter mix of
// their previous ends.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> echo_xshort_bpf_wide(Step const& s,
                                                                                               typename Step::value in) noexcept
{
    using value = typename Step::value;
    tap const echo{4218, int16::filtered_input, 3, true};
    s.input(in);
    auto const out = wide::quarter_mix(s.fixed(27200, 2), s.fixed(27194, 2));
    value a = wide::three_halves_of(s.modulated(echo));
    a = allpass(s, a, plain{28458, 58});
    a = allpass(s, a, plain{28396, 90});
    a = allpass(s, a, plain{28302, 122});
    a = allpass(s, a, tap{198, 27512, 1, true});
    a = allpass(s, a, plain{27310, 28});
    a = allpass(s, a, plain{27278, 42});
    s.write(27200, allpass(s, a, plain{27232, 4}));
    value b = wide::three_halves_of(s.modulated(echo));
    b = allpass(s, b, plain{27846, 70});
    b = allpass(s, b, plain{27772, 104});
    b = allpass(s, b, tap{148, 27664, 3, true});
    b = allpass(s, b, tap{176, 28176, 3, true});
    b = allpass(s, b, plain{27996, 24});
    b = allpass(s, b, plain{27968, 16});
    s.write(27194, allpass(s, b, plain{27948, 6}));
    if constexpr (std::is_floating_point_v<value>)
        floating::input_bandpass(s, 27224, 27218, floating::lowpass_7_8_pole, true);
    else
        int16::input_bandpass(s, 27224, 27218, int16::band_second::lowpass_7_8, int16::band_gain::three_halves);
    return out;
}

} // namespace qelm::sarvek::mfx
