// MV1's halls word for word beside a transcription of their steps: "12. .8 Sec LARGE WARM", "30. 2.0 Sec
// LARGE WARM" and "33. 2.5 Sec MEDIUM DARK" on their network, and "31. 2.5 Sec MEDIUM WARM" to "46. 10 Sec
// LARGE BRIGHT" on theirs, each row of constants written out from the tables, through the plug-in's
// runners and through the same frame with the transcription in the program's place. Noise with every
// tap modulated at full depth, on the 16-bit engine (each division truncating where it is written, the
// stores clamped, the sums carried unclamped) and on the float engine.
//
// The float engine's steps give only its divisions (each a product with the reciprocal); the sums are
// taken as written, from the left, and a gain form of t alone is t itself.

#include "emulations/transcribed_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

struct lfo_set {
    std::uint8_t k1, k2, k3, k4, k5, j1, j2; // k4, k5, j1 and j2 read inverted
};
constexpr lfo_set set_x{0, 2, 2, 3, 1, 3, 1};
constexpr lfo_set set_y{2, 0, 0, 1, 3, 1, 3}; // outputs 0 and 2, 1 and 3 exchanged

// g(t) = p t / q, one truncation of the product on the 16-bit engine.
struct gain {
    std::int32_t p, q;
};

enum class form { one, three, program_12 };

struct hall {
    int program;
    lfo_set lfo;
    std::int32_t smoother; // the input smoother's word, 0 for none
    std::array<std::int32_t, 6> chain;
    std::array<std::uint32_t, 6> chain_n;
    std::int32_t head, line_a, out_a, line_b, out_b, line_c; // the loop: head, section lines and loop lines
    std::uint32_t n1, ne, nb, nc, nd;                       // o1 to o5
    std::uint32_t feed_a, tap_a, feed_b, tap_b, feed_c, tap_c;
    gain g1, g2, g3;
    std::int32_t f; // the loop smoother's word
    form smoothing;
};

constexpr std::array<std::int32_t, 6> chain_12{-6, -652, -1518, -3258, -5502, -5974};
constexpr std::array<std::uint32_t, 6> chain_n_12{642, 862, 1736, 2240, 468, 308};
constexpr std::array<std::int32_t, 6> chain_31{-6, -652, -1518, -3458, -6702, -7174};
constexpr std::array<std::uint32_t, 6> chain_n_31{642, 862, 1936, 3240, 468, 308};

constexpr gain t{1, 1}, quarter_neg{-1, 4}, half{1, 2}, three_quarters{3, 4}, five_eighths{5, 8}, fifteen{15, 16},
    minus_27{-27, 32};

hall row_12(int program, std::uint32_t ne, gain g1, gain g2, gain g3, form f)
{
    return {program, set_x, 1526, chain_12, chain_n_12, -6286, -9138, -13126, 15618, 10872, 6754,
            3182, ne, 1602, 1780, 1342, 2848, 3984, 4020, 4742, 4114, 5224, g1, g2, g3, 1520, f};
}

hall row_31(int program, lfo_set lfo, bool smoother, std::uint32_t ne, std::uint32_t nb, std::uint32_t nc, std::uint32_t nd,
            gain g1, gain g2, gain g3, std::int32_t f, form fm)
{
    return {program, lfo, smoother ? 126 : 0, chain_31, chain_n_31, -7486, -10738, -14726, 13818, 9072, 4754,
            3782, ne, nb, nc, nd, 3248, 3984, 4220, 4742, 4314, 4624, g1, g2, g3, f, fm};
}

std::array<hall, 13> const halls{
    row_12(12, 2406, quarter_neg, quarter_neg, quarter_neg, form::program_12),
    row_12(30, 4006, three_quarters, three_quarters, five_eighths, form::one),
    row_12(33, 4006, five_eighths, three_quarters, three_quarters, form::three),
    row_31(31, set_x, true, 4006, 2020, 1780, 1342, fifteen, three_quarters, half, 120, form::one),
    row_31(36, set_y, false, 4006, 2020, 1780, 1342, t, fifteen, half, 120, form::one),
    row_31(37, set_x, true, 4006, 2020, 1780, 1342, t, fifteen, half, 120, form::one),
    row_31(39, set_y, false, 4006, 1602, 1780, 1342, minus_27, minus_27, three_quarters, 120, form::one),
    row_31(40, set_x, true, 3406, 1802, 1980, 1142, three_quarters, three_quarters, minus_27, 120, form::one),
    row_31(41, set_x, true, 4006, 2020, 1780, 1342, minus_27, fifteen, three_quarters, 120, form::three),
    row_31(42, set_y, false, 4006, 1602, 1780, 1342, three_quarters, fifteen, minus_27, 120, form::one),
    row_31(44, set_y, false, 3406, 1802, 1980, 1142, fifteen, fifteen, minus_27, 120, form::one),
    row_31(45, set_x, true, 4006, 2020, 1780, 1342, fifteen, fifteen, minus_27, 120, form::one),
    row_31(46, set_y, false, 4006, 2020, 1780, 1342, t, fifteen, minus_27, 126, form::one),
};

