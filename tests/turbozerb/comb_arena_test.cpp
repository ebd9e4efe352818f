// "Comb Arena" in its three number modes: the description table, the per-call laws (comb gains,
// coefficient streams, equaliser settings, LFO depth), the four tap stages on fresh lines, and the
// engines run directly on their own frames: first arrivals, where each input goes, block-size
// independence, silence, and the modes against each other.

#include "turbozerb/algorithms/comb_arena.h"
#include "turbozerb/algorithms/hall.h"
#include "turbozerb/algorithms/multitap_stage.h"
#include "turbozerb/lfo_bank.h"
#include "turbozerb/memory_sizing.h"

#include "comb_arena_fixed_model.h"
#include "ring_test_kit.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using turbozerb_test::flushed;
using turbozerb_test::flushed_typed;

constexpr std::uint32_t clock_rate = 23400; // the base clock, as the ring rig runs the engines
constexpr std::uint32_t arena_words = 20909;

// ---- the table ----

TEST(turbozerb_comb_arena_table, kinds_and_line_lengths)
{
    std::array<int, 12> kinds{};
    std::vector<std::uint32_t> lines;
    for (std::uint32_t r = 0; r < comb_arena_description.size(); ++r) {
        ++kinds[static_cast<std::size_t>(comb_arena_description[r].kind)];
        std::uint32_t const words = comb_arena_engine<companded16>::block_memory_size(r);
        if (words != 0)
            lines.push_back(words);
    }
    EXPECT_EQ(comb_arena_description.size(), 30u);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::allpass)], 14);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::comb)], 4);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::mod_multitap_line)], 4);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::onepole)], 4);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::three_band_eq)], 4);

    std::vector<std::uint32_t> const expected{123, 124, 1821, 912, 736, 515, 1156, 2214, 772, 666, 535, 1402, 1921,
        672, 526, 425, 1495, 1958, 572, 426, 325, 1613};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(std::accumulate(lines.begin(), lines.end(), 0u), arena_words);
    EXPECT_EQ(engine_words(description_tables[static_cast<std::size_t>(algorithm::comb_arena)]), arena_words);
}

// The four tap records: delays, depths and the signs of the gains of 1/16, eight taps each.
TEST(turbozerb_comb_arena_table, tap_records)
{
    struct row {
        std::array<std::uint16_t, 8> delays;
        std::array<std::int16_t, 8> depths;
        std::array<int, 8> signs;
    };
    std::array<row, 4> const rows{{
        {{114, 112, 342, 377, 412, 410, 1066, 1067}, {0, 0, 13, 16, 77, 88, 89, 73}, {1, -1, 1, 1, 1, -1, 1, 1}},
        {{232, 230, 666, 667, 812, 831, 1312, 1312}, {0, 0, -77, -88, -21, -15, -89, -73}, {-1, 1, 1, 1, 1, -1, -1, 1}},
        {{192, 196, 376, 377, 777, 776, 1472, 1471}, {0, 0, 77, 88, 89, 73, 17, 23}, {-1, 1, -1, 1, -1, 1, 1, 1}},
        {{377, 376, 642, 677, 992, 992, 1612, 1612}, {-22, -17, -89, -73, -77, -98, 0, 0}, {-1, 1, 1, -1, 1, 1, -1, 1}},
    }};
    for (std::size_t c = 0; c < 4; ++c) {
        mod_multitap_line const& r = comb_arena_description[comb_arena_chamber_records[c] + 5].as_mod_multitap_line;
        EXPECT_EQ(r.tap_count, 8u);
        EXPECT_EQ(r.interpolation, interpolation::fractional);
        EXPECT_EQ(r.length, 0u);
        for (std::size_t k = 0; k < 8; ++k) {
            EXPECT_EQ(r.taps[k], rows[c].delays[k]) << "chamber " << c + 1 << " tap " << k + 1;
            EXPECT_EQ(r.mods[k], rows[c].depths[k]) << "chamber " << c + 1 << " tap " << k + 1;
            EXPECT_EQ(r.gains[k], rows[c].signs[k] * 8388608) << "chamber " << c + 1 << " tap " << k + 1;
        }
    }
}

// The engine takes its lines back to back in table order and nothing beyond them.
TEST(turbozerb_comb_arena_table, carving_takes_every_line_in_order)
{
    std::vector<std::byte> memory(arena_words * 4 + 64, std::byte{0x5A});
    auto e = std::make_unique<comb_arena_engine<float>>();
    e->carve(memory.data());
    auto const* base = reinterpret_cast<float const*>(memory.data());
    EXPECT_EQ(e->diffusers[0].memory, base);
    EXPECT_EQ(e->diffusers[1].memory, base + 123);
    EXPECT_EQ(e->chambers[0].comb.memory, base + 247);
    EXPECT_EQ(e->chambers[0].inner.memory, base + 247 + 1821 + 912 + 736);
    EXPECT_EQ(e->stages[0].line.memory, base + 247 + 1821 + 912 + 736 + 515);
    EXPECT_EQ(e->chambers[1].comb.memory, base + 247 + 1821 + 912 + 736 + 515 + 1156);
    EXPECT_EQ(e->stages[3].line.memory + e->stages[3].line.length, base + arena_words);
    EXPECT_EQ(memory[arena_words * 4], std::byte{0x5A});
}

