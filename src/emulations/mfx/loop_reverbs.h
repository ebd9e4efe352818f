#pragma once

// MFX's inline reverbs: "49. REVERB MEDIUM WARM" (a five-eighths diffuser into two damped loops, eight
// taps), "50. REVERB MEDIUM BLOOM" (one fifteen-section allpass chain closed on itself through two
// one-poles, read out through two short chains) and "52. REVERB LONG HPF" (a six-section diffuser into one
// three-line loop with damping and a high-pass at its head, six taps). Every line, one-pole state and
// output cell lives in the delay memory; the modulated reads stand where the slots of the allpass kinds
// need them. The 16-bit bodies truncate each quotient on its own and limit only what they store, the float
// ones add in the groupings the networks give, so where the two differ the bodies stand side by side.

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

[[nodiscard]] constexpr bool is_loop_reverb(int program) noexcept
{
    return program == 49 || program == 50 || program == 52;
}

namespace loop_reverb {

[[nodiscard]] constexpr std::int32_t limit(std::int32_t v) noexcept
{
    return std::clamp(v, -32768, 32767);
}

// Program 49's two loops: head line, first allpass, middle line, second allpass, damping cell.
struct warm_loop {
    tap head;
    tap first;
    std::int32_t middle;
    tap middle_read;
    tap second;
    std::int32_t damping;
};

inline constexpr warm_loop warm_a{{1690, 30506, 3, true}, {2242, 28812, 3, true}, 26566,
                                  {2882, 26566, 1, true}, {2640, 23680, 1, true}, 12528};
inline constexpr warm_loop warm_b{{1824, 21036, 3, true}, {2032, 19208, 1, true}, 17172,
                                  {2034, 17172, 3, true}, {2596, 15134, 3, true}, 12522};

// One loop of 49: 3/4 in front of each allpass, the damping one-pole half(s) + half(e), the diffused
// signal added at the head with the damping cell's old word.
template <class Step>
[[QELM_PROGRAM_INLINE]] inline void warm_loop_step(Step const& s, warm_loop const& l, typename Step::value diffused) noexcept
{
    using value = typename Step::value;
    if constexpr (std::is_floating_point_v<value>) {
        s.write(l.middle, floating::allpass(s, 0.75f * s.modulated(l.head), l.first));
        float const e = floating::allpass(s, 0.75f * s.modulated(l.middle_read), l.second);
        s.write(l.damping, (e + s.fixed(l.damping, 2)) * 0.5f);
        s.write(l.head.b, s.fixed(l.damping, 2) + diffused);
    } else {
        s.write(l.middle, int16::allpass(s, int16::gain<3, 4>(s.modulated(l.head)), l.first).out);
        value const e = int16::allpass(s, int16::gain<3, 4>(s.modulated(l.middle_read)), l.second).out;
        s.write(l.damping, int16::half(s.fixed(l.damping, 2)) + int16::half(e));
        s.write(l.head.b, diffused + s.fixed(l.damping, 2));
    }
}

} // namespace loop_reverb

