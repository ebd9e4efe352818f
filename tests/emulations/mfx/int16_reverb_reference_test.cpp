// MFX's inline reverbs 49 ("49. REVERB MEDIUM WARM"), 50 ("50. REVERB MEDIUM BLOOM") and 52 ("52. REVERB
// LONG HPF") and "55. MULTITAP PAN" word for word on the 16-bit engine beside a transcription of their
// steps: noise through the unit's runner and through the same frame with the transcription in the
// program's place, every read modulated at full depth in the allpass and spline kinds, at sizes from
// 25 % (where the loops come round many times) to 200 % (where the one-pole sections recur over two
// samples). 49's diffuser goes on with the limited word it has just stored and its last step with an
// eighth of its whole sum; 50's output chains start from the limited word of its loop; 52's damping and
// high-pass hand on their limited values.

#include "emulations/mfx/int16_stages_transcribed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

using namespace mfx_int16_stages;

template <class Steps>
auto medium_warm(Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    auto const st = stages_of(s);
    auto const h = [](sample v) { return v / 2; };
    auto const T = [&](std::int32_t b, std::uint32_t n, std::uint8_t k, bool inverted) { return s.T(n, b, k, inverted); };

    s.store(0, s.input(in));
    sample const a = s.M(30506, 128);
    sample const m1 = T(26566, 1392, 0, plain), m2 = T(17172, 1078, 2, plain), b = s.M(32460, 48);
    sample const m3 = T(30506, 1006, 2, plain), m4 = T(26566, 334, 3, inv), m5 = T(17172, 302, 1, inv), m6 = T(32090, 344, 3, inv);
    // The five-eighths diffuser: each step stores -(d 5/8 + p) and hands on its second read plus 5/8 of the
    // word it has just stored; a step's second read comes after the next step's first.
    sample const p0 = h(3 * s.M(0, 2));
    s.store(32762, -(s.M(32762, 116) * 5 / 8 + p0));
    sample const c1 = T(32642, 178, 1, inv);
    s.store(32642, -(c1 * 5 / 8 + (s.M(32762, 116) + s.W(32762) * 5 / 8)));
    sample const c2 = T(32460, 366, 3, inv);
    sample const c1_again = T(32642, 178, 1, inv);
    s.store(32460, -(c2 * 5 / 8 + (c1_again + s.W(32642) * 5 / 8)));
    sample const c3 = T(32090, 642, 0, plain);
    sample const c2_again = T(32460, 366, 3, inv);
    s.store(32090, -(c3 * 5 / 8 + (c2_again + s.W(32460) * 5 / 8)));
    sample const c4 = T(31444, 934, 1, inv);
    sample const c3_again = T(32090, 642, 0, plain);
    sample const w4 = -(c4 * 5 / 8 + (c3_again + s.W(32090) * 5 / 8));
    s.store(31444, w4);
    sample const c4_again = T(31444, 934, 1, inv);
    sample const d = h(s.W(31444)) + c4_again + w4 / 8;
    struct loop {
        std::int32_t head;
        source head_read;
        std::int32_t first;
        source first_src;
        std::int32_t middle;
        source middle_read;
        std::int32_t second;
        source second_src;
        std::int32_t damping;
    };
    for (loop const& l : {loop{30506, mod(1690, 3, inv), 28812, mod(2242, 3, inv), 26566, mod(2882, 1, inv), 23680, mod(2640, 1, inv), 12528},
                          loop{21036, mod(1824, 3, inv), 19208, mod(2032, 1, inv), 17172, mod(2034, 3, inv), 15134, mod(2596, 3, inv), 12522}}) {
        sample const head = st.read(l.head, l.head_read);
        s.store(l.middle, st.allpass(head * 3 / 4, l.first, l.first_src).out);
        sample const g = st.read(l.middle, l.middle_read);
        sample const e = st.allpass(g * 3 / 4, l.second, l.second_src).out;
        s.store(l.damping, h(s.M(l.damping, 2)) + h(e));
        s.store(l.head, d + s.M(l.damping, 2));
    }
    return qelm::sarvek::output_pair<sample>{h(m1) + h(m2) + h(a) + h(b), h(m3) + h(m4) + h(m5) + h(m6)};
}

