// MV1's gated programs 51 to 59. On one device sample at a time, as the runners dispatch them: the stores
// and their limits, the lengths at a quarter size, the impulse's way through the gate and the chains, the
// float engine's grouped gate sum, a constant's gains, program 59's even burst and its end, and the order
// of every modulated read with its allpass slot and tap instance. Through the unit's runners: each
// program from its case on both engines, independence from the block partition, and the 16-bit engine
// against the float one.

#include "emulations/mv1/gated_network.h"

#include "emulations/mv1_program_rig.h"
#include "emulations/transcribed_steps.h"
#include "emulations/unit_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <span>
#include <utility>
#include <vector>

namespace qelm::sarvek {
namespace {

constexpr std::uint8_t allpass_kind = allpass_modtype, cubic_kind = 8, linear_kind = 16, hold_kind = hold_modtype;
constexpr std::array<std::uint8_t, 4> every_kind{allpass_kind, cubic_kind, linear_kind, hold_kind};
constexpr std::uint64_t size_25 = 0x2000, size_100 = 0x8000, size_200 = 0x10000;

// The gates of programs 51 to 59 and the length factor of each one's last entry.
struct gated_program {
    int number;
    std::size_t gate;
    std::uint32_t last_n;
};
constexpr std::array<gated_program, 9> programs{{
    {51, 17, 4886},
    {52, 25, 7138},
    {53, 32, 9112},
    {54, 41, 11674},
    {55, 49, 14078},
    {56, 58, 16556},
    {57, 65, 18430},
    {58, 80, 22958},
    {59, 91, 26092},
}};

// A rig for one gated program: the rig's memories, hold reads at depth 0, a write position above
// 32767 (only its low 15 bits address).
template <class Word>
using gate_rig = out_of_line_rig<Word>;

// Far enough past a gate's last entry to see that the next entry of the list (at most 252 samples on at
// 100 %) is not read.
constexpr std::size_t past_the_gate = 300;

template <class Word>
std::vector<output_pair<tap_sample<Word>>> impulse_response(gate_rig<Word>& rig, tap_sample<Word> impulse,
                                                           std::size_t samples,
                                                           std::vector<tap_sample<Word>>* gate = nullptr)
{
    std::vector<output_pair<tap_sample<Word>>> out;
    for (std::size_t t = 0; t < samples; ++t) {
        out.push_back(rig.step(t == 0 ? impulse : tap_sample<Word>{}));
        if (gate)
            gate->push_back(rig.last(22));
    }
    return out;
}

TEST(mv1_gated_network, silence_stays_silence_in_every_kind_on_both_engines)
{
    for (auto const& p : programs) {
        for (std::uint8_t kind : every_kind) {
            gate_rig<std::int16_t> ints(p.number, kind);
            gate_rig<float> floats(p.number, kind);
            for (int t = 0; t < 200; ++t) {
                auto const i = ints.step(0);
                auto const f = floats.step(0.0f);
                ASSERT_TRUE(i.left == 0 && i.right == 0 && f.left == 0.0f && f.right == 0.0f) << p.number;
            }
            EXPECT_TRUE(std::ranges::all_of(ints.memory, [](std::int16_t w) { return w == 0; })) << p.number;
            EXPECT_TRUE(std::ranges::all_of(floats.memory, [](float w) { return w == 0.0f; })) << p.number;
        }
    }
}

TEST(mv1_gated_network, the_input_store_limits_to_sixteen_bits_on_integer_memory_only)
{
    gate_rig<std::int16_t> ints(59);
    ints.step(100000);
    EXPECT_EQ(ints.last(0), 32767);
    ints.step(-100000);
    EXPECT_EQ(ints.last(0), -32768);
    gate_rig<float> floats(59);
    floats.step(65536.0f);
    EXPECT_EQ(floats.last(0), 65536.0f);
}

TEST(mv1_gated_network, every_sample_stores_nine_words_in_order)
{
    for (int number : {51, 52, 59}) {
        gate_rig<std::int16_t> ints(number);
        ints.step(1000);
        EXPECT_EQ(ints.writes, (std::vector<std::int32_t>{0, 4596, 4550, 4440, 6, 4090, 4022, 3868, 22})) << number;
        gate_rig<float> floats(number);
        floats.step(1000.0f);
        EXPECT_EQ(floats.writes, ints.writes) << number;
    }
}

// Stage A1's sum of two halves, -32768 at most, is stored negated and so limited to 32767; the output
// word is limited where it is stored and read back so, while the left output leaves the 16-bit range.
TEST(mv1_gated_network, stores_limit_and_the_left_output_does_not)
{
    gate_rig<std::int16_t> b(55);
    b.word(4596 - 21) = -32768; // M[4596 - L(42)] at 100 %
    b.word(22 - 2) = -32768;    // M[22 - L(4)]
    b.step(0);
    EXPECT_EQ(b.last(4596), 32767);

    // a2 = 16384 from M[4550 - L(106)] = -32768; a3 = -(16383 - 32768 + 8192) = 8193; the output word
    // takes 32767 + 4096 = 36863, stored as 32767.
    gate_rig<std::int16_t> right(55);
    right.word(4550 - 53) = -32768;
    right.word(4440 - 173) = 32767; // both reads of T(346, 4440, p) at depth 0
    auto const r = right.step(0);
    EXPECT_EQ(right.last(6), 32767);
    EXPECT_EQ(r.right, 32767);

    // b2 = 16384 from T(150, 4022, p) = -32768; b3 = -(-32768 + 8192 + 16383) = 8193; the left output
    // is 32767 + 4096, delivered as it is.
    gate_rig<std::int16_t> left(55);
    left.word(4022 - 75) = -32768;
    left.word(3868 - 133) = 32767;
    auto const l = left.step(0);
    EXPECT_EQ(l.left, 36863);
    EXPECT_EQ(left.last(3868), 8193);
}

// At a quarter size len(4), len(42), len(64) and len(106) are 1, 5, 8 and 13 words: one seeded word, one
// store that shows it (a read one word off finds zero there and stores 0).
TEST(mv1_gated_network, line_lengths_at_a_quarter_size)
{
    struct row {
        std::int32_t seeded;
        std::int32_t stored_at;
        std::int32_t expected;
    };
    for (row const& r : std::array<row, 5>{{
             {22 - 1, 4596, -500},   // x = 1000 through h(x), stored negated
             {22 - 1, 4090, -500},
             {4596 - 5, 4550, -750}, // a1 = 500, a2 = 250 - 1000
             {4090 - 8, 4022, -750},
             {4550 - 13, 4550, -500}, // a2 = -h(1000)
         }}) {
        gate_rig<std::int16_t> b(52, hold_kind, size_25);
        b.word(r.seeded) = 1000;
        b.step(0);
        EXPECT_EQ(b.last(r.stored_at), r.expected) << r.seeded << " -> " << r.stored_at;
    }
}

TEST(mv1_gated_network, a_full_gate_of_program_51_is_stored_limited_on_16_bits_and_whole_on_floats)
{
    gate_rig<std::int16_t> ints(51);
    gate_rig<float> floats(51);
    for (std::size_t i = 1; i <= 17; ++i) {
        ints.word(-static_cast<std::int32_t>(mv1::gate_lengths[i - 1] / 2)) = 32767;
        floats.word(-static_cast<std::int32_t>(mv1::gate_lengths[i - 1] / 2)) = 32767.0f;
    }
    ints.step(0);
    floats.step(0.0f);
    EXPECT_EQ(ints.last(22), 32767);          // 17 x 16383 limited
    EXPECT_EQ(floats.last(22), 17 * 32767 * 0.5f);
}

// Depth 0, size 100 %, hold: the gate sum word takes half the impulse exactly at N/2 after it for every
// entry of the gate and is 0 otherwise; the outputs start 165 samples after the impulse at -1/32 of it,
// the right's next echo 21 samples later (the line of 42), the left's 32 later (the line of 64).
TEST(mv1_gated_network, an_impulse_passes_each_gate_tap_once_and_reaches_the_outputs_after_165_samples)
{
    for (auto const& p : programs) {
        gate_rig<std::int16_t> b(p.number);
        std::vector<std::int32_t> gate;
        auto const out = impulse_response(b, 16384, p.last_n / 2 + past_the_gate, &gate);
        std::vector<std::size_t> hits;
        for (std::size_t t = 0; t < gate.size(); ++t) {
            if (gate[t] != 0) {
                hits.push_back(t);
                EXPECT_EQ(gate[t], 8192) << p.number << " at " << t;
            }
        }
        ASSERT_EQ(hits.size(), p.gate) << p.number;
        for (std::size_t i = 0; i < p.gate; ++i)
            EXPECT_EQ(hits[i], mv1::gate_lengths[i] / 2u) << p.number << " entry " << i + 1;
        EXPECT_EQ(hits.back(), p.last_n / 2u);

        for (std::size_t t = 0; t < 165; ++t)
            ASSERT_TRUE(out[t].left == 0 && out[t].right == 0) << p.number << " at " << t;
        EXPECT_EQ(out[165].left, -512) << p.number;
        EXPECT_EQ(out[165].right, -512) << p.number;
        auto const next = [&](auto member) {
            for (std::size_t t = 166; t < out.size(); ++t)
                if (out[t].*member != 0)
                    return t;
            return out.size();
        };
        EXPECT_EQ(next(&output_pair<std::int32_t>::right), 186u) << p.number;
        EXPECT_EQ(out[186].right, -768) << p.number; // -3/64
        EXPECT_EQ(next(&output_pair<std::int32_t>::left), 197u) << p.number;
    }
}

// The first arrival by size and interpolation: L(326) + L(4) samples in the hold and linear kinds; a cubic
// or allpass read at fraction 0 reaches one word newer, one sample sooner; the allpass kind's first value
// is its coefficient at fraction 0, -0.418 / 2.418, times -1/32.
TEST(mv1_gated_network, the_first_arrival_follows_the_size_and_the_interpolation)
{
    struct row {
        std::uint8_t kind;
        std::uint64_t size;
        std::size_t first;
        float value; // of an impulse of 1
    };
    float const allpass_first = -((0.582f - 1.0f) / (1.0f + 1.418f) * 0.5f) * 0.0625f;
    for (row const& r : std::array<row, 6>{{
             {hold_kind, size_100, 165, -1.0f / 32},
             {linear_kind, size_100, 165, -1.0f / 32},
             {hold_kind, size_25, 41, -1.0f / 32},
             {hold_kind, size_200, 330, -1.0f / 32},
             {cubic_kind, size_100, 164, -1.0f / 32},
             {allpass_kind, size_100, 164, allpass_first},
         }}) {
        for (int number : {51, 59}) {
            gate_rig<float> b(number, r.kind, r.size);
            auto const out = impulse_response(b, 1.0f, r.first + 1);
            for (std::size_t t = 0; t < r.first; ++t)
                ASSERT_TRUE(out[t].left == 0.0f && out[t].right == 0.0f) << int{r.kind} << " at " << t;
            EXPECT_EQ(out[r.first].left, r.value) << int{r.kind} << " " << r.size;
            EXPECT_EQ(out[r.first].right, r.value) << int{r.kind} << " " << r.size;
        }
    }
    EXPECT_NEAR(allpass_first, 0.0054f, 0.00005f);

    // On 16 bits: 16384 in, the allpass tap's -2833 halved to -1416, through the chains to 88.
    gate_rig<std::int16_t> ints(59, allpass_kind);
    auto const out = impulse_response(ints, 16384, 165);
    EXPECT_EQ(out[163].right, 0);
    EXPECT_EQ(out[164].right, 88);
    EXPECT_EQ(out[164].left, 88);
}

TEST(mv1_gated_network, programs_51_and_52_agree_until_the_impulse_reaches_entry_18)
{
    gate_rig<std::int16_t> p51(51), p52(52);
    std::vector<std::int32_t> g51, g52;
    auto const o51 = impulse_response(p51, 16384, 2600, &g51);
    auto const o52 = impulse_response(p52, 16384, 2600, &g52);
    std::size_t const entry_18 = 5158 / 2;
    for (std::size_t t = 0; t < entry_18; ++t) {
        ASSERT_EQ(g51[t], g52[t]) << t;
        ASSERT_TRUE(o51[t].left == o52[t].left && o51[t].right == o52[t].right) << t;
    }
    EXPECT_EQ(g51[entry_18], 0);
    EXPECT_EQ(g52[entry_18], 8192);
}

// The gate sum against one written from the programs' own tables: on floats the groups of each program
// (each added from left to right, then the groups in turn, then halved), on 16 bits the sum of each tap's
// truncated half, limited where it is stored. Tap values of mixed magnitudes make every grouping round
// differently.
TEST(mv1_gated_network, the_gate_sum_groups_its_taps_as_each_program_lists_them)
{
    std::array<std::vector<std::size_t>, 9> const groups{{
        {2, 2, 3, 4, 5, 1},
        {2, 2, 3, 4, 5, 6, 3},
        {2, 2, 3, 4, 5, 6, 7, 3},
        {2, 2, 3, 4, 5, 6, 7, 8, 4},
        {2, 2, 3, 4, 5, 6, 7, 8, 9, 3},
        {2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2},
        {2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9},
        {2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1},
        {2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12},
    }};
    std::mt19937 random(7);
    for (std::size_t k = 0; k < programs.size(); ++k) {
        auto const& p = programs[k];
        ASSERT_EQ(std::accumulate(groups[k].begin(), groups[k].end(), std::size_t{0}), p.gate);
        for (int trial = 0; trial < 20; ++trial) {
            gate_rig<float> floats(p.number);
            gate_rig<std::int16_t> ints(p.number);
            std::vector<float> g(p.gate);
            std::vector<std::int16_t> h(p.gate);
            for (std::size_t i = 0; i < p.gate; ++i) {
                float const whole = static_cast<float>(random() % 2001) - 1000.0f;
                float const fraction = std::ldexp(1.0f, -static_cast<int>(random() % 25));
                g[i] = std::ldexp(whole, static_cast<int>(random() % 16)) + fraction;
                h[i] = static_cast<std::int16_t>(static_cast<int>(random() % 65536) - 32768);
                auto const at = -static_cast<std::int32_t>(mv1::gate_lengths[i] / 2);
                floats.word(at) = g[i];
                ints.word(at) = h[i];
            }
            float s = 0.0f;
            std::size_t i = 0;
            for (std::size_t group = 0; group < groups[k].size(); ++group) {
                float within = g[i++];
                for (std::size_t j = 1; j < groups[k][group]; ++j)
                    within = within + g[i++];
                s = group == 0 ? within : s + within;
            }
            std::int32_t halves = 0;
            for (std::int16_t v : h)
                halves += v / 2;
            floats.step(0.0f);
            ints.step(0);
            ASSERT_EQ(floats.last(22), s * 0.5f) << p.number << " trial " << trial;
            ASSERT_EQ(ints.last(22), std::clamp(halves, -32768, 32767)) << p.number << " trial " << trial;
        }
    }

    // A left-to-right sum would lose both ones to the rounding at 2^24.
    gate_rig<float> b(53);
    b.word(-163) = 16777216.0f; // g1
    b.word(-412) = 1.0f;        // g3
    b.word(-534) = 1.0f;        // g4
    b.step(0.0f);
    EXPECT_EQ(b.last(22), 8388609.0f);
}

// The float stages round where their parentheses stand. Each case seeds words (hold reads, depth 0, size
// 100 %) so that one stage's sum lands next to 2^24, where another grouping of the same terms rounds to
// another value.
TEST(mv1_gated_network, the_float_stages_round_as_they_are_grouped)
{
    struct seed {
        std::int32_t offset;
        float value;
    };
    struct row {
        char const* stage;
        std::array<seed, 4> seeds;
        std::int32_t stored_at;
        float expected;
    };
    float const big = 33554432.0f; // 2^25, halved to 2^24
    for (row const& r : std::array<row, 4>{{
             // a2 = 2^24 + (5 - 8/4): 2^24 + 3 rounds to 2^24 + 4 (not (2^24 + 5) - 2)
             {"A2", {{{22 - 2, 3.0f}, {4596 - 21, 5.0f}, {4550 - 53, big}, {0, 0.0f}}}, 4550, -16777220.0f},
             {"B2", {{{22 - 2, 3.0f}, {4090 - 32, 5.0f}, {4022 - 75, big}, {0, 0.0f}}}, 4022, -16777220.0f},
             // a3 = 2^24 + (-2 x -0.5 + 1), exact (not (2^24 + 1) + 1)
             {"A3", {{{22 - 2, 4.0f}, {4596 - 21, -2.0f}, {4550 - 53, 1.0f}, {4440 - 173, big}}}, 4440, -16777218.0f},
             // b3 = (2^24 + 1) + -2 x -0.5: 2^24 twice rounded (not 2^24 + (1 + 1))
             {"B3", {{{22 - 2, 4.0f}, {4090 - 32, -2.0f}, {4022 - 75, 1.0f}, {3868 - 133, big}}}, 3868, -16777216.0f},
         }}) {
        gate_rig<float> b(56);
        for (seed const& w : r.seeds)
            if (w.offset != 0)
                b.word(w.offset) = w.value;
        b.step(0.0f);
        EXPECT_EQ(b.last(r.stored_at), r.expected) << r.stage;
    }
}

// A constant c, once the whole gate reads it, makes the gate sum n/2 c; each chain passes a constant with
// gain -1/2.
TEST(mv1_gated_network, a_constant_settles_at_half_the_gate_and_a_quarter_of_it_at_the_outputs)
{
    float const c = 1000.0f;
    for (auto const& p : programs) {
        gate_rig<float> b(p.number);
        output_pair<float> out{};
        for (std::size_t t = 0; t < p.last_n / 2 + 6000; ++t)
            out = b.step(c);
        float const g = static_cast<float>(p.gate) * 0.5f * c;
        EXPECT_EQ(b.last(22), g) << p.number;
        // The chains' loops halve what is left on every pass: 6000 samples are some 35 passes of the
        // longest line, and what remains is the rounding of the last few.
        EXPECT_NEAR(out.left, -0.5f * g, 1e-5f * g) << p.number;
        EXPECT_NEAR(out.right, -0.5f * g, 1e-5f * g) << p.number;
    }
}

// Program 59, float, an impulse of 1: an even burst (50 ms windows at 23400 Hz within 10 % of one another)
// that ends with the gate and the short tails of the chains.
TEST(mv1_gated_network, program_59_rings_evenly_for_its_gate_and_then_stops)
{
    gate_rig<float> b(59);
    auto const out = impulse_response(b, 1.0f, 16000);
    std::vector<double> energies;
    for (std::size_t start = 1170; start <= 11700; start += 1170) {
        double e = 0.0;
        for (std::size_t t = start; t < start + 1170; ++t)
            e += double{out[t].left} * out[t].left + double{out[t].right} * out[t].right;
        energies.push_back(e);
    }
    auto const [low, high] = std::ranges::minmax(energies);
    EXPECT_LE(high, 1.1 * low);

    auto const last_above = [&](float level) {
        std::size_t last = 0;
        for (std::size_t t = 0; t < out.size(); ++t)
            if (std::fabs(out[t].left) >= level || std::fabs(out[t].right) >= level)
                last = t;
        return last;
    };
    EXPECT_EQ(last_above(0.01f), 13814u);
    EXPECT_EQ(last_above(0.001f), 14333u);
}

// Every modulated read of a device sample, in order: the three chain taps twice each through the unit's
// tap instances (with the program's LFO outputs p and q), then the gate's entries in place. Under the
// allpass kinds read j takes slot j; the other kinds leave the counter at 0.
TEST(mv1_gated_network, reads_come_in_the_programs_order_with_their_slots_and_instances)
{
    // The gate tap list as program 59 reads it, with the LFO outputs cycling ~1, 2, ~3, 0.
    std::array<std::uint32_t, 91> const list{
        326,   466,   824,   1068,  1522,  1750,  2130,  2238,  2466,  2868,  3110,  3484,  3724,  4092,  4298,
        4512,  4886,  5158,  5442,  5746,  6072,  6242,  6534,  6902,  7138,  7450,  7778,  8068,  8304,  8514,
        8984,  9112,  9454,  9698,  10068, 10258, 10470, 10842, 11068, 11518, 11674, 12070, 12318, 12446, 12892,
        13068, 13564, 13718, 14078, 14252, 14442, 14878, 15068, 15472, 15782, 16068, 16292, 16556, 16894, 17130,
        17400, 17770, 18024, 18342, 18430, 18898, 19026, 19530, 19734, 20092, 20220, 20570, 20856, 21156, 21468,
        21630, 22046, 22370, 22508, 22958, 23092, 23430, 23694, 24148, 24224, 24558, 24830, 25032, 25492, 25630,
        26092};
    using transcribed::lfo;
    constexpr std::array<lfo, 4> cycle{{{0, false}, {1, true}, {2, false}, {3, true}}}; // entry i: i mod 4
    struct stages {
        int number;
        std::size_t reads;
        lfo p, q;
    };
    for (stages const& s : std::array<stages, 9>{{
             {51, 23, {1, true}, {3, true}},
             {52, 31, {1, true}, {3, true}},
             {53, 38, {0, false}, {2, false}},
             {54, 47, {1, true}, {3, true}},
             {55, 55, {1, true}, {3, true}},
             {56, 64, {2, false}, {0, false}},
             {57, 71, {1, true}, {3, true}},
             {58, 86, {0, false}, {2, false}},
             {59, 97, {3, true}, {1, true}},
         }}) {
        std::vector<tap> expected{{346, 4440, s.p.k, s.p.inverted}, {346, 4440, s.p.k, s.p.inverted},
                                  {150, 4022, s.p.k, s.p.inverted}, {150, 4022, s.p.k, s.p.inverted},
                                  {266, 3868, s.q.k, s.q.inverted}, {266, 3868, s.q.k, s.q.inverted}};
        std::vector<tap> const instances = expected;
        for (std::size_t i = 1; expected.size() < s.reads; ++i)
            expected.push_back({list[i - 1], 0, cycle[i % 4].k, cycle[i % 4].inverted});
        for (std::uint8_t kind : every_kind) {
            gate_rig<float> b(s.number, kind);
            b.step(1.0f);
            ASSERT_EQ(b.reads.size(), s.reads) << s.number;
            for (std::size_t j = 0; j < s.reads; ++j) {
                auto const& r = b.reads[j];
                EXPECT_EQ((tap{r.n, r.b, r.k, r.inverted}), expected[j])
                    << s.number << " read " << j << ": " << r.n << "/" << r.b << "/" << int{r.k};
                EXPECT_EQ(r.slot, kind == allpass_kind ? j : 0u) << s.number << " read " << j;
            }
            EXPECT_EQ(b.slots_used, kind == allpass_kind ? s.reads : 0u) << s.number;
            ASSERT_EQ(b.instances.size(), 6u) << s.number;
            for (std::size_t j = 0; j < 6; ++j)
                EXPECT_EQ(b.instances[j], instances[j]) << s.number << " instance " << j;
        }
        gate_rig<std::int16_t> ints(s.number, allpass_kind);
        ints.step(1000);
        EXPECT_EQ(ints.reads.size(), s.reads) << s.number;
        EXPECT_EQ(ints.slots_used, s.reads) << s.number;
    }
}

// The runners on device frames: the impulse of one input frame (one frame late through the predelay, the
// DC blocker held open) passes the gate of the program its case names, on either engine.
unit_rig::rig<device::mv1> gated_unit(int number, int mode, int modtype = hold_kind)
{
    unit_rig::rig<device::mv1> r;
    r.program(number - 1).mode(mode).modtype(modtype).size(100.0f).mod_amount(0.0f).predelay(0.0f).clear_dc();
    r->dc_coeff = 1.0f;
    return r;
}

constexpr float impulse_1000 = 1000.0f / 32767.0f; // quantises to 1000 in the 16-bit modes

TEST(mv1_gated_runners, each_case_runs_its_gate_on_both_engines)
{
    for (int mode : {2, 6}) {
        for (auto const& p : programs) {
            auto r = gated_unit(p.number, mode);
            std::vector<std::size_t> hits;
            for (std::size_t t = 0; t < p.last_n / 2 + past_the_gate; ++t) {
                r.frame(t == 0 ? impulse_1000 : 0.0f);
                if (r.word(21) != 0.0f) {
                    hits.push_back(t);
                    ASSERT_EQ(r.word(21), 500.0f) << p.number << " mode " << mode << " at " << t;
                }
            }
            ASSERT_EQ(hits.size(), p.gate) << p.number << " mode " << mode;
            EXPECT_EQ(hits.back(), 1 + p.last_n / 2u) << p.number << " mode " << mode;
        }
    }
}

TEST(mv1_gated_runners, blocks_of_1_7_and_32_frames_give_the_same_outputs)
{
    std::vector<float> noise(3000);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> level(-0.5f, 0.5f);
    for (float& x : noise)
        x = level(random);
    for (int number : {51, 52, 59}) {
        for (int mode : {2, 6}) {
            std::vector<std::vector<unit_rig::stereo>> outs;
            for (unsigned block : {1u, 7u, 32u}) {
                auto r = gated_unit(number, mode, allpass_kind);
                r.mod_amount(100.0f);
                outs.push_back(r.run(noise, block));
            }
            EXPECT_EQ(outs[0], outs[1]) << number << " mode " << mode;
            EXPECT_EQ(outs[0], outs[2]) << number << " mode " << mode;
        }
    }
}

// "16bit A/D" against "Float 16b A/D" on an impulse that quantises to 1000: the same network, the 16-bit
// engine truncating its halvings. At the first arrivals (165 frames on, and the chains' echoes after
// them) the two differ by less than one step (0.84 at most), over the whole response by less than three
// (2.43 at most, programs 57 to 59).
TEST(mv1_gated_runners, the_16_bit_engine_follows_the_float_engine_within_a_few_steps)
{
    for (auto const& p : programs) {
        auto ints = gated_unit(p.number, 2);
        auto floats = gated_unit(p.number, 6);
        std::vector<float> in(p.last_n / 2 + 2000);
        in[0] = impulse_1000;
        auto const a = ints.run(in);
        auto const b = floats.run(in);
        float first = 0.0f, all = 0.0f;
        for (std::size_t t = 0; t < in.size(); ++t) {
            for (std::size_t c = 0; c < 2; ++c) {
                float const steps = std::fabs(a[t][c] - b[t][c]) * 32767.0f;
                all = std::max(all, steps);
                if (t < 400)
                    first = std::max(first, steps);
            }
        }
        EXPECT_EQ(a[166][0], -31.0f / 32767.0f) << p.number; // -1000/32 truncated on 16 bits
        EXPECT_EQ(b[166][0], -31.25f / 32767.0f) << p.number;
        EXPECT_LE(first, 1.0f) << p.number;
        EXPECT_LE(all, 3.0f) << p.number;
    }
}

} // namespace
} // namespace qelm::sarvek