// ---- the laws ----

TEST(turbozerb_comb_arena_laws, comb_gains)
{
    struct row {
        float decay;
        std::array<float, 4> gains;
        std::array<q27, 4> words;
    };
    for (row const& r : {
             row{0.0f, {0.2152618f, 0.1545293f, 0.1978504f, 0.1917714f}, {28891950, 20740578, 26555036, 25739126}},
             row{0.5f, {0.7049447f, 0.6537093f, 0.6915388f, 0.6866435f}, {94616080, 87739376, 92816768, 92159736}},
             row{1.0f, {0.8999601f, 0.8797189f, 0.8947659f, 0.8928517f}, {120790600, 118073872, 120093448, 119836520}},
         }) {
        std::array<float, 4> const g = comb_arena_gains(r.decay, clock_rate);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(g[k], r.gains[k], 1e-7f) << r.decay << " chamber " << k + 1;
            EXPECT_EQ(to_q27(g[k]), r.words[k]) << r.decay << " chamber " << k + 1;
            // The law itself: 10^(-3 L / (rate T60)), T60 = 4.75 d^2 + 0.35.
            double const t60 = 4.75 * r.decay * r.decay + 0.35;
            double const delay = comb_arena_description[comb_arena_chamber_records[k]].as_comb.delay;
            EXPECT_NEAR(g[k], std::pow(10.0, -3.0 * delay / (clock_rate * t60)), 2e-6) << r.decay;
        }
    }
    std::array<float, 4> const slow = comb_arena_gains(0.0f, 8400);
    EXPECT_NEAR(slow[1], 0.005505748f, 1e-9f);
    EXPECT_EQ(to_q27(slow[0]), 1860573);
    EXPECT_EQ(to_q27(slow[1]), 738969);
}

TEST(turbozerb_comb_arena_laws, coefficient_streams_in_q27)
{
    struct row {
        q27 decay;
        q27 character;
        q27 diffusion;
        q27 outer;
        q27 middle;
    };
    for (row const& r : {row{0, 0, 13421772, 16106127, 16106127}, row{q27_one, q27_one, 67108862, 42949672, 29527899},
             // 0.1 (1 - (1/2)^2) + 0.3 / 2 + 0.1 and 0.2 / 2 + 0.12, 0.1 / 2 + 0.12, each product floored.
             row{q27_one / 2, q27_one / 2, 10066329 + 20132659 + 13421772, 13421772 + 16106127, 6710886 + 16106127}}) {
        comb_arena_coefficients_of<q27> const c = comb_arena_coefficients(r.decay, r.character);
        EXPECT_EQ(c.diffusion, r.diffusion) << r.decay;
        EXPECT_EQ(c.outer, r.outer) << r.decay;
        EXPECT_EQ(c.middle, r.middle) << r.decay;
    }
}

TEST(turbozerb_comb_arena_laws, coefficient_streams_in_float)
{
    struct row {
        float character;
        float decay;
        float diffusion;
    };
    for (row const& r : {row{0.0f, 0.0f, 0.1f}, row{1.0f, 0.0f, 0.4f}, row{0.0f, 1.0f, 0.2f}, row{1.0f, 1.0f, 0.5f}}) {
        comb_arena_coefficients_of<float> const c = comb_arena_coefficients(r.decay, r.character);
        EXPECT_NEAR(c.diffusion, r.diffusion, 1e-7f) << r.character << " " << r.decay;
        EXPECT_NEAR(c.outer, 0.12 + 0.2 * r.decay, 1e-7) << r.decay;
        EXPECT_NEAR(c.middle, 0.12 + 0.1 * r.decay, 1e-7) << r.decay;
    }
}

TEST(turbozerb_comb_arena_laws, equaliser_settings)
{
    struct row {
        float tone;
        std::array<float, 5> laws; // low split, low gain, high gain, high splits of chambers 1 and 2
        std::array<q27, 5> words;  // low split, high splits of chambers 1 and 2, low gain, high gain
    };
    for (row const& r : {row{0.0f, {0.9f, 0.85f, 0.5f, 0.72f, 0.75f}, {120795952, 96636768, 100663296, 114085072, 67108864}},
             row{0.8f, {0.932f, 0.966f, 0.8136f, 0.464f, 0.494f}, {125090920, 62277028, 66303556, 129654328, 109199552}},
             row{1.0f, {0.95f, 0.995f, 0.99f, 0.32f, 0.35f}, {127506840, 42949676, 46976204, 133546640, 132875552}}}) {
        comb_arena_equaliser_laws const l = comb_arena_laws(r.tone, r.tone);
        std::array<float, 5> const got{l.low_split, l.low_gain, l.high_gain, l.high_split[0], l.high_split[1]};
        for (std::size_t k = 0; k < 5; ++k)
            EXPECT_NEAR(got[k], r.laws[k], 1e-6f) << r.tone << " value " << k;
        std::array<q27, 5> const words{to_q27(l.low_split), to_q27(l.high_split[0]), to_q27(l.high_split[1]),
            to_q27(l.low_gain), to_q27(l.high_gain)};
        EXPECT_EQ(words, r.words) << r.tone;
    }
    // lf and hf each reach their own values only.
    comb_arena_equaliser_laws const only_lf = comb_arena_laws(1.0f, 0.0f);
    EXPECT_NEAR(only_lf.low_gain, 0.995f, 1e-6f);
    EXPECT_NEAR(only_lf.high_gain, 0.5f, 1e-7f);
    EXPECT_NEAR(only_lf.high_split[0], 0.72f, 1e-7f);
}

