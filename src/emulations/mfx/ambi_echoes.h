#pragma once

// MFX's AMBI echoes: "1. ECHO LONG FLAT AMBI", "5. ECHO LONG BPF AMBI", "7. ECHO MED FLAT AMBI", "9. ECHO
// MED HPF AMBI", "10. ECHO MED BPF AMBI", "11. ECHO MED LPF AMBI", "15. ECHO SHORT LPF AMBI", "16. ECHO
// SHORT HPF AMBI" and "17. ECHO SHORT BPF AMBI". The input, raw or through an input filter into the line
// at 32762, is read by one modulated echo tap twice; each read passes its own three-section allpass chain
// (left: plain N 82, modulated N 390, plain N 126; right: plain N 98, modulated N 228 and N 356), so the
// two sides hear two differently smeared copies of one repeat. Nothing derived from the echo goes back
// into its line: a single repeat.
//
// One network for the nine programs, on both engines, driven by a compile-time record per program: the
// echo tap, the chains' base X (the six sections lie at X, X - 86, X - 480 and X + 694, X + 592, X + 360),
// the two LFO outputs (~a for N 390 and N 356, ~b for N 228 and the echo), which chain runs first, the
// output form, the input filter and, on the float engine, how the chains group their sums.

#include "emulations/mfx/float_shapes.h"
#include "emulations/mfx/int16_stages.h"
#include "emulations/mfx/sections.h"
#include "emulations/program_inline.h"
#include "emulations/program_step.h"
#include "emulations/runner_frame.h"

#include <cstdint>
#include <type_traits>

namespace qelm::sarvek::mfx {

// How the chains' results leave.
enum class ambi_output : std::uint8_t {
    direct,       // the left and right chains' results
    via_6,        // the right chain runs first and its result is stored at 6; the right output is that word
    three_halves, // 3/2 of each result, from the last section's sum and second read
    read_back,    // the results stored at 12 and 8, each output the word stored there L(2) samples before
};

enum class input_filter_kind : std::uint8_t { none, highpass, bandpass, lowpass };

// An input filter and its cells: HPF(b1 = LP7, b2 = HP, b3 = LP7), BPF(b1 = LPhalf, b2 = RES) and LPF(b1 =
// LP3/8, b2 = LP5/8). The band-pass's gain is 1 or 3/2.
struct input_filter {
    input_filter_kind kind = input_filter_kind::none;
    std::int32_t b1 = 0;
    std::int32_t b2 = 0;
    std::int32_t b3 = 0;
    bool three_halves_gain = false;
};

struct ambi_network {
    std::uint32_t echo_n;
    std::int32_t x;     // the left chain's first section
    std::uint8_t lfo_a; // the taps of N 390 and N 356
    std::uint8_t lfo_b; // the echo tap and the tap of N 228
    bool right_first;
    ambi_output output;
    mfx::grouping sums;
    input_filter filter;

