// MV1 programs 19 and 22 word for word beside transcriptions of their steps (16 and 19 of them): noise
// through the unit's runners and through the same frame with the transcription in the program's place,
// every tap modulated at full depth, on the 16-bit engine (each division truncating where it is written,
// the diffuser's sums and e carried unclamped, 22's loop smoother limited before the head adds it) and on
// the float engine in the grouping its steps give (each diffuser stage adding its previous stage's second
// read and half its sum before half its own tap, the outputs paired as written). At 30 % the loops come
// round within the run; at 200 % the one-word lines look two samples back.
//
// Program 19's steps end its chain at the word 12976 and leave open whether and how the end returns into
// the head; the unit closes it with the stage the steps name on 12976 and 9258 and damping form 3 on the
// word at 4824, added into the head as programs 20 and 25 add theirs, and the transcription does so too.

#include "emulations/transcribed_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

struct stage {
    std::uint32_t n;
    std::int32_t b;
    std::uint8_t k;
    bool inverted;
};

// The smoother and the six diffusion stages the two programs share in form: M[p] <- M[-L(2)]/2 +
// M[p - L(2)]/2, then each stage's sum, stored, its unclamped half handed to the next stage. Returns h6
// and leaves g, the last stage's tap read once more, in `last`.
template <class Steps>
typename Steps::sample smoother_and_diffuser(Steps const& s, std::int32_t p, std::array<stage, 6> const& d,
                                             typename Steps::sample& last)
{
    using sample = typename Steps::sample;
    auto const T = [&](stage const& t) { return s.T(t.n, t.b, t.k, t.inverted); };
    if constexpr (Steps::floats)
        s.store(p, (s.M(p, 2) + s.M(0, 2)) * 0.5f);
    else
        s.store(p, s.half(s.M(0, 2)) + s.half(s.M(p, 2)));
    sample const x = s.M(p, 2);
    sample h;
    if constexpr (Steps::floats)
        h = -(T(d[0]) * 0.5f + x * 2.53125f);
    else
        h = -s.half(T(d[0])) - s.scaled(81, x, 32);
    s.store(d[0].b, h);
    for (std::size_t i = 1; i < 6; ++i) {
        sample const p_second = T(d[i - 1]);
        sample const w = T(d[i]);
        if constexpr (Steps::floats)
            h = -(w * 0.5f + (p_second + h * 0.5f));
        else
            h = -p_second - s.half(w) - s.half(h);
        s.store(d[i].b, h);
    }
    last = T(d[5]);
    return h;
}

template <class Steps>
auto program_19(Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    constexpr bool floats = Steps::floats;
    auto const q4 = [&](sample a) { return s.quarter(a); };
    constexpr bool inv = true;

    s.store(0, s.input(in));                                                      // 1
    sample const o1 = s.T(422, -5182, 1, inv);                                    // 2
    sample const o2 = s.T(2782, -11822, 0);
    sample const o3 = s.T(2806, 12976, 2);
    sample const o4 = s.T(2202, -5182, 2);
    sample const o5 = s.T(1380, -11822, 3, inv);
    sample const o6 = s.T(942, 12976, 1, inv);
    sample g;                                                                     // 3 to 10
    sample const h6 = smoother_and_diffuser(
        s, 4830, {{{642, -6, 3, inv}, {862, -652, 1, inv}, {1336, -1518, 3, inv}, {1616, -2858, 1, inv}, {408, -4478, 3, inv}, {288, -4890, 1, inv}}},
        g);
    sample t = s.T(3448, -5182, 3, inv);                                          // 11
    sample e = floats ? -(s.T(3184, -8634, 3, inv) * 0.5f + t * 0.75f) : -s.half(s.T(3184, -8634, 3, inv)) - s.scaled(3, t, 4);
    s.store(-8634, e);
    sample const second_8634 = s.T(3184, -8634, 3, inv);                          // 12
    s.store(-11822, floats ? second_8634 + e * 0.5f : s.half(e) + second_8634);
    t = s.T(3820, -11822, 1, inv);                                                // 13
    e = floats ? -(s.T(4142, -15646, 1, inv) * 0.5f + t * 0.625f) : -s.half(s.T(4142, -15646, 1, inv)) - s.scaled(5, t, 8);
    s.store(-15646, e);
    sample const second_15646 = s.T(4142, -15646, 1, inv);                        // 14
    s.store(12976, floats ? second_15646 + e * 0.5f : s.half(e) + second_15646);
    // The chain's end, closed into the head as the unit closes it: the stage on 12976 and 9258 that the
    // steps name, then damping form 3 on the word at 4824 and the loop head of programs 20 and 25.
    t = s.T(3714, 12976, 3, inv);
    e = floats ? -(s.T(4424, 9258, 3, inv) * 0.5f + t * 0.625f) : -s.half(s.T(4424, 9258, 3, inv)) - s.scaled(5, t, 8);
    s.store(9258, e);
    sample const second_9258 = s.T(4424, 9258, 3, inv);
    sample const d = floats ? s.M(4824, 2) * 0.5f + (e * 0.5f + second_9258) * 0.5f
                            : s.sat(s.half(s.M(4824, 2)) + s.half(s.half(e) + second_9258));
    s.store(4824, d);
    s.store(-5182, d + g + s.half(h6));                                           // 15
    if constexpr (floats)                                                         // 16
        return qelm::sarvek::output_pair<sample>{(o6 + (o4 + o5)) * 0.25f, (o3 + (o1 + o2)) * 0.25f};
    else
        return qelm::sarvek::output_pair<sample>{q4(o4) + q4(o5) + q4(o6), q4(o1) + q4(o2) + q4(o3)};
}