// ---- the four tap stages on fresh lines ----

template <class W>
struct stage_rig {
    using S = sample_of<W>;
    std::vector<W> memory;
    multitap_stage_state<W> state;
    mod_multitap_line record;
    bool clears;

    explicit stage_rig(std::size_t chamber)
        : record(comb_arena_description[comb_arena_chamber_records[chamber] + 5].as_mod_multitap_line),
          clears(chamber == 0)
    {
        std::uint32_t const words = block_memory_size(comb_arena_description[comb_arena_chamber_records[chamber] + 5]);
        memory.resize(words);
        state.line.carve(memory.data(), words);
    }

    // One block of `count` frames; `controls` holds the six modulation blocks.
    void run(S const* feed, std::uint32_t count, S* left, S* right, std::array<std::array<S, 32>, 6> const& controls)
    {
        std::array<S const*, 6> streams;
        for (std::size_t k = 0; k < 6; ++k)
            streams[k] = controls[k].data();
        process_stage<W>(state, record, feed, count, left, right, streams, clears);
    }

    // A single value at frame 0 and silence after, all controls 0: the two sums per frame.
    std::pair<std::vector<S>, std::vector<S>> impulse(S v, std::size_t frames)
    {
        std::vector<S> left;
        std::vector<S> right;
        std::array<std::array<S, 32>, 6> const still{};
        for (std::size_t at = 0; at < frames; at += 32) {
            std::array<S, 32> feed{};
            std::array<S, 32> l{};
            std::array<S, 32> r{};
            if (at == 0)
                feed[0] = v;
            run(feed.data(), 32, l.data(), r.data(), still);
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
        }
        return {left, right};
    }
};

template <class S>
std::size_t first_nonzero_of(std::vector<S> const& v)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != S{})
            return i;
    return v.size();
}

// A swept tap with w = 10 and the control 1/64 on its first frame: p = D + depth / 64, read from the
// two slots below w - p + len through y = older + (newer - y)(0.582 - f) / (f + 1.418), from y = 0.
TEST_F(flushed, comb_arena_stage_reads_the_worked_positions)
{
    struct row {
        std::size_t chamber;
        std::size_t control; // the modulation block of the tap
        std::uint32_t older_slot;
        double fraction;
        double eta;
        bool left;
    };
    for (row const& r : {row{0, 1, 789, 0.25, 0.19904079, false}, row{1, 0, 748, 0.796875, -0.09701449, true}}) {
        stage_rig<float> rig(r.chamber);
        rig.state.line.write_index = 10;
        rig.memory[r.older_slot] = 0.5f;
        rig.memory[r.older_slot + 1] = 0.25f;
        std::array<std::array<float, 32>, 6> controls{};
        controls[r.control][0] = 0.015625f;
        std::array<float, 32> feed{};
        std::array<float, 32> left{};
        std::array<float, 32> right{};
        rig.run(feed.data(), 1, left.data(), right.data(), controls);
        // The coefficient in single precision, as the engines form it from their float constants.
        auto const f = static_cast<float>(r.fraction);
        double const eta = (0.582f - f) / (f + 1.418f);
        EXPECT_NEAR(eta, r.eta, 1e-8);
        double const expected = (0.5 + 0.25 * eta) * 0.0625;
        EXPECT_NEAR(r.left ? left[0] : right[0], expected, 2e-8) << "chamber " << r.chamber + 1;
        EXPECT_EQ(r.left ? right[0] : left[0], 0.0f) << "chamber " << r.chamber + 1;
    }
}

// Each stage's fixed taps, with the gains and sides of their table, and no swept tap earlier than the
// shortest swept reach: a 0.5 fed in comes back as 0.5 / 16 with the tap's sign.
template <class W>
class turbozerb_comb_arena_stage : public flushed_typed<W> {};
using float_words = testing::Types<packed_float16, float>;
TYPED_TEST_SUITE(turbozerb_comb_arena_stage, float_words);