// "49. REVERB MEDIUM WARM".
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> reverb_medium_warm(Step const& s,
                                                                                            typename Step::value in) noexcept
{
    using value = typename Step::value;
    tap const d1{178, 32642, 1, true};
    tap const d2{366, 32460, 3, true};
    tap const d3{642, 32090, 0, false};
    tap const d4{934, 31444, 1, true};
    s.input(in);
    value const a = s.fixed(30506, 128);
    value const m1 = s.modulated(tap{1392, 26566, 0, false});
    value const m2 = s.modulated(tap{1078, 17172, 2, false});
    value const b = s.fixed(32460, 48);
    value const m3 = s.modulated(tap{1006, 30506, 2, false});
    value const m4 = s.modulated(tap{334, 26566, 3, true});
    value const m5 = s.modulated(tap{302, 17172, 1, true});
    value const m6 = s.modulated(tap{344, 32090, 3, true});
    // The diffuser takes each section's second read after the next section's first.
    value diffused;
    if constexpr (std::is_floating_point_v<value>) {
        s.write(32762, -1.5f * s.fixed(0, 2) - 0.625f * s.fixed(32762, 116));
        float const c1 = s.modulated(d1);
        s.write(32642, -(0.625f * (c1 + s.word(32762)) + s.fixed(32762, 116)));
        float const c2 = s.modulated(d2);
        s.write(32460, -(s.modulated(d1) + 0.625f * (c2 + s.word(32642))));
        float const c3 = s.modulated(d3);
        s.write(32090, -(s.modulated(d2) + 0.625f * (c3 + s.word(32460))));
        float const c4 = s.modulated(d4);
        float const v4 = s.modulated(d3) + 0.625f * (c4 + s.word(32090));
        s.write(31444, -v4);
        diffused = s.modulated(d4) - 0.625f * v4;
    } else {
        using int16::gain;
        value const p0 = int16::half(3 * s.fixed(0, 2));
        s.write(32762, -(gain<5, 8>(s.fixed(32762, 116)) + p0));
        value const c1 = s.modulated(d1);
        value const p1 = s.fixed(32762, 116) + gain<5, 8>(s.word(32762));
        s.write(32642, -(gain<5, 8>(c1) + p1));
        value const c2 = s.modulated(d2);
        value const p2 = s.modulated(d1) + gain<5, 8>(s.word(32642));
        s.write(32460, -(gain<5, 8>(c2) + p2));
        value const c3 = s.modulated(d3);
        value const p3 = s.modulated(d2) + gain<5, 8>(s.word(32460));
        s.write(32090, -(gain<5, 8>(c3) + p3));
        value const c4 = s.modulated(d4);
        value const p4 = s.modulated(d3) + gain<5, 8>(s.word(32090));
        value const w4 = -(gain<5, 8>(c4) + p4);
        s.write(31444, w4);
        // half the stored word plus an eighth of the unlimited one: not 5/8 of either.
        diffused = int16::half(s.word(31444)) + s.modulated(d4) + w4 / 8;
    }
    loop_reverb::warm_loop_step(s, loop_reverb::warm_a, diffused);
    loop_reverb::warm_loop_step(s, loop_reverb::warm_b, diffused);
    if constexpr (std::is_floating_point_v<value>)
        return {((b + m2) + (m1 + a)) * 0.5f, ((m5 + m6) + (m4 + m3)) * 0.5f};
    else
        return {int16::half(m1) + int16::half(m2) + int16::half(a) + int16::half(b),
                int16::half(m3) + int16::half(m4) + int16::half(m5) + int16::half(m6)};
}

namespace loop_reverb {

// Program 50's chain: a plain section, then fourteen modulated ones, LFO outputs 3 and 1 inverted in turn.
inline constexpr tap bloom_chain[] = {
    {166, 32732, 3, true},  {232, 32562, 1, true},  {478, 32326, 3, true},  {678, 31844, 1, true},
    {962, 31162, 3, true},  {1110, 30196, 1, true}, {1646, 29082, 3, true}, {1998, 27432, 1, true},
    {2200, 25430, 3, true}, {2694, 23226, 1, true}, {3126, 20528, 3, true}, {3682, 17398, 1, true},
    {4002, 13712, 3, true}, {4166, 9706, 1, true},
};

inline constexpr std::int32_t bloom_out = 22;
inline constexpr std::int32_t bloom_input_pole = 4386;
inline constexpr std::int32_t bloom_feedback_pole = 4368;
inline constexpr std::int32_t bloom_right = 4380;
inline constexpr std::int32_t bloom_left = 4374;

} // namespace loop_reverb

// "50. REVERB MEDIUM BLOOM". Both output chains start from the stored word at 22, which on the float
// engine is the chain's output itself.
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> reverb_medium_bloom(Step const& s,
                                                                                             typename Step::value in) noexcept
{
    using value = typename Step::value;
    using namespace loop_reverb;
    s.input(in);
    value const right_old = s.fixed(bloom_right, 2);
    value const left_old = s.fixed(bloom_left, 2);
    value p;
    if constexpr (std::is_floating_point_v<value>) {
        s.write(bloom_input_pole, (s.fixed(0, 2) + s.fixed(bloom_input_pole, 2)) * 0.5f);
        float const q = s.fixed(bloom_feedback_pole, 2) * 0.5f - s.fixed(bloom_out, 2) * 0.25f;
        s.write(bloom_feedback_pole, q);
        p = 1.5f * q + s.fixed(bloom_input_pole, 2);
    } else {
        s.write(bloom_input_pole, int16::half(s.fixed(bloom_input_pole, 2)) + int16::half(s.fixed(0, 2)));
        value const q = int16::half(s.fixed(bloom_feedback_pole, 2)) - s.fixed(bloom_out, 2) / 4;
        s.write(bloom_feedback_pole, q);
        p = s.fixed(bloom_input_pole, 2) + int16::half(3 * q);
    }
    value y = allpass(s, p, plain{32762, 26});
    for (tap const& t : bloom_chain)
        y = allpass(s, y, t);
    s.write(bloom_out, y);
    value r = allpass(s, s.word(bloom_out), tap{294, 5332, 3, true});
    r = allpass(s, r, plain{5536, 86});
    s.write(bloom_right, allpass(s, r, plain{5446, 110}));
    value l = allpass(s, s.word(bloom_out), tap{498, 4888, 1, true});
    l = allpass(s, l, plain{4988, 96});
    s.write(bloom_left, allpass(s, l, plain{5034, 42}));
    if constexpr (std::is_floating_point_v<value>)
        return {left_old * 0.5f, right_old * 0.5f};
    else
        return {int16::half(left_old), int16::half(right_old)};
}