template <class Steps>
auto program_22(Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    constexpr bool floats = Steps::floats;
    auto const q4 = [&](sample a) { return s.quarter(a); };
    constexpr bool inv = true;
    // e <- -(w/2) - p t / 8 or 4, for steps 12, 14 and 16.
    auto const section = [&](sample t, sample w, int p, int q) -> sample {
        if constexpr (floats)
            return -(w * 0.5f + t * (static_cast<float>(p) / static_cast<float>(q)));
        else
            return -s.half(w) - s.scaled(p, t, q);
    };

    s.store(0, s.input(in));                                                      // 1
    sample const m = s.M(-3148, 22);                                              // 2
    sample const o1 = s.T(1592, -6570, 0);                                        // 3
    sample const o2 = s.T(2002, -10964, 2);
    sample const o3 = s.T(890, -6570, 3, inv);
    sample const o4 = s.T(672, -10964, 1, inv);
    sample g;                                                                     // 4 to 11
    sample const h6 = smoother_and_diffuser(
        s, -15640, {{{320, -6, 2, false}, {430, -330, 0, false}, {868, -764, 2, false}, {1114, -1636, 0, false}, {234, -2754, 2, false}, {152, -2992, 0, false}}},
        g);
    sample t = s.T(1424, -3148, 2);                                               // 12
    sample e = section(t, s.T(1990, -4576, 3, inv), 5, 8);
    s.store(-4576, e);
    sample w = s.T(1990, -4576, 3, inv);                                          // 13
    s.store(-6570, floats ? w + e * 0.5f : s.half(e) + w);
    t = s.T(2010, -6570, 1, inv);                                                 // 14
    e = section(t, s.T(2376, -8584, 1, inv), 3, 4);
    s.store(-8584, e);
    w = s.T(2376, -8584, 1, inv);                                                 // 15
    s.store(-10964, floats ? w + e * 0.5f : s.half(e) + w);
    t = s.T(2056, -10964, 3, inv);                                                // 16
    e = section(t, s.T(2612, -13024, 3, inv), 3, 4);
    s.store(-13024, e);
    w = s.T(2612, -13024, 3, inv);                                                // 17
    sample const sm = floats ? ((w + e * 0.5f) + s.M(-15646, 2)) * 0.5f : s.sat(s.half(s.M(-15646, 2)) + s.half(s.half(e) + w));
    s.store(-15646, sm);
    s.store(-3148, floats ? (g + sm) + h6 * 0.5f : sm + g + s.half(h6));          // 18
    if constexpr (floats)                                                         // 19
        return qelm::sarvek::output_pair<sample>{((o4 + o3) + m) * 0.25f, ((o2 + o1) + m) * 0.25f};
    else
        return qelm::sarvek::output_pair<sample>{q4(m) + q4(o3) + q4(o4), q4(m) + q4(o1) + q4(o2)};
}

TEST(mv1_programs_19_22_reference, run_word_for_word_as_their_steps_on_both_engines)
{
    transcribed::expect_word_for_word(19, [](auto const& s, auto in) { return program_19(s, in); }, {30.0f, 100.0f, 200.0f});
    transcribed::expect_word_for_word(22, [](auto const& s, auto in) { return program_22(s, in); }, {30.0f, 100.0f, 200.0f});
}

} // namespace
