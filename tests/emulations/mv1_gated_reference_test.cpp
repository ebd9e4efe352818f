// MV1's gated programs 51 to 59 word for word beside a transcription of their network and its gate tap
// list: noise through the unit's runners and through the same frame with the transcription in the
// program's place, every tap modulated at full depth. On the 16-bit engine each program runs the one
// network of its steps (the chains' halvings truncating toward zero where they are written, the halved
// gate taps added one by one); on the float engine the same words from the float steps, which halve a
// stage's sum once, store the negated positive forms and add the gate taps whole in groups of 2, 2, 3,
// 4, 5, ... before halving their sum once. Programs 51 and 52 run inline, 53 to 59 (52 too on the 16-bit
// engine) out of line; the transcription stands in the program's place either way. At 25 % the longest
// bank and the chains come round within the run; at 200 % the gate sum is read four samples back.

#include "emulations/transcribed_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using transcribed::lfo;

// The gate tap list: entry i (from 1) reads the input line with LFO output i mod 4, inverted for odd i.
constexpr std::array<std::uint32_t, 91> gate_taps{
    326,   466,   824,   1068,  1522,  1750,  2130,  2238,  2466,  2868,  3110,  3484,  3724,  4092,  4298,  4512,
    4886,  5158,  5442,  5746,  6072,  6242,  6534,  6902,  7138,  7450,  7778,  8068,  8304,  8514,  8984,  9112,
    9454,  9698,  10068, 10258, 10470, 10842, 11068, 11518, 11674, 12070, 12318, 12446, 12892, 13068, 13564, 13718,
    14078, 14252, 14442, 14878, 15068, 15472, 15782, 16068, 16292, 16556, 16894, 17130, 17400, 17770, 18024, 18342,
    18430, 18898, 19026, 19530, 19734, 20092, 20220, 20570, 20856, 21156, 21468, 21630, 22046, 22370, 22508, 22958,
    23092, 23430, 23694, 24148, 24224, 24558, 24830, 25032, 25492, 25630, 26092};

constexpr lfo entry_lfo(std::size_t i) { return {static_cast<std::uint8_t>(i % 4), i % 2 == 1}; }

struct gated {
    int program;
    std::size_t n; // the bank reads entries 1 to n
    lfo p, q;      // stages A3 and B2, stage B3
};

constexpr gated programs[] = {
    {51, 17, {1, true}, {3, true}},  {52, 25, {1, true}, {3, true}},  {53, 32, {0, false}, {2, false}},
    {54, 41, {1, true}, {3, true}},  {55, 49, {1, true}, {3, true}},  {56, 58, {2, false}, {0, false}},
    {57, 65, {1, true}, {3, true}},  {58, 80, {0, false}, {2, false}}, {59, 91, {3, true}, {1, true}},
};

template <class Steps>
auto network(gated const& c, Steps const& s, typename Steps::sample in)
{
    using sample = typename Steps::sample;
    auto const h = [&](sample a) { return s.half(a); };
    auto const bank = [&] {
        std::vector<sample> g;
        for (std::size_t i = 1; i <= c.n; ++i)
            g.push_back(s.T(gate_taps[i - 1], 0, entry_lfo(i)));
        return g;
    };

    s.store(0, s.input(in));                                                        // 1
    if constexpr (Steps::floats) {
        float const d = s.M(4596, 42) + s.M(22, 4);                                 // 2
        s.store(4596, d * -0.5f);
        float const a2 = s.M(4550, 106) * 0.5f + (s.M(4596, 42) - d * 0.25f);       // 3
        s.store(4550, -a2);
        float const t1 = s.T(346, 4440, c.p);                                       // 4
        float const a3 = t1 * 0.5f + (a2 * -0.5f + s.M(4550, 106));
        s.store(4440, -a3);
        float const t2 = s.T(346, 4440, c.p);                                       // 5
        s.store(6, t2 + a3 * -0.5f);
        float const b1 = s.M(4090, 64) + s.M(22, 4);                                // 6
        s.store(4090, b1 * -0.5f);
        float const u1 = s.T(150, 4022, c.p);                                       // 7
        float const b2 = u1 * 0.5f + (s.M(4090, 64) - b1 * 0.25f);
        s.store(4022, -b2);
        float const u2 = s.T(150, 4022, c.p);                                       // 8
        float const c1 = s.T(266, 3868, c.q);
        float const b3 = (c1 * 0.5f + u2) + b2 * -0.5f;
        s.store(3868, -b3);
        float const c2 = s.T(266, 3868, c.q);                                       // 9
        float const left = c2 - b3 * 0.5f;
        // 10: groups of 2 and 2, then of 3, 4, 5, ... values, the last one what remains; each added from the
        // left, and the groups one after another.
        auto const g = bank();
        float sum = 0.0f;
        std::size_t at = 0;
        for (std::size_t size = 2, group = 0; at < g.size(); ++group, size = group < 2 ? 2 : group + 1) {
            float part = g[at++];
            for (std::size_t j = 1; j < size && at < g.size(); ++j)
                part += g[at++];
            sum = group == 0 ? part : sum + part;
        }
        s.store(22, sum * 0.5f);
        return qelm::sarvek::output_pair<float>{left, s.W(6)};                      // 11
    } else {
        sample const d = h(s.M(4596, 42)) + h(s.M(22, 4));                          // 2
        s.store(4596, -d);
        sample const a2 = h(d) - s.M(4596, 42) - h(s.M(4550, 106));                // 3
        s.store(4550, a2);
        sample const t1 = s.T(346, 4440, c.p);                                      // 4
        sample const a3 = -(h(t1) + s.M(4550, 106) + h(a2));
        s.store(4440, a3);
        sample const t2 = s.T(346, 4440, c.p);                                      // 5
        s.store(6, t2 + h(a3));
        sample const b1 = h(s.M(4090, 64)) + h(s.M(22, 4));                         // 6
        s.store(4090, -b1);
        sample const u1 = s.T(150, 4022, c.p);                                      // 7
        sample const b2 = h(b1) - s.M(4090, 64) - h(u1);
        s.store(4022, b2);
        sample const u2 = s.T(150, 4022, c.p);                                      // 8
        sample const c1 = s.T(266, 3868, c.q);
        sample const b3 = -(u2 + h(b2) + h(c1));
        s.store(3868, b3);
        sample const c2 = s.T(266, 3868, c.q);                                      // 9
        sample const left = c2 + h(b3);
        sample sum = 0;                                                             // 10
        for (sample v : bank())
            sum += h(v);
        s.store(22, sum);
        return qelm::sarvek::output_pair<sample>{left, s.W(6)};                     // 11
    }
}

TEST(mv1_gated_reference, programs_51_to_59_run_word_for_word_as_their_steps_on_both_engines)
{
    transcribed::expect_each_word_for_word(
        programs, [](auto const& c, auto const& s, auto in) { return network(c, s, in); }, {25.0f, 100.0f, 200.0f});
}

} // namespace
