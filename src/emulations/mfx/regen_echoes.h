#pragma once

// MFX's regenerating echoes, "37. REGEN MED FLAT" to "42. REGEN XSHORT FLAT": one line (head at 32760, 40's
// at 32764) fed with the input L(4) samples late plus the third read of its own tap G, so the echo
// repeats at a falling level. The first two reads of G make the outputs: straight (FLAT: 37 and 42 feed
// back +1/2, 41 -1/4 with the outputs at half), or through two allpass chains on half of each read, the
// right chain first (AMBI: 38 with a high-pass in the feedback, 39 a band-pass, 40 a low-pass).

#include "emulations/mfx/float_shapes.h"
#include "emulations/mfx/int16_stages.h"
#include "emulations/mfx/sections.h"
#include "emulations/program_inline.h"
#include "emulations/program_step.h"
#include "emulations/runner_frame.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace qelm::sarvek::mfx {

[[nodiscard]] constexpr bool is_regen_echo(int program) noexcept
{
    return program >= 37 && program <= 42;
}

namespace regen {

inline constexpr std::int32_t line = 32760;

template <class Value>
[[nodiscard]] constexpr Value half_of(Value x) noexcept
{
    if constexpr (std::is_floating_point_v<Value>)
        return x * 0.5f;
    else
        return int16::half(x);
}

// x4: the input L(4) samples back, as the line takes it.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline typename Step::value delayed_input(Step const& s) noexcept
{
    return s.fixed(0, 4);
}

[[nodiscard]] constexpr std::int32_t limit(std::int32_t v) noexcept
{
    return std::clamp(v, -32768, 32767);
}

} // namespace regen

// "37. REGEN MED FLAT" (N 28000) and "42. REGEN XSHORT FLAT" (N 6000): the line takes half the echo back;
// the left side the second read, the right the first through the word at 6.
template <std::uint32_t N, class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> regen_half(Step const& s,
                                                                                     typename Step::value in) noexcept
{
    using value = typename Step::value;
    tap const g{N, regen::line, 1, true};
    s.input(in);
    s.write(6, s.modulated(g));
    value const left = s.modulated(g);
    value const x4 = regen::delayed_input(s);
    s.write(regen::line, x4 + regen::half_of(s.modulated(g)));
    return {left, s.word(6)};
}

// "41. REGEN SHORT FLAT": the line takes a quarter of the echo back, inverted; both sides at half.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> regen_41(Step const& s,
                                                                                   typename Step::value in) noexcept
{
    using value = typename Step::value;
    tap const g{9000, regen::line, 3, true};
    s.input(in);
    value const e1 = s.modulated(g);
    value const e2 = s.modulated(g);
    value const e3 = s.modulated(g);
    if constexpr (std::is_floating_point_v<value>)
        s.write(regen::line, e3 * -0.25f + regen::delayed_input(s));
    else
        s.write(regen::line, regen::delayed_input(s) - e3 / 4);
    return {regen::half_of(e2), regen::half_of(e1)};
}

// The AMBI chains of 38, 39 and 40 on half a read of G: a plain section, a modulated one, then one that
// follows it (the float engine chaining its sum).
template <class Step, class Last>
[[nodiscard, QELM_PROGRAM_INLINE]] inline typename Step::value regen_chain(Step const& s, typename Step::value e, plain first,
                                                                           tap second, Last last) noexcept
{
    using on = sections<typename Step::value>;
    auto const a = on::first(s, regen::half_of(e), first);
    auto const b = on::first(s, on::result(a), second);
    return on::result(on::template next<grouping::chained>(s, b, last));
}

