// MV1 programs 9 and 10 word for word beside a transcription of their steps: noise through the plug-in's
// runners and through the same frame with the network written out below from its 55 steps and its two
// constants, on the 16-bit engine (each division truncating where the step writes it, the stores
// clamped, r limited before it is stored and used, u, y, x3, x8 and y3 carried unclamped) and on the
// float engine (each division a product with its reciprocal, the sums taken as written from the left,
// each output the sum of its four reads times a quarter), every tap modulated at full depth in the
// allpass and spline kinds. At 200 % the one-word lines look two samples back, at 160 % L(2) is still 1
// while L(3) is 2, so a fixed read one length factor off parts the two.

#include "emulations/transcribed_steps.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct constants {
    int program;
    std::uint32_t ne; // the length factor of b4, step 6
    bool three_quarters; // step 12 keeps 3/4 of the older low-pass word (program 10) or 1/2 (program 9)
};

constexpr constants programs[] = {{9, 1606, false}, {10, 1006, true}};

constexpr bool inv = true;

template <class Steps>
auto network(constants const& c, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    constexpr bool floats = Steps::floats;
    auto const g = [&](int p, sample a, int q) { return s.scaled(p, a, q); };
    auto const h = [&](sample a, int q) { return s.scaled(1, a, q); };

    s.store(0, s.input(in)); // 1: the inline networks start from the 16-bit input
    sample const a1 = s.T(246, -4124, 3, inv);                           // 2
    sample const a2 = s.T(1974, -9228, 2);                               // 3
    sample const a3 = s.T(1356, 13228, 0);                               // 4
    sample const a4 = s.T(284, -404, 0);                                 // 5
    sample const b4 = s.T(c.ne, -4124, 0);                               // 6
    qelm::sarvek::output_pair<sample> out;
    if constexpr (floats)                                                // 7
        out.left = (a3 + a4 + a2 + a1) * 0.25f;
    else
        out.left = h(a3, 4) + h(a4, 4) + h(a2, 4) + h(a1, 4);
    sample const b1 = s.T(684, -9228, 1, inv);                           // 8
    sample const b2 = s.T(602, 13228, 3, inv);                           // 9
    sample const b3 = s.T(1240, -804, 2);                                // 10
    if constexpr (floats)                                                // 11
        out.right = (b1 + b2 + b3 + b4) * 0.25f;
    else
        out.right = h(b1, 4) + h(b2, 4) + h(b3, 4) + h(b4, 4);
    sample const i = c.three_quarters ? g(3, s.M(7484, 2), 4) : h(s.M(7484, 2), 2); // 12
    sample const j = s.T(200, 0, 1, inv);                                // 13
    s.store(7484, i + h(j, 2));                                          // 14
    sample const k = s.T(196, -204, 3, inv);                             // 15
    s.store(-204, -g(5, k, 8) - h(s.M(7484, 2), 2));                     // 16
    sample const m = s.T(396, -404, 1, inv);                             // 17
    sample const n = s.T(196, -204, 3, inv);                             // 18
    s.store(-404, -n - g(5, m, 8) - g(5, s.W(-204), 8));                 // 19
    sample const p = s.T(734, -804, 1, inv);                             // 20
    sample const q = s.T(396, -404, 1, inv);                             // 21
    sample const r = s.sat(-g(5, p, 8) - q - g(5, s.W(-404), 8));        // 22
    s.store(-804, r);                                                    // 23
    sample const ss = s.T(734, -804, 1, inv);                            // 24
    sample const t = s.T(1578, -2542, 3, inv);                           // 25
    sample const u = ss + h(t, 2) + g(5, r, 8);                          // 26
    s.store(-2542, -u);                                                  // 27
    sample const v = s.T(1578, -2542, 3, inv);                           // 28
    sample const w = s.T(2406, -4124, 1, inv);                           // 29
    sample const x = s.T(2690, -6534, 1, inv);                           // 30
    sample const y = h(w, 4) - h(x, 2);                                  // 31
    s.store(-6534, y);                                                   // 32
    sample const z = s.T(2690, -6534, 1, inv);                           // 33
    s.store(-9228, h(y, 2) + z);                                         // 34
    sample const x1 = s.T(2738, -9228, 3, inv);                          // 35
    sample const x2 = s.T(2578, -11970, 3, inv);                         // 36
    sample const x3 = h(x2, 2) - h(x1, 4);                               // 37
    s.store(-11970, -x3);                                                // 38
    sample const x4 = s.T(2578, -11970, 3, inv);                         // 39
    s.store(7478, h(s.M(7478, 2), 4) + h(g(-3, x3, 4) + g(3, x4, 2), 2));    // 40
    sample const x5 = g(-27, u, 16) + g(27, v, 8);                       // 41
    s.store(-4124, x5 + s.M(7478, 2));                                   // 42
    sample const x6 = s.T(2068, -14552, 1, inv);                         // 43
    sample const x7 = s.T(2912, 16144, 3, inv);                          // 44
    sample const x8 = h(x6, 4) - h(x7, 2);                               // 45
    s.store(16144, x8);                                                  // 46
    sample const x9 = s.T(2912, 16144, 3, inv);                          // 47
    s.store(13228, h(x8, 2) + x9);                                       // 48
    sample const y1 = s.T(2966, 13228, 1, inv);                          // 49
    sample const y2 = s.T(2770, 10258, 1, inv);                          // 50
    sample const y3 = h(y2, 2) - h(y1, 4);                               // 51
    s.store(10258, -y3);                                                 // 52
    sample const y4 = s.T(2770, 10258, 1, inv);                          // 53
    s.store(7472, h(s.M(7472, 2), 4) + h(g(-3, y3, 4) + g(3, y4, 2), 2));    // 54
    s.store(-14552, x5 + s.M(7472, 2));                                  // 55
    return out;
}

TEST(mv1_programs_9_10_reference, run_word_for_word_as_their_steps_on_both_engines)
{
    transcribed::expect_each_word_for_word(
        programs, [](auto const& c, auto const& s, auto in) { return network(c, s, in); }, {100.0f, 160.0f, 200.0f});
}

} // namespace