TYPED_TEST(turbozerb_comb_arena_stage, fixed_taps_answer_alone)
{
    struct row {
        std::size_t chamber;
        std::size_t left_at;
        float left;
        std::size_t right_at;
        float right;
        std::size_t first_left; // the fixed tap, or a swept tap's newer word at rest (delay - 1)
        std::size_t first_right;
    };
    for (row const& r : {row{0, 114, 0.03125f, 112, -0.03125f, 114, 112}, row{1, 232, -0.03125f, 230, 0.03125f, 232, 230},
             row{2, 192, -0.03125f, 196, 0.03125f, 192, 196}, row{3, 1612, -0.03125f, 1612, 0.03125f, 376, 375}}) {
        stage_rig<TypeParam> rig(r.chamber);
        auto const [left, right] = rig.impulse(0.5f, 1664);
        EXPECT_EQ(first_nonzero_of(left), r.first_left) << "chamber " << r.chamber + 1;
        EXPECT_EQ(first_nonzero_of(right), r.first_right) << "chamber " << r.chamber + 1;
        EXPECT_EQ(left[r.left_at], r.left) << "chamber " << r.chamber + 1;
        EXPECT_EQ(right[r.right_at], r.right) << "chamber " << r.chamber + 1;
    }
}

// "16-bit float" stores a feed at most 0.99951171875; "32-bit float" stores any value.
TEST_F(flushed, comb_arena_stage_limits_only_the_packed_line)
{
    stage_rig<packed_float16> packed(0);
    EXPECT_EQ(packed.impulse(1.5f, 128).first[114], 0.99951171875f * 0.0625f);
    stage_rig<packed_float16> negative(0);
    EXPECT_EQ(negative.impulse(-1.5f, 128).first[114], -0.99951171875f * 0.0625f);
    stage_rig<float> full(0);
    EXPECT_EQ(full.impulse(1.5f, 128).first[114], 1.5f * 0.0625f);
}

// In q27 a tap adds floor(v g / 2^27): v >> 4 for +2^23 and floor(-v / 16) for -2^23.
TEST(turbozerb_comb_arena_stage_q27, tap_products_floor)
{
    struct row {
        q27 tap;
        q27 plus;
        q27 minus;
    };
    for (row const& r : {row{15, 0, -1}, row{-1, -1, 0}, row{17, 1, -2}}) {
        q27 acc = 0;
        multitap_stage_detail::accumulate_tap(&acc, &r.tap, 8388608, 1);
        EXPECT_EQ(acc, r.plus) << r.tap;
        acc = 0;
        multitap_stage_detail::accumulate_tap(&acc, &r.tap, -8388608, 1);
        EXPECT_EQ(acc, r.minus) << r.tap;
    }
}

// A first feed of 0.5 is stored as the word 23170, which reads 67106112: tap 2 adds -4194132 to the
// right 112 frames later and tap 1 +4194132 to the left at 114.
TEST_F(flushed, comb_arena_stage_q27_fixed_taps)
{
    stage_rig<companded16> rig(0);
    auto const [left, right] = rig.impulse(q27_one / 2, 160);
    EXPECT_EQ(rig.memory[0].bits, 23170);
    EXPECT_EQ(companded16::decode(rig.memory[0]), 67106112);
    EXPECT_EQ(first_nonzero_of(right), 112u);
    EXPECT_EQ(right[112], -4194132);
    EXPECT_EQ(first_nonzero_of(left), 114u);
    EXPECT_EQ(left[114], 4194132);
}

// The swept read in q27 at the ends of the control range: -1.0 reads at n = D - K with f = 0, so the
// older word comes through whole and the newer one times eta = 220351814 / 2^29; just under +1.0 reads
// at n = D + K - 1, tap 7 of chamber 1 reaching 1154 frames back. The feedback term takes the previous
// output to 15 fractional bits and eta to Q15.
TEST_F(flushed, comb_arena_stage_q27_swept_ends)
{
    constexpr std::int64_t eta = 220351814;
    struct row {
        q27 control;
        std::uint32_t age;   // frames back of the one stored word
        q27 previous;        // tap 7's state on entry
        bool older;          // the word is the older of the two read
    };
    for (row const& r : {row{-q27_one, 1066 - 89, 0, true}, row{-q27_one, 1066 - 89 - 1, 0, false},
             row{-q27_one, 1066 - 89 - 1, q27_one, false}, row{q27_one - 1, 1066 + 89 - 1, 0, true}}) {
        stage_rig<companded16> rig(0);
        rig.state.line.write_index = 0;
        rig.memory[1156 - r.age] = companded16{23170};
        rig.state.interpolators[6] = r.previous;
        std::array<std::array<q27, 32>, 6> controls{};
        controls[4][0] = r.control;
        std::array<q27, 32> feed{};
        std::array<q27, 32> left{};
        std::array<q27, 32> right{};
        rig.run(feed.data(), 1, left.data(), right.data(), controls);
        q27 const word = 67106112;
        q27 y = 0;
        if (r.older)
            y = word;
        else
            y = static_cast<q27>((word * eta) >> 29) - static_cast<q27>((std::int64_t{r.previous >> 12} * (eta >> 14)) >> 3);
        EXPECT_EQ(rig.state.interpolators[6], y) << r.control << " " << r.age;
        EXPECT_EQ(left[0], q27_mul(y, 8388608)) << r.control << " " << r.age;
    }
}

// ---- the engines ----

using ring_test::first_nonzero;
using ring_test::impulse;
using ring_test::left_of;
using ring_test::right_of;
using ring_test::settings;

