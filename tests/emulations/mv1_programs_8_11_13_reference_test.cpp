// MV1 programs 8, 11 and 13 word for word beside a transcription of their 48 steps, with each program's
// offsets, length factors, section gain and LFO outputs written out from their tables: noise through the
// unit's runners and through the same frame with the transcription in the program's place, every tap
// modulated at full depth, on the 16-bit engine (each division truncating where it is written, step 19's
// three truncations and step 32's two, r limited before it is stored and used) and on the float engine
// (each division a product with its reciprocal, each output its four reads, in the order of the
// program's integer form, times a quarter). At 30 % the loops come round within the run; at 200 % the
// one-word lines look two samples back.

#include "emulations/transcribed_steps.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using transcribed::lfo;

struct constants {
    int program;
    std::int32_t b1, b2, b3, b4, b5, b6, b7, b8, b9, b10;
    std::uint32_t n1, n2, n3, n4, n5, n6, n7, n8;
    int gp, gq; // G(x) = gp x / gq
    lfo ka, kb, kc, kd;
};

constexpr constants programs[] = {
    {8, -1478, -3632, -8790, -2684, -5002, -11308, -6274, -7512, -9988, -11314,
     1202, 944, 1366, 1268, 1234, 1274, 1194, 1310, 1, 2, {0, false}, {2, false}, {3, true}, {1, true}},
    {11, -1478, -3832, -9190, -2884, -5402, -11648, -6674, -7912, -10328, -11654,
     1402, 944, 1566, 1268, 1234, 1274, 1134, 1310, 5, 8, {0, false}, {2, false}, {3, true}, {1, true}},
    {13, -1198, -2952, -7250, -2204, -4322, -9768, -5394, -6232, -8648, -9774,
     1002, 744, 1366, 1068, 834, 1014, 1394, 1110, 3, 4, {2, false}, {0, false}, {1, true}, {3, true}},
};

template <class Steps>
auto network(constants const& c, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    auto const g = [&](int p, sample a, int q) { return s.scaled(p, a, q); };
    auto const h = [&](sample a) { return s.half(a); };
    auto const G = [&](sample a) { return g(c.gp, a, c.gq); };

    s.store(0, s.input(in));                                           // 1
    sample const a1 = s.M(c.b1, 128);                                  // 2
    sample const a2 = s.T(992, c.b2, c.ka);                            // 3
    sample const a4 = s.T(678, c.b3, c.kb);                            // 4
    sample const a3 = s.M(-308, 48);                                   // 5
    sample const b1 = s.T(806, c.b1, c.kb);                            // 6
    sample const b2 = s.T(334, c.b2, c.kc);                            // 7
    sample const b3 = s.T(302, c.b3, c.kd);                            // 8
    sample const b4 = s.T(714, -308, c.kc);                            // 9
    sample x0;                                                         // 10
    if (c.program == 13) {
        s.store(-9762, h(s.M(-9762, 2)) + h(s.M(0, 2)));
        x0 = s.M(-9762, 2);
    } else {
        x0 = s.M(0, 2);
    }
    s.store(-6, -g(5, s.M(-6, 116), 8) - h(x0));                       // 11
    sample const c1 = s.T(178, -126, c.kd);                            // 12
    s.store(-126, -g(5, c1, 8) - g(5, s.W(-6), 8) - s.M(-6, 116));     // 13
    sample const c2 = s.T(366, -308, c.kb);                            // 14
    sample const c3 = s.T(178, -126, c.kd);                            // 15
    sample const r = s.sat(-g(5, c2, 8) - c3 - g(5, s.W(-126), 8));    // 16
    s.store(-308, r);                                                  // 17
    sample const c4 = s.T(366, -308, c.kb);                            // 18
    sample const sd = -27 * (c4 + h(r) + 2 * g(1, r, 8));              // 19
    sample const e1 = s.T(c.n1, c.b1, c.kc);                           // 20
    sample const e2 = s.T(c.n2, c.b4, c.kc);                           // 21
    sample const f = G(e1) + h(e2);                                    // 22
    s.store(c.b4, -f);                                                 // 23
    sample const e3 = s.T(c.n2, c.b4, c.kc);                           // 24
    s.store(c.b2, e3 - h(f));                                          // 25
    sample const h1 = s.T(c.n3, c.b2, c.kd);                           // 26
    sample const h2 = s.T(c.n4, c.b5, c.kd);                           // 27
    sample const y = G(h1) + h(h2);                                    // 28
    s.store(c.b5, -y);                                                 // 29
    sample const h3 = s.T(c.n4, c.b5, c.kd);                           // 30
    s.store(c.b6, s.quarter(s.M(c.b6, 2)) + h(g(-3, y, 4) + g(3, h3, 2))); // 31
    sample const z = g(1, sd, 16) + g(1, sd, 8);                       // 32
    s.store(c.b1, z + s.M(c.b6, 2));                                   // 33
    sample const i1 = s.T(c.n5, c.b7, c.kc);                           // 34
    sample const i2 = s.T(c.n6, c.b8, c.kd);                           // 35
    sample const w = -h(i2) - G(i1);                                   // 36
    s.store(c.b8, w);                                                  // 37
    sample const i3 = s.T(c.n6, c.b8, c.kd);                           // 38
    s.store(c.b3, h(w) + i3);                                          // 39
    sample const j1 = s.T(c.n7, c.b3, c.kc);                           // 40
    sample const j2 = s.T(c.n8, c.b9, c.kc);                           // 41
    sample const v = G(j1) + h(j2);                                    // 42
    s.store(c.b9, -v);                                                 // 43
    sample const j3 = s.T(c.n8, c.b9, c.kc);                           // 44
    s.store(c.b10, s.quarter(s.M(c.b10, 2)) + h(g(-3, v, 4) + g(3, j3, 2))); // 45
    s.store(c.b7, z + s.M(c.b10, 2));                                  // 46
    qelm::sarvek::output_pair<sample> out;                             // 47, 48
    if constexpr (Steps::floats) {
        if (c.program == 8) {
            out = {(a2 + a1 + a3 + a4) * 0.25f, (b2 + b3 + b4 + b1) * 0.25f};
        } else {
            out = {(a4 + a2 + a3 + a1) * 0.25f, (b2 + b3 + b4 + b1) * 0.25f};
        }
    } else if (c.program == 8) {
        out = {h(h(a2) + h(a1) + h(a3) + h(a4)), h(h(b2) + h(b3) + h(b4) + h(b1))};
    } else {
        out = {s.quarter(a4) + s.quarter(a2) + s.quarter(a3) + s.quarter(a1),
               s.quarter(b2) + s.quarter(b3) + s.quarter(b4) + s.quarter(b1)};
    }
    return out;
}

TEST(mv1_programs_8_11_13_reference, run_word_for_word_as_their_steps_on_both_engines)
{
    transcribed::expect_each_word_for_word(
        programs, [](auto const& c, auto const& s, auto in) { return network(c, s, in); }, {30.0f, 100.0f, 200.0f});
}

} // namespace