namespace loop_reverb {

inline constexpr tap long_diffuser[] = {
    {642, 32762, 3, true}, {862, 32116, 1, true}, {1936, 31250, 3, true},
    {3240, 29310, 1, true}, {468, 26066, 3, true},
};
inline constexpr tap long_diffuser_last{308, 25594, 1, true};
inline constexpr std::int32_t long_head = 25282;
inline constexpr tap long_head_read{3248, 25282, 3, true};
inline constexpr tap long_first{3784, 22030, 3, true};
inline constexpr std::int32_t long_second_line = 18242;
inline constexpr tap long_second_read{4220, 18242, 1, true};
inline constexpr tap long_second{4742, 14018, 1, true};
inline constexpr std::int32_t long_third_line = 9272;
inline constexpr tap long_third_read{4314, 9272, 3, true};
inline constexpr tap long_third{4624, 4954, 3, true};
inline constexpr std::int32_t long_damping = 314;
inline constexpr std::int32_t long_highpass = 326;

} // namespace loop_reverb

// "52. REVERB LONG HPF".
template <class Step>
[[nodiscard, QELM_PROGRAM_INLINE]] inline output_pair<typename Step::value> reverb_long_hpf(Step const& s,
                                                                                         typename Step::value in) noexcept
{
    using value = typename Step::value;
    using namespace loop_reverb;
    s.input(in);
    value const a = s.fixed(long_head, 42);
    value const m1 = s.modulated(tap{3782, 18242, 0, false});
    value const m2 = s.modulated(tap{4006, 9272, 2, false});
    value const m3 = s.modulated(tap{1602, 25282, 2, false});
    value const m4 = s.modulated(tap{1780, 18242, 3, true});
    value const m5 = s.modulated(tap{1342, 9272, 1, true});
    value y = s.fixed(0, 2);
    for (tap const& t : long_diffuser)
        y = allpass(s, y, t);
    if constexpr (std::is_floating_point_v<value>) {
        // The last diffuser section's result is formed only where it joins the loop.
        float const v6 = y + s.modulated(long_diffuser_last) * 0.5f;
        s.write(long_diffuser_last.b, -v6);
        float const d6 = s.modulated(long_diffuser_last);
        s.write(long_second_line, floating::allpass(s, s.modulated(long_head_read), long_first));
        s.write(long_third_line, floating::allpass(s, -0.84375f * s.modulated(long_second_read), long_second));
        float const z = floating::allpass(s, 1.125f * s.modulated(long_third_read), long_third);
        float const damped = (z + s.fixed(long_damping, 2)) * 0.5f;
        s.write(long_damping, damped);
        float const v = (damped + d6) - v6 * 0.5f;
        float const lowpass = v * 0.0625f + 0.9375f * s.fixed(long_highpass, 2);
        s.write(long_highpass, lowpass);
        s.write(long_head, v - lowpass);
        return {((m5 + m4) + m3) * 0.5f, ((m2 + m1) + a) * 0.5f};
    } else {
        using int16::half;
        value const y6 = int16::allpass(s, y, long_diffuser_last).out;
        s.write(long_second_line, int16::allpass(s, s.modulated(long_head_read), long_first).out);
        s.write(long_third_line, int16::allpass(s, int16::gain<-27, 32>(s.modulated(long_second_read)), long_second).out);
        value const z = int16::allpass(s, int16::gain<9, 8>(s.modulated(long_third_read)), long_third).out;
        value const damped = limit(half(s.fixed(long_damping, 2)) + half(z));
        s.write(long_damping, damped);
        value const v = y6 + damped;
        value const lowpass = limit(int16::gain<15, 16>(s.fixed(long_highpass, 2)) + v / 16);
        s.write(long_highpass, lowpass);
        s.write(long_head, v - lowpass);
        return {half(m4) + half(m5) + half(m3), half(m1) + half(m2) + half(a)};
    }
}

} // namespace qelm::sarvek::mfx