template <class M>
struct comb_arena_rig : ring_test::ring_rig<algorithm::comb_arena, M, arena_words> {
    using ring_test::ring_rig<algorithm::comb_arena, M, arena_words>::ring_rig;

    // Word `slot` of a line, as the line's sample type.
    template <class Line>
    static auto sample_at(Line const& line, std::uint32_t slot)
    {
        if constexpr (std::is_same_v<M, float32>)
            return line.memory[slot];
        else
            return std::decay_t<decltype(line.memory[slot])>::decode(line.memory[slot]);
    }

    template <class Line>
    static bool holds_anything(Line const& line)
    {
        for (std::uint32_t i = 0; i < line.length; ++i)
            if (sample_at(line, i) != 0)
                return true;
        return false;
    }
};

using modes = testing::Types<fixed16, float16, float32>;
template <class M>
class turbozerb_comb_arena_engine : public flushed_typed<M> {};
TYPED_TEST_SUITE(turbozerb_comb_arena_engine, modes);

// Into empty lines chamber 1's first feed is its input alone; the output stays exactly 0 for the
// impulse's frame and the 111 after, then tap 2 of chamber 1 brings -1/16 of that feed on the right at
// 112 and tap 1 +1/16 on the left at 114, before any other tap answers.
TYPED_TEST(turbozerb_comb_arena_engine, first_arrivals)
{
    using rig_t = comb_arena_rig<TypeParam>;
    rig_t rig({0.5f, 0.5f, 0.0f, 0.8f, 0.8f});
    auto const out = rig.run(impulse(160, 0.5f, 0.5f));
    EXPECT_EQ(first_nonzero(out, right_of), 112u);
    EXPECT_EQ(first_nonzero(out, left_of), 114u);
    auto const feed = rig_t::sample_at(rig.e->stages[0].line, 0);
    ASSERT_NE(feed, 0);
    if constexpr (rig_t::fixed) {
        EXPECT_EQ(to_q27(out[112].right), q27_mul(feed, -8388608));
        EXPECT_EQ(to_q27(out[114].left), q27_mul(feed, 8388608));
    } else {
        EXPECT_EQ(out[112].right, feed * -0.0625f);
        EXPECT_EQ(out[114].left, feed * 0.0625f);
    }
}

// Chamber 1's first feed in float: each side through the lowpass (0.84 x), the highpass (0.99 of
// that) and the empty diffuser (-g times it, g = 0.1 + 0.3 c - 0.1 (1 - d)^2), then their mean.
TEST_F(flushed, comb_arena_first_feed_follows_the_input_chain)
{
    comb_arena_rig<float32> rig({0.5f, 0.5f, 0.0f, 0.8f, 0.8f});
    rig.run(impulse(1, 0.5f, 0.25f));
    double const g = 0.2 + 0.3 * 0.5 - 0.1 * 0.25;
    double const chain = 0.84 * 0.99 * -g / 64.0;
    EXPECT_NEAR(rig.e->stages[0].line.memory[0], chain * (0.5 + 0.25) / 2.0, 1e-9);
    EXPECT_NEAR(rig.e->stages[2].line.memory[0], chain * 0.5, 1e-9);
    EXPECT_NEAR(rig.e->stages[3].line.memory[0], chain * 0.25, 1e-9);
}

// "16-bit fixed" takes its input a 64th down by an arithmetic shift: a word of -1 becomes -1 and
// reaches chamber 3's comb, while words 1 to 63 become 0 and leave the engine empty.
TEST_F(flushed, comb_arena_fixed_input_shifts_toward_minus_infinity)
{
    for (q27 const word : {-1, -64, 1, 63}) {
        comb_arena_rig<fixed16> rig(settings{});
        rig.run(impulse(32, static_cast<float>(word) * 0x1p-27f, 0.0f));
        EXPECT_EQ(comb_arena_rig<fixed16>::holds_anything(rig.e->chambers[2].comb), word < 0) << word;
    }
}

// Chambers 1 and 2 take the mean of both sides, chamber 3 the left and chamber 4 the right side: a
// left-only input never reaches chamber 4's comb or taps (nor its early read), a right-only input never
// chamber 3's.
TYPED_TEST(turbozerb_comb_arena_engine, where_the_inputs_enter)
{
    struct row {
        float left;
        float right;
        std::size_t silent;
        std::size_t reached;
    };
    for (row const& r : {row{0.5f, 0.0f, 3, 2}, row{0.0f, 0.5f, 2, 3}}) {
        using rig_t = comb_arena_rig<TypeParam>;
        rig_t rig({0.9f, 0.5f, 1.0f, 0.8f, 0.8f});
        rig.run(impulse(2400, r.left, r.right));
        EXPECT_FALSE(rig_t::holds_anything(rig.e->chambers[r.silent].comb)) << r.left;
        EXPECT_FALSE(rig_t::holds_anything(rig.e->stages[r.silent].line)) << r.left;
        EXPECT_TRUE(rig_t::holds_anything(rig.e->chambers[r.reached].comb)) << r.left;
        EXPECT_TRUE(rig_t::holds_anything(rig.e->stages[0].line)) << r.left;
        EXPECT_TRUE(rig_t::holds_anything(rig.e->stages[1].line)) << r.left;
    }
}