template <class Steps>
auto network(hall const& h, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    constexpr bool floats = Steps::floats;
    // The sets read LFO outputs 1 and 3 inverted.
    auto const T = [&](std::uint32_t n, std::int32_t b, std::uint8_t k) { return s.T(n, b, k, k == 1 || k == 3); };
    // p x / q: on floats the product with the reciprocal; t alone is itself.
    auto const scaled = [](sample x, std::int32_t p, std::int32_t q) -> sample {
        if constexpr (floats)
            return p == q ? x : x * (static_cast<float>(p) / static_cast<float>(q));
        else
            return p * x / q;
    };
    auto const g = [&](gain gg, sample x) { return scaled(x, gg.p, gg.q); };
    auto const half_of = [&](sample x) { return scaled(x, 1, 2); };
    auto const quarter_of = [&](sample x) { return scaled(x, 1, 4); };
    lfo_set const& ks = h.lfo;

    s.store(0, s.input(in));
    sample const p = s.M(h.head, 42);
    sample const o1 = T(h.n1, h.out_a, ks.k1);
    sample const o2 = T(h.ne, h.out_b, ks.k2);
    sample const o3 = T(h.nb, h.head, ks.k3);
    sample const o4 = T(h.nc, h.out_a, ks.k4);
    sample const o5 = T(h.nd, h.out_b, ks.k5);
    sample x;
    if (h.smoother != 0) {
        s.store(h.smoother, half_of(s.M(0, 2)) + half_of(s.M(h.smoother, 2)));
        x = s.M(h.smoother, 2);
    } else {
        x = s.M(0, 2);
    }
    // The chain: odd stages on j1, even ones on j2.
    auto const chain_tap = [&](std::size_t i) { return T(h.chain_n[i], h.chain[i], i % 2 == 0 ? ks.j1 : ks.j2); };
    sample d = -(scaled(x, 81, 32) + half_of(chain_tap(0)));
    s.store(h.chain[0], d);
    for (std::size_t i = 1; i < 6; ++i) {
        sample const a = chain_tap(i - 1);
        sample const b = chain_tap(i);
        d = -(a + half_of(b) + half_of(d));
        s.store(h.chain[i], d);
    }
    sample const t6 = chain_tap(5);
    sample const d6 = d;

    if (h.smoothing == form::program_12) {
        sample const a1 = T(h.feed_a, h.head, ks.j1);
        sample const a2 = T(h.tap_a, h.line_a, ks.j1);
        sample const u1 = quarter_of(a1) - half_of(a2);
        s.store(h.line_a, u1);
        sample const a3 = T(h.tap_a, h.line_a, ks.j1);
        sample const y = half_of(u1) + a3 + half_of(s.M(h.f, 2));
        s.store(h.f, y);
        s.store(h.out_a, y);
        sample const b1 = T(h.feed_b, h.out_a, ks.j2);
        sample const b2 = T(h.tap_b, h.line_b, ks.j2);
        sample const u2 = quarter_of(b1) - half_of(b2);
        s.store(h.line_b, u2);
        s.store(h.out_b, half_of(u2) + T(h.tap_b, h.line_b, ks.j2));
        sample const c1 = T(h.feed_c, h.out_b, ks.j1);
        sample const c2 = T(h.tap_c, h.line_c, ks.j1);
        sample const u3 = quarter_of(c1) - half_of(c2);
        s.store(h.line_c, u3);
        s.store(h.head, half_of(u3) + t6 + T(h.tap_c, h.line_c, ks.j1) + half_of(d6));
        return qelm::sarvek::output_pair<sample>{half_of(half_of(o3) + half_of(o4) + half_of(o5)),
                                                 half_of(half_of(p) + half_of(o1) + half_of(o2))};
    }
    sample const a1 = T(h.feed_a, h.head, ks.j1);
    sample const u1 = -(g(h.g1, a1) + half_of(T(h.tap_a, h.line_a, ks.j1)));
    s.store(h.line_a, u1);
    s.store(h.out_a, half_of(u1) + T(h.tap_a, h.line_a, ks.j1));
    sample const b1 = T(h.feed_b, h.out_a, ks.j2);
    sample const u2 = -(g(h.g2, b1) + half_of(T(h.tap_b, h.line_b, ks.j2)));
    s.store(h.line_b, u2);
    s.store(h.out_b, half_of(u2) + T(h.tap_b, h.line_b, ks.j2));
    sample const c1 = T(h.feed_c, h.out_b, ks.j1);
    sample const u3 = -(g(h.g3, c1) + half_of(T(h.tap_c, h.line_c, ks.j1)));
    s.store(h.line_c, u3);
    sample const c2 = T(h.tap_c, h.line_c, ks.j1);
    if (h.smoothing == form::one)
        s.store(h.f, quarter_of(s.M(h.f, 2)) + half_of(scaled(u3, 3, 4) + scaled(c2, 3, 2)));
    else
        s.store(h.f, half_of(s.M(h.f, 2)) + half_of(c2 + half_of(u3)));
    s.store(h.head, s.W(h.f) + t6 + half_of(d6));
    return qelm::sarvek::output_pair<sample>{quarter_of(o3) + quarter_of(o4) + quarter_of(o5),
                                             quarter_of(p) + quarter_of(o1) + quarter_of(o2)};
}

TEST(mv1_halls_reference, run_word_for_word_as_their_steps_on_both_engines)
{
    // At size 30 % the loop's lines are short enough that the noise comes round it.
    transcribed::expect_each_word_for_word(
        halls, [](auto const& h, auto const& s, auto in) { return network(h, s, in); }, {30.0f}, 3000);
}

} // namespace