    [[nodiscard]] constexpr std::int32_t echo_base() const noexcept
    {
        return filter.kind == input_filter_kind::none ? 0 : int16::filtered_input;
    }
};

[[nodiscard]] constexpr input_filter hpf(std::int32_t b1, std::int32_t h1, std::int32_t b2) noexcept
{
    return {input_filter_kind::highpass, b1, h1, b2, false};
}
[[nodiscard]] constexpr input_filter bpf(std::int32_t b1, std::int32_t b2, bool three_halves_gain) noexcept
{
    return {input_filter_kind::bandpass, b1, b2, 0, three_halves_gain};
}
[[nodiscard]] constexpr input_filter lpf(std::int32_t b1, std::int32_t b2) noexcept
{
    return {input_filter_kind::lowpass, b1, b2, 0, false};
}

// The nine programs' records; `ambi_program(p)` is valid where `is_ambi_echo(p)`.
[[nodiscard]] constexpr ambi_network ambi_program(int program) noexcept
{
    using enum ambi_output;
    using enum mfx::grouping;
    switch (program) {
    case 1: return {31428, 642, 3, 1, true, via_6, shapes, {}};
    case 5: return {16848, 15216, 1, 3, false, direct, chained, bpf(14606, 14600, true)};
    case 7: return {14770, 17300, 3, 1, true, via_6, shapes, {}};
    case 9: return {12656, 19408, 3, 1, false, direct, chained, hpf(18798, 18768, 18786)};
    case 10: return {11250, 20814, 1, 3, false, direct, chained, bpf(20204, 20198, false)};
    case 11: return {10312, 21752, 1, 3, false, three_halves, shapes, lpf(21142, 21136)};
    case 15: return {7030, 18348, 1, 3, false, three_halves, shapes, lpf(17738, 17732)};
    case 16: return {6562, 25502, 3, 1, false, read_back, shapes, hpf(24892, 24862, 24886)};
    case 17: return {6092, 25972, 1, 3, false, direct, chained, bpf(25362, 25356, true)};
    default: return {};
    }
}

[[nodiscard]] constexpr bool is_ambi_echo(int program) noexcept
{
    return ambi_program(program).echo_n != 0;
}

namespace ambi {

// A chain's first section follows the echo read; of the sections after it, only one that follows a
// modulated section groups its sum otherwise on the float engine.
template <ambi_network P, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline auto left_chain(Step const& s, typename Step::value p) noexcept
{
    using on = sections<typename Step::value>;
    auto const a1 = on::first(s, p, plain{P.x, 82});
    auto const a2 = on::first(s, on::result(a1), tap{390, P.x - 86, P.lfo_a, true});
    return on::template next<P.sums>(s, a2, plain{P.x - 480, 126});
}

template <ambi_network P, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline auto right_chain(Step const& s, typename Step::value p) noexcept
{
    using on = sections<typename Step::value>;
    auto const r1 = on::first(s, p, plain{P.x + 694, 98});
    auto const r2 = on::first(s, on::result(r1), tap{228, P.x + 592, P.lfo_b, true});
    return on::template next<P.sums>(s, r2, tap{356, P.x + 360, P.lfo_a, true});
}

template <input_filter F, class Step>
[[QELM_PROGRAM_INLINE]] inline void run_input_filter(Step const& s) noexcept
{
    if constexpr (std::is_floating_point_v<typename Step::value>) {
        if constexpr (F.kind == input_filter_kind::highpass)
            floating::input_highpass(s, F.b1, F.b2, F.b3);
        else if constexpr (F.kind == input_filter_kind::bandpass)
            floating::input_bandpass(s, F.b1, F.b2, floating::resonator_pole, F.three_halves_gain);
        else if constexpr (F.kind == input_filter_kind::lowpass)
            floating::input_lowpass(s, F.b1, F.b2);
    } else {
        if constexpr (F.kind == input_filter_kind::highpass)
            int16::input_highpass(s, F.b1, F.b2, F.b3);
        else if constexpr (F.kind == input_filter_kind::bandpass)
            int16::input_bandpass(s, F.b1, F.b2, int16::band_second::resonator,
                                  F.three_halves_gain ? int16::band_gain::three_halves : int16::band_gain::one);
        else if constexpr (F.kind == input_filter_kind::lowpass)
            int16::input_lowpass(s, F.b1, F.b2);
    }
}

} // namespace ambi

// One device sample of an AMBI echo: the input, the first echo read through the first chain, the second
// through the other, the input filter (after every read of the echo line, which therefore sees last
// sample's filtered word), then the outputs.
template <ambi_network P, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> ambi_echo(Step const& s,
                                                                                    typename Step::value in) noexcept
{
    using on = sections<typename Step::value>;
    static_assert(P.right_first == (P.output == ambi_output::via_6));
    tap const echo{P.echo_n, P.echo_base(), P.lfo_b, true};
    s.input(in);
    if constexpr (P.right_first) {
        auto const r = ambi::right_chain<P>(s, s.modulated(echo));
        s.write(6, on::result(r));
        auto const l = ambi::left_chain<P>(s, s.modulated(echo));
        ambi::run_input_filter<P.filter>(s);
        return {on::result(l), s.word(6)};
    } else {
        auto const l = ambi::left_chain<P>(s, s.modulated(echo));
        if constexpr (P.output == ambi_output::read_back)
            s.write(int16::read_back_left, on::result(l));
        auto const r = ambi::right_chain<P>(s, s.modulated(echo));
        if constexpr (P.output == ambi_output::read_back)
            s.write(int16::read_back_right, on::result(r));
        ambi::run_input_filter<P.filter>(s);
        if constexpr (P.output == ambi_output::read_back)
            return {s.fixed(int16::read_back_left, 2), s.fixed(int16::read_back_right, 2)};
        else if constexpr (P.output == ambi_output::three_halves)
            return {on::three_halves(l), on::three_halves(r)};
        else
            return {on::result(l), on::result(r)};
    }
}

} // namespace qelm::sarvek::mfx