// The early reads of the combs of chambers 3 (615 frames back, into the left) and 4 (873, into the
// right). Two runs differ only in the comb word of frame 0, loud in one and empty in the other: the
// outputs agree up to that frame and differ there by the read's product alone. The comb's own loop
// reads 1921 and 1958 frames back, so the word changes nothing else there. The loud word tells the q27
// gains 13421773 and 13421772 apart.
TYPED_TEST(turbozerb_comb_arena_engine, early_reads_of_chambers_3_and_4)
{
    using rig_t = comb_arena_rig<TypeParam>;
    using W = typename TypeParam::word;
    W loud{};
    if constexpr (std::is_same_v<W, companded16>)
        loud = companded16{32766};
    else if constexpr (std::is_same_v<W, packed_float16>)
        loud = packed_float16::encode(0.75f);
    else
        loud = 0.75f;
    struct row {
        std::size_t chamber;
        std::size_t delay;
        q27 gain;
        float tenth;
        bool left;
    };
    for (row const& r : {row{2, 615, -13421773, -0.1f, true}, row{3, 873, 13421772, 0.1f, false}}) {
        auto const x = impulse(r.delay + 8, 0.5f, 0.5f);
        std::size_t const cut = r.delay - r.delay % 32;
        std::vector<float_frame> const head(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(cut));
        std::vector<float_frame> const tail(x.begin() + static_cast<std::ptrdiff_t>(cut), x.end());
        std::array<std::vector<float_frame>, 2> outs;
        for (bool const with_word : {true, false}) {
            rig_t rig({0.3f, 0.5f, 0.5f, 0.8f, 0.8f});
            auto& out = outs[with_word ? 0 : 1];
            out = rig.run(head);
            rig.e->chambers[r.chamber].comb.memory[0] = with_word ? loud : W{};
            auto const rest = rig.run(tail);
            out.insert(out.end(), rest.begin(), rest.end());
        }
        auto const side = [&](float_frame const& f) { return r.left ? f.left : f.right; };
        float const with = side(outs[0][r.delay]);
        float const without = side(outs[1][r.delay]);
        EXPECT_EQ(side(outs[0][r.delay - 1]), side(outs[1][r.delay - 1])) << r.delay;
        if constexpr (rig_t::fixed)
            EXPECT_EQ(to_q27(with) - to_q27(without), q27_mul(companded16::decode(loud), r.gain)) << r.delay;
        else
            EXPECT_NEAR(with - without, 0.75f * r.tenth, 2e-8) << r.delay;
    }
}

// At mod 0 the scaled lanes stand still: taps 5 and 6 of chamber 4 share the delay 992 but not the
// depth (-77, -98), so only while the lanes are held do they read the same words through the same
// interpolator and keep equal states.
TYPED_TEST(turbozerb_comb_arena_engine, mod_zero_holds_the_large_taps)
{
    turbozerb_test::noise source(3);
    std::vector<float_frame> input(1400);
    for (float_frame& f : input)
        f = {source.next(0.5f), source.next(0.5f)};
    for (float const mod : {0.0f, 1.0f}) {
        comb_arena_rig<TypeParam> rig({0.5f, 0.5f, mod, 0.8f, 0.8f});
        rig.run(input);
        auto const& states = rig.e->stages[3].interpolators;
        EXPECT_NE(states[4], 0) << mod;
        EXPECT_EQ(states[4] == states[5], mod == 0.0f) << mod;
    }
}

