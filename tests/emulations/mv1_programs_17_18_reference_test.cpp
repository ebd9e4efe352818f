// MV1 programs 17 and 18 word for word beside a transcription of their 50 steps (program 17 with its input
// low-pass, 18 feeding the first diffuser directly, each with its LFO outputs): noise through the unit's
// runners and through the same frame with the transcription in the program's place, every tap modulated
// at full depth, on the 16-bit engine (each division truncating where it is written, q limited before
// step 34 takes it, 135 q / 64 one truncation) and on the float engine (each division a product with its
// reciprocal, each output its four reads in their written order times a quarter). At 30 % the loops come
// round within the run; at 200 % the one-word lines look two samples back.

#include "emulations/transcribed_steps.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using transcribed::lfo;

struct constants {
    int program;
    lfo ka, kb, kc, kd;
};

constexpr constants programs[] = {{17, {0, false}, {2, false}, {3, true}, {1, true}},
                                  {18, {2, false}, {0, false}, {1, true}, {3, true}}};

template <class Steps>
auto network(constants const& c, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    auto const g = [&](int p, sample a, int q) { return s.scaled(p, a, q); };
    auto const h = [&](sample a) { return s.half(a); };
    auto const q4 = [&](sample a) { return s.quarter(a); };

    s.store(0, s.input(in));                                            // 1
    sample const a1 = s.M(-2600, 24);                                   // 2
    sample const a2 = s.T(1974, -6294, c.ka);                           // 3
    sample const a3 = s.T(1956, -11418, c.kb);                          // 4
    sample const a4 = s.T(1490, -16006, c.ka);                          // 5
    sample const b1 = s.T(1046, -2600, c.kb);                           // 6
    sample const b2 = s.T(684, -6294, c.kc);                            // 7
    sample const b3 = s.M(-11418, 24);                                  // 8
    sample const b4 = s.T(602, -16006, c.kc);                           // 9
    if (c.program == 17) {
        sample const i = s.T(200, 0, lfo{1, true});                          // 10
        s.store(12418, h(s.M(12418, 2)) + h(i));                        // 11
        sample const j = s.T(156, -204, c.kd);                          // 12
        s.store(-204, -g(5, j, 8) - h(s.M(12418, 2)));                  // 13
    } else {
        sample const j = s.T(156, -204, c.kd);                          // 10
        sample const i = s.T(200, 0, lfo{1, true});                          // 11
        s.store(-204, -h(i) - g(5, j, 8));                              // 12
    }
    sample const k = s.T(294, -364, c.kc);                              // 14
    sample const m = s.T(156, -204, c.kd);                              // 15
    s.store(-364, -m - g(5, k, 8) - g(5, s.W(-204), 8));                // 16
    sample const n = s.T(734, -662, c.kd);                              // 17
    sample const p = s.T(294, -364, c.kc);                              // 18
    sample const q = s.sat(-g(5, n, 8) - p - g(5, s.W(-364), 8));       // 19
    s.store(-662, q);                                                   // 20
    sample const r = s.T(734, -662, c.kd);                              // 21
    sample const ss = s.T(1596, -2600, c.kc);                           // 22
    sample const t = s.T(2090, -4200, c.kc);                            // 23
    sample const u = -h(t) - g(3, ss, 4);                               // 24
    s.store(-4200, u);                                                  // 25
    sample const v = s.T(2090, -4200, c.kc);                            // 26
    s.store(-6294, h(u) + v);                                           // 27
    sample const w = s.T(2538, -6294, c.kd);                            // 28
    sample const x = s.T(2578, -8836, c.kd);                            // 29
    sample const y = g(3, w, 4) + h(x);                                 // 30
    s.store(-8836, -y);                                                 // 31
    sample const z = s.T(2578, -8836, c.kd);                            // 32
    s.store(12412, q4(s.M(12412, 2)) + h(g(-3, y, 4) + g(3, z, 2)));    // 33
    sample const x1 = g(135, q, 64) + g(27, r, 8);                      // 34
    s.store(-2600, x1 + s.M(12412, 2));                                 // 35
    sample const x2 = s.T(2068, -11418, c.kc);                          // 36
    sample const x3 = s.T(2512, -13490, c.kc);                          // 37
    sample const x4 = -h(x3) - g(3, x2, 4);                             // 38
    s.store(-13490, x4);                                                // 39
    sample const x5 = s.T(2512, -13490, c.kc);                          // 40
    s.store(-16006, h(x4) + x5);                                        // 41
    sample const x6 = s.T(2366, -16006, c.kd);                          // 42
    sample const x7 = s.T(1970, 14392, c.kd);                           // 43
    sample const x8 = g(3, x6, 4) + h(x7);                              // 44
    s.store(14392, -x8);                                                // 45
    sample const x9 = s.T(1970, 14392, c.kd);                           // 46
    s.store(12406, q4(s.M(12406, 2)) + h(g(-3, x8, 4) + g(3, x9, 2)));  // 47
    s.store(-11418, x1 + s.M(12406, 2));                                // 48
    if constexpr (Steps::floats)                                        // 49, 50
        return qelm::sarvek::output_pair<sample>{(a2 + a1 + a3 + a4) * 0.25f, (b2 + b3 + b4 + b1) * 0.25f};
    else
        return qelm::sarvek::output_pair<sample>{q4(a2) + q4(a1) + q4(a3) + q4(a4), q4(b2) + q4(b3) + q4(b4) + q4(b1)};
}

TEST(mv1_programs_17_18_reference, run_word_for_word_as_their_steps_on_both_engines)
{
    transcribed::expect_each_word_for_word(
        programs, [](auto const& c, auto const& s, auto in) { return network(c, s, in); }, {30.0f, 100.0f, 200.0f});
}

} // namespace