template <class Steps>
auto medium_bloom(Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    auto const st = stages_of(s);
    auto const h = [](sample v) { return v / 2; };
    constexpr chain_table<15> chain{{{32762, fixed(26)},          {32732, mod(166, 3, inv)},  {32562, mod(232, 1, inv)},
                                     {32326, mod(478, 3, inv)},   {31844, mod(678, 1, inv)},  {31162, mod(962, 3, inv)},
                                     {30196, mod(1110, 1, inv)},  {29082, mod(1646, 3, inv)}, {27432, mod(1998, 1, inv)},
                                     {25430, mod(2200, 3, inv)},  {23226, mod(2694, 1, inv)}, {20528, mod(3126, 3, inv)},
                                     {17398, mod(3682, 1, inv)},  {13712, mod(4002, 3, inv)}, {9706, mod(4166, 1, inv)}}};
    constexpr chain_table<3> right{{{5332, mod(294, 3, inv)}, {5536, fixed(86)}, {5446, fixed(110)}}};
    constexpr chain_table<3> left{{{4888, mod(498, 1, inv)}, {4988, fixed(96)}, {5034, fixed(42)}}};

    s.store(0, s.input(in));
    sample const o_right = s.M(4380, 2), o_left = s.M(4374, 2);
    s.store(4386, h(s.M(4386, 2)) + h(s.M(0, 2)));
    sample const q = h(s.M(4368, 2)) - s.M(22, 2) / 4;
    s.store(4368, q);
    s.store(22, st.chain(s.M(4386, 2) + h(3 * q), chain));
    s.store(4380, st.chain(s.W(22), right));
    s.store(4374, st.chain(s.W(22), left));
    return qelm::sarvek::output_pair<sample>{h(o_left), h(o_right)};
}

template <class Steps>
auto long_hpf(Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    auto const st = stages_of(s);
    auto const h = [](sample v) { return v / 2; };
    auto const sat = [](sample v) { return std::clamp<sample>(v, -32768, 32767); };
    auto const T = [&](std::int32_t b, std::uint32_t n, std::uint8_t k, bool inverted) { return s.T(n, b, k, inverted); };
    constexpr chain_table<6> diffuser{{{32762, mod(642, 3, inv)}, {32116, mod(862, 1, inv)}, {31250, mod(1936, 3, inv)},
                                       {29310, mod(3240, 1, inv)}, {26066, mod(468, 3, inv)}, {25594, mod(308, 1, inv)}}};

    s.store(0, s.input(in));
    sample const a = s.M(25282, 42);
    sample const m1 = T(18242, 3782, 0, plain), m2 = T(9272, 4006, 2, plain), m3 = T(25282, 1602, 2, plain);
    sample const m4 = T(18242, 1780, 3, inv), m5 = T(9272, 1342, 1, inv);
    sample const y6 = st.chain(s.M(0, 2), diffuser);
    sample const head = T(25282, 3248, 3, inv);
    s.store(18242, st.allpass(head, 22030, mod(3784, 3, inv)).out);
    sample const g = T(18242, 4220, 1, inv);
    s.store(9272, st.allpass(g * -27 / 32, 14018, mod(4742, 1, inv)).out);
    sample const e = T(9272, 4314, 3, inv);
    sample const z = st.allpass(e * 9 / 8, 4954, mod(4624, 3, inv)).out;
    sample const damped = sat(h(s.M(314, 2)) + h(z));
    s.store(314, damped);
    sample const v = y6 + damped;
    sample const p = sat(s.M(326, 2) * 15 / 16 + v / 16);
    s.store(326, p);
    s.store(25282, v - p);
    return qelm::sarvek::output_pair<sample>{h(m4) + h(m5) + h(m3), h(m1) + h(m2) + h(a)};
}

template <class Steps>
auto multitap_pan(Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    auto const T = [&](std::uint32_t n, std::uint8_t k, bool inverted) { return s.T(n, 0, k, inverted); };
    s.store(0, s.input(in));
    sample const t1 = T(17844, 2, plain), t2 = T(10642, 0, plain), t3 = T(8000, 3, inv), t4 = T(4630, 1, inv);
    sample const t5 = T(18024, 3, inv), t6 = T(12704, 1, inv), t7 = T(8000, 3, inv), t8 = T(6756, 2, plain);
    return qelm::sarvek::output_pair<sample>{(t6 / 2 - t5 / 4) + (t7 / 2 + t8 / 2), (t2 / 2 - t1 / 4) + (t3 / 2 + t4 / 2)};
}

TEST(mfx_int16_reverb_reference, the_inline_reverbs_run_word_for_word_as_their_steps)
{
    expect_16_bit_program(49, 0, [](auto const& s, auto in) { return medium_warm(s, in); });
    expect_16_bit_program(50, 0, [](auto const& s, auto in) { return medium_bloom(s, in); });
    expect_16_bit_program(52, 0, [](auto const& s, auto in) { return long_hpf(s, in); });
}

TEST(mfx_int16_reverb_reference, the_multitap_pan_runs_word_for_word_as_its_taps)
{
    expect_16_bit_program(55, 18024, [](auto const& s, auto in) { return multitap_pan(s, in); });
}

} // namespace