// Each chamber runs its own group: its comb read times its own gain (from the first decay value of the
// call), its own high split (chambers 1 and 3 share one, 2 and 4 the other), the outer and the middle
// coefficient streams on the outer and the middle allpass, and the inner gain 0.1. The same groups run
// by hand on a copy of the lines leave the same equaliser states and allpass lines as the engine's call.
TYPED_TEST(turbozerb_comb_arena_engine, each_chamber_runs_its_own_group)
{
    using M = TypeParam;
    using W = typename M::word;
    using S = sample_of<W>;
    constexpr bool fixed = std::is_same_v<M, fixed16>;
    turbozerb_test::noise source(5);
    std::vector<float_frame> input(2400);
    for (float_frame& f : input)
        f = {source.next(0.9f), source.next(0.9f)};
    comb_arena_rig<M> rig({0.5f, 0.5f, 0.3f, 0.3f, 0.6f});
    rig.run(input);

    auto const as_sample = [](float v) {
        if constexpr (fixed)
            return to_q27(v);
        else
            return v;
    };
    // Later frames of the call ask for another decay: the gains stay at the first value's, the
    // allpass coefficients follow every frame.
    param_streams streams{};
    std::array<S, 32> outer;
    std::array<S, 32> middle;
    for (std::size_t i = 0; i < 32; ++i) {
        float const decay = i == 0 ? 0.5f : 1.0f;
        if constexpr (fixed) {
            streams.decay.q27s[i] = to_q27(decay);
            streams.character.q27s[i] = to_q27(0.5f);
        } else {
            streams.decay.floats[i] = decay;
            streams.character.floats[i] = 0.5f;
        }
        auto const c = comb_arena_coefficients(as_sample(decay), as_sample(0.5f));
        outer[i] = c.outer;
        middle[i] = c.middle;
    }

    std::vector<std::byte> copy = rig.memory;
    auto const rebase = [&](delay_line<W> line) {
        line.memory = reinterpret_cast<W*>(copy.data() + (reinterpret_cast<std::byte*>(line.memory) - rig.memory.data()));
        return line;
    };
    float const lf = 0.3f;
    float const hf = 0.6f;
    float const h = hf * hf;
    std::array<float, 2> const high_split{0.72f - h * 0.4f, 0.75f - h * 0.4f};
    std::array<float, 4> const gains = comb_arena_gains(0.5f, clock_rate);
    std::array<std::array<std::uint16_t, 4>, 4> const delays{
        {{1821, 912, 736, 515}, {2214, 772, 666, 535}, {1921, 672, 526, 425}, {1958, 572, 426, 325}}};
    std::array<comb_group_state<W>, 4> model;
    for (std::size_t c = 0; c < 4; ++c) {
        auto const& chamber = rig.e->chambers[c];
        model[c] = {rebase(chamber.comb), chamber.equaliser, rebase(chamber.outer), rebase(chamber.middle),
            rebase(chamber.inner)};
        three_band_settings<S> const eq{as_sample((lf * lf) * 0.05f + 0.9f), as_sample(high_split[c % 2]),
            as_sample(lf * 0.145f + 0.85f), as_sample(1.0f), as_sample(h * 0.49f + 0.5f)};
        comb_group_shape<S> const shape{delays[c][0], delays[c][1], delays[c][2], delays[c][3],
            fixed ? S(13421773) : S(0.1f)};
        std::array<S, 32> group{};
        std::array<S, 32> none{}; // the chamber's input reaches only the comb write, not compared
        comb_group(model[c], shape, group.data(), 32, as_sample(gains[c]), eq, outer.data(), middle.data(), none.data());
    }

    std::array<float, 2> const tone{lf, hf};
    std::array<typename comb_arena_rig<M>::E::frame, 32> frames{};
    rig.e->process(frames.data(), 32, streams, tone.data(), clock_rate);
    for (std::size_t c = 0; c < 4; ++c) {
        auto const& chamber = rig.e->chambers[c];
        EXPECT_NE(model[c].equaliser[0], S{}) << "chamber " << c + 1;
        EXPECT_EQ(chamber.equaliser, model[c].equaliser) << "chamber " << c + 1;
        for (auto const* line : {&chamber.outer, &chamber.middle, &chamber.inner})
            EXPECT_EQ(std::memcmp(line->memory, rebase(*line).memory, line->length * sizeof(W)), 0) << "chamber " << c + 1;
    }
}

// The six control streams of each chamber's swept taps, in tap order: LFO lane 0 for chambers 1 and 2,
// lane 2 for 3 and 4, as it is for the small depths and scaled by 1 - (1 - mod)^2 (0 at mod 0, 0.75 at
// mod 0.5) for the large ones. Each stage run alone on its chamber's feed with those streams ends in
// the engine's interpolator states.
TEST_F(flushed, comb_arena_tap_controls)
{
    constexpr std::size_t frames = 1760; // past the farthest reach of every tap (1612 frames)
    struct stream {
        std::size_t lane;
        bool scaled;
    };
    constexpr stream a{0, false};
    constexpr stream as{0, true};
    constexpr stream b{2, false};
    constexpr stream bs{2, true};
    std::array<std::array<stream, 6>, 4> const table{
        {{a, a, as, as, as, as}, {as, as, a, a, as, as}, {bs, bs, bs, bs, b, b}, {b, b, bs, bs, bs, bs}}};
    turbozerb_test::noise source(9);
    std::vector<float_frame> input(frames);
    for (float_frame& f : input)
        f = {source.next(0.5f), source.next(0.5f)};
    for (auto const& [mod, depth] : {std::pair{0.0f, 0.0f}, std::pair{0.5f, 0.75f}}) {
        comb_arena_rig<float32> rig({0.5f, 0.5f, mod, 0.8f, 0.8f});
        // Each call's feeds, taken from the tap lines right after the call.
        std::array<std::vector<float>, 4> feeds;
        for (std::size_t at = 0; at < frames; at += 32) {
            rig.run(std::vector<float_frame>(input.begin() + static_cast<std::ptrdiff_t>(at),
                input.begin() + static_cast<std::ptrdiff_t>(at + 32)));
            for (std::size_t c = 0; c < 4; ++c) {
                auto const& line = rig.e->stages[c].line;
                for (std::uint32_t j = 0; j < 32; ++j)
                    feeds[c].push_back(line.memory[(line.write_index + line.length - 32 + j) % line.length]);
            }
        }
        std::array<std::vector<float>, 3> lanes;
        std::array<std::uint32_t, 4> phases = setup_of(algorithm::comb_arena).initial_phases;
        for (std::size_t n = 0; n < frames; ++n) {
            for (std::size_t k = 0; k < 4; ++k)
                phases[k] += rig.e->lfo.increments[k];
            lanes[0].push_back(parabolic_sine(phases[0]));
            lanes[2].push_back(parabolic_sine(phases[2]));
        }
        for (std::size_t c = 0; c < 4; ++c) {
            stage_rig<float> stage(c);
            for (std::size_t at = 0; at < frames; at += 32) {
                std::array<float, 32> feed;
                std::array<float, 32> left{};
                std::array<float, 32> right{};
                std::array<std::array<float, 32>, 6> controls;
                for (std::size_t j = 0; j < 32; ++j) {
                    feed[j] = feeds[c][at + j];
                    for (std::size_t k = 0; k < 6; ++k) {
                        float const v = lanes[table[c][k].lane][at + j];
                        controls[k][j] = table[c][k].scaled ? v * depth : v;
                    }
                }
                stage.run(feed.data(), 32, left.data(), right.data(), controls);
            }
            EXPECT_EQ(stage.state.interpolators, rig.e->stages[c].interpolators) << "chamber " << c + 1 << " mod " << mod;
        }
    }
}