// "38. REGEN MED HPF AMBI": the feedback v = half(e3) + 3/2 x4 through 1 - z^-L(2)/2, at 3/4.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> regen_38(Step const& s,
                                                                                   typename Step::value in) noexcept
{
    using value = typename Step::value;
    tap const g{16342, regen::line, 1, true};
    s.input(in);
    value const right = regen_chain(s, s.modulated(g), plain{16402, 98}, tap{228, 16300, 3, true}, tap{356, 16068, 1, true});
    value const left = regen_chain(s, s.modulated(g), plain{15708, 82}, tap{390, 15622, 1, true}, plain{15228, 126});
    value const e3 = s.modulated(g);
    value const x4 = regen::delayed_input(s);
    if constexpr (std::is_floating_point_v<value>) {
        float const v = x4 * 1.5f + e3 * 0.5f;
        s.write(16414, v * 0.5f);
        s.write(regen::line, (v - s.fixed(16414, 2)) * 0.75f);
    } else {
        value const v = int16::half(e3) + int16::half(3 * x4);
        s.write(16414, int16::half(v));
        s.write(regen::line, int16::gain<3, 4>(regen::limit(v - s.fixed(16414, 2))));
    }
    return {left, right};
}

// "39. REGEN MED BPF AMBI": the feedback -(e3/4 + x4) through two low-passes, their difference at 3/2
// and then 11/8.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> regen_39(Step const& s,
                                                                                   typename Step::value in) noexcept
{
    using value = typename Step::value;
    tap const g{14040, regen::line, 1, true};
    s.input(in);
    value const right = regen_chain(s, s.modulated(g), plain{18704, 98}, tap{228, 18602, 1, true}, tap{356, 18370, 3, true});
    value const left = regen_chain(s, s.modulated(g), plain{18010, 82}, tap{390, 17924, 3, true}, plain{17530, 126});
    value const x4 = regen::delayed_input(s);
    value const e3 = s.modulated(g);
    if constexpr (std::is_floating_point_v<value>) {
        s.write(18716, ((e3 * -0.25f - x4) + s.fixed(18716, 2)) * 0.5f);
        s.write(18710, s.fixed(18716, 2) * 0.125f + s.fixed(18710, 2) * 0.875f);
        s.write(regen::line, (s.fixed(18716, 2) - s.fixed(18710, 2)) * 1.5f);
        s.write(regen::line, s.word(regen::line) * 1.375f);
    } else {
        value const u = -(e3 / 4 + x4);
        value const s1 = s.fixed(18716, 2);
        value const s2 = s.fixed(18710, 2);
        s.write(18716, int16::half(u) + int16::half(s1));
        s.write(18710, int16::gain<7, 8>(s2) + s1 / 8);
        value const l = regen::limit(int16::highpass_3_2(s1, s2));
        s.write(regen::line, int16::gain<11, 8>(l));
    }
    return {left, right};
}

// "40. REGEN MED LPF AMBI": the line at 32764 takes 9/8 x4 and 3/4 of a low-pass on e3; at 200 % x4 reads
// the line's own head before this sample's write.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> regen_40(Step const& s,
                                                                                   typename Step::value in) noexcept
{
    using value = typename Step::value;
    constexpr std::int32_t head = 32764;
    tap const g{10004, head, 1, true};
    s.input(in);
    value const right = regen_chain(s, s.modulated(g), plain{22750, 118}, tap{234, 22628, 3, true}, tap{278, 22390, 1, true});
    value const left = regen_chain(s, s.modulated(g), plain{22108, 90}, tap{374, 22014, 1, true}, tap{242, 21636, 3, true});
    if constexpr (std::is_floating_point_v<value>) {
        s.write(head, s.fixed(22756, 2) * 0.75f + regen::delayed_input(s) * 1.125f);
        float const e3 = s.modulated(g);
        s.write(22756, (e3 + s.fixed(22756, 2)) * 0.5f);
    } else {
        s.write(head, int16::gain<9, 8>(regen::delayed_input(s)) + int16::gain<3, 4>(s.fixed(22756, 2)));
        value const e3 = s.modulated(g);
        s.write(22756, int16::half(e3) + int16::half(s.fixed(22756, 2)));
    }
    return {left, right};
}

} // namespace qelm::sarvek::mfx