TYPED_TEST(turbozerb_comb_arena_engine, block_size_does_not_matter)
{
    ring_test::expect_block_size_does_not_matter<comb_arena_rig<TypeParam>>(11, 2600, 2500);
}

TYPED_TEST(turbozerb_comb_arena_engine, silence_stays_exactly_silent)
{
    ring_test::expect_silence_stays_exactly_silent<comb_arena_rig<TypeParam>>({1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, 3000);
}

// "16-bit fixed" is integer arithmetic throughout, so it matches the frame model written from its laws
// word for word: the input shift and the mono floor, the comb reads at their lengths and the early reads,
// every allpass and equaliser product, the tap reads through the interpolator with its shortened
// feedback product, and the comb gains from each call's first decay at the clock it is handed. Decay,
// character and mod move from frame to frame, the tone from call to call, the calls take every size.
TEST(turbozerb_comb_arena_fixed, matches_the_frame_model_word_for_word)
{
    for (std::uint32_t const rate : {clock_rate, 8400u}) {
        SCOPED_TRACE(rate);
        comb_arena_rig<fixed16> rig({0.5f, 0.5f, 0.7f, 0.8f, 0.8f}, rate);
        struct at_the_clock {
            comb_arena_engine<companded16>& e;
            std::uint32_t rate;
            void process(q27_frame* frames, std::size_t n, param_streams const& streams, float const* tone)
            {
                e.process(frames, n, streams, tone, rate);
            }
        } engine{*rig.e, rate};
        comb_arena_model::fixed_engine model(rate, 0.7f);
        param_streams streams{};
        loop_model::expect_word_for_word<settings>(engine, streams, model, {{0.8f, 0.3f}, {0.0f, 1.0f}, {1.0f, 0.0f}},
            3000, 9000, 17);
    }
}

// ---- the modes against each other ----

class turbozerb_comb_arena_differential : public flushed {
protected:
    template <class M>
    static std::vector<float_frame> render(settings s = {0.5f, 0.5f, 0.0f, 0.8f, 0.8f})
    {
        comb_arena_rig<M> rig(s);
        return rig.run(impulse(2048, 0.5f, 0.5f));
    }
};

TEST_F(turbozerb_comb_arena_differential, modes_follow_the_float_engine)
{
    struct row {
        std::vector<float_frame> got;
        char const* mode;
        double bound;
    };
    auto const full = render<float32>();
    for (row const& r : {row{render<float16>(), "16-bit float", -40.0}, row{render<fixed16>(), "16-bit fixed", -25.0}}) {
        double const db = ring_test::relative_db(r.got, full);
        RecordProperty(r.mode, std::to_string(db));
        std::printf("relative error, %s against 32-bit float: %.1f dB\n", r.mode, db);
        EXPECT_LT(db, r.bound) << r.mode;
        EXPECT_EQ(first_nonzero(r.got, left_of), first_nonzero(full, left_of)) << r.mode;
        EXPECT_EQ(first_nonzero(r.got, right_of), first_nonzero(full, right_of)) << r.mode;
    }
}

// With both lanes sweeping at full modulation, a long decay and other tones the q27 and the float
// control loops and laws stay together.
TEST_F(turbozerb_comb_arena_differential, with_modulation_and_other_settings)
{
    for (settings const s : {settings{0.9f, 0.25f, 1.0f, 0.2f, 0.9f}, settings{0.1f, 0.875f, 0.6f, 1.0f, 0.0f}}) {
        double const db = ring_test::relative_db(render<fixed16>(s), render<float32>(s));
        std::printf("relative error, 16-bit fixed, decay %.1f mod %.1f: %.1f dB\n", s.decay, s.mod, db);
        EXPECT_LT(db, -25.0) << s.decay;
    }
}

// Through the shell: choosing "Comb Arena" sets each mode's engine up with its lines from the arena;
// an impulse leaves a finite tail, and choosing the mode again starts from silence.
TEST_F(flushed, comb_arena_through_the_shell)
{
    ring_test::check_the_shell_carves_the_lines(4, 12, 0.5f, 0.5f);
}

} // namespace
