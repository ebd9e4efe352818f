// "Comb Hall" in "16-bit fixed" and "16-bit float": the description table, the per-call laws (comb
// gains, coefficient streams, equaliser settings), one comb group, one multitap stage and one output
// chain on fresh lines, and the engines run directly on their own frames: first arrivals, the sign of
// each group's feedback, block-size independence, silence, and the two modes against each other.

#include "turbozerb/algorithms/fast_exp2.h"
#include "turbozerb/algorithms/comb_group.h"
#include "turbozerb/algorithms/comb_hall.h"
#include "turbozerb/algorithms/multitap_stage.h"
#include "turbozerb/algorithms/output_chain.h"
#include "turbozerb/effect.h"
#include "turbozerb/lfo_bank.h"
#include "turbozerb/memory_sizing.h"

#include "support/dynamics_test_kit.h"
#include "ring_test_kit.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using turbozerb_test::flushed;
using turbozerb_test::flushed_typed;

constexpr std::uint32_t clock_rate = 23400;

// ---- the table ----

TEST(turbozerb_comb_hall_table, kinds_and_line_lengths)
{
    std::array<int, 12> kinds{};
    std::vector<std::uint32_t> lines;
    for (std::uint32_t r = 0; r < comb_hall_description.size(); ++r) {
        ++kinds[static_cast<std::size_t>(comb_hall_description[r].kind)];
        std::uint32_t const words = comb_hall_engine<companded16>::block_memory_size(r);
        if (words != 0)
            lines.push_back(words);
    }
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::allpass)], 18);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::comb)], 4);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::mod_multitap_line)], 4);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::onepole)], 4);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::three_band_eq)], 4);

    std::vector<std::uint32_t> const expected{925, 707, 395, 282, 569, 954, 731, 403, 286, 584, 865, 665, 380, 255,
        948, 1298, 1006, 575, 392, 1230, 472, 730, 1120, 502, 763, 1150};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(std::accumulate(lines.begin(), lines.end(), 0u), 18187u);
    EXPECT_EQ(engine_words(description_tables[static_cast<std::size_t>(algorithm::comb_hall)]), 18187u);
}

// The engine takes its lines back to back in table order and nothing beyond them.
TEST(turbozerb_comb_hall_table, carving_takes_every_line_in_order)
{
    std::vector<std::byte> memory(18187 * 2 + 64, std::byte{0x5A});
    auto e = std::make_unique<comb_hall_engine<companded16>>();
    e->carve(memory.data());
    auto const* base = reinterpret_cast<companded16 const*>(memory.data());
    EXPECT_EQ(e->groups[0].comb.memory, base);
    EXPECT_EQ(e->groups[0].outer.memory, base + 925);
    EXPECT_EQ(e->stages[0].line.memory, base + 925 + 707 + 395 + 282);
    EXPECT_EQ(e->groups[1].comb.memory, base + 925 + 707 + 395 + 282 + 569);
    EXPECT_EQ(e->chains[1][2].memory + e->chains[1][2].length, base + 18187);
    EXPECT_EQ(memory[18187 * 2], std::byte{0x5A});
}

// ---- the laws ----

TEST(turbozerb_comb_hall_laws, comb_gains)
{
    struct row {
        float decay;
        std::uint32_t rate;
        std::array<q27, 4> fixed;
        std::array<float, 4> approx;
    };
    for (row const& r : {
             row{0.0f, 23400, {54014548, 52494956, 57299628, 37420456}, {0.40244f, 0.39112f, 0.42692f, 0.27880f}},
             row{0.5f, 23400, {111708360, 111067304, 113046464, 103737896}, {0.83229f, 0.82752f, 0.84226f, 0.77291f}},
             row{1.0f, 23400, {127153064, 126937688, 127599816, 124410600}, {0.94736f, 0.94576f, 0.95069f, 0.92693f}},
         }) {
        std::array<float, 4> const g = comb_hall_gains(r.decay, r.rate);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(to_q27(g[k]), r.fixed[k]) << r.decay << " group " << k + 1;
            EXPECT_NEAR(g[k], r.approx[k], 1e-5f) << r.decay << " group " << k + 1;
            // The law itself: 10^(-3 L / (rate T60)).
            double const t60 = 4.75 * r.decay * r.decay + 0.3;
            double const delay = comb_hall_description[comb_hall_group_records[k]].as_comb.delay;
            EXPECT_NEAR(g[k], std::pow(10.0, -3.0 * delay / (r.rate * t60)), 2e-6) << r.decay;
        }
    }
    EXPECT_EQ(to_q27(comb_hall_gains(0.0f, 8400)[3]), 3824476);
}

// The polynomial holds 2^x to a few units in the last place over the whole exponent range a comb
// gain takes (about -5.2 to 0) and beyond it, through fraction signs and ties.
TEST(turbozerb_comb_hall_laws, exp2_tracks_the_power_of_two)
{
    for (float const x : {-2.5f, -3.5f, -0.5f, 0.0f, -0.49f, -5.13f, -17.25f, -100.0f})
        EXPECT_NEAR(fast_exp2(x) / std::exp2(x), 1.0, 3e-7) << x;
}

TEST(turbozerb_comb_hall_laws, coefficient_streams)
{
    struct row {
        q27 decay;
        q27 character;
        q27 outer;
        q27 middle;
        q27 output;
    };
    for (row const& r : {row{0, 0, 10737418, 10737418, 46976204}, row{q27_one, 0, 24159190, 21474836, 67108863},
             row{67108864, 0, 13421772 / 2 + 10737418, 10737418 / 2 + 10737418, 62075698}, row{0, q27_one, 10737418, 10737418, 20132659}}) {
        comb_hall_coefficients_q27 const c = comb_hall_coefficients(r.decay, r.character);
        EXPECT_EQ(c.outer, r.outer) << r.decay;
        EXPECT_EQ(c.middle, r.middle) << r.decay;
        EXPECT_EQ(c.output, r.output) << r.decay << " " << r.character;
        EXPECT_EQ(c.spread, q27_one - r.character);
    }
}

// The same laws in single precision: 0.08 + 0.1 d, 0.08 + 0.08 d and
// 0.15 (1 - (1 - d)^2) + 0.2 (1 - c) + 0.15.
TEST(turbozerb_comb_hall_laws, coefficient_streams_in_float)
{
    struct row {
        float decay;
        float character;
    };
    for (row const& r : {row{0.0f, 0.0f}, row{1.0f, 0.0f}, row{0.5f, 0.0f}, row{0.0f, 1.0f}, row{0.7f, 0.3f}}) {
        comb_hall_coefficients_of<float> const c = comb_hall_coefficients(r.decay, r.character);
        double const d = r.decay;
        double const rise = 1.0 - (1.0 - d) * (1.0 - d);
        EXPECT_NEAR(c.outer, 0.08 + 0.1 * d, 1e-7) << r.decay;
        EXPECT_NEAR(c.middle, 0.08 + 0.08 * d, 1e-7) << r.decay;
        EXPECT_NEAR(c.output, 0.15 * rise + 0.2 * (1.0 - r.character) + 0.15, 1e-7) << r.decay << " " << r.character;
        EXPECT_EQ(c.spread, 1.0f - r.character);
    }
}

TEST(turbozerb_comb_hall_laws, equaliser_words)
{
    struct row {
        float tone;
        std::array<q27, 5> words; // low gain, high splits of groups 1 and 2, high gain, low split
    };
    for (row const& r : {row{0.0f, {114085072, 96636768, 88583704, 53687092, 120795952}},
             row{1.0f, {133546640, 49660564, 34896612, 127506848, 127506840}},
             row{0.8f, {129654328, 66571996, 54223964, 100931736, 125090920}}}) {
        comb_hall_equaliser_laws const l = comb_hall_laws(r.tone, r.tone);
        std::array<q27, 5> const got{to_q27(l.low_gain), to_q27(l.high_split[0]), to_q27(l.high_split[1]),
            to_q27(l.high_gain), to_q27(l.low_split)};
        EXPECT_EQ(got, r.words) << r.tone;
    }
    // lf and hf each reach their own words only.
    comb_hall_equaliser_laws const only_lf = comb_hall_laws(1.0f, 0.0f);
    EXPECT_EQ(to_q27(only_lf.low_gain), 133546640);
    EXPECT_EQ(to_q27(only_lf.high_gain), 53687092);
}

// ---- one group, one stage, one chain on fresh lines ----

q27 stored(q27 v)
{
    std::uint16_t residue = 0;
    return companded16::decode(companded16::encode(v, residue));
}

template <class W>
struct group_rig {
    using S = sample_of<W>;
    std::vector<W> memory = std::vector<W>(925 + 707 + 395 + 282);
    comb_group_state<W> state;
    comb_group_shape<S> shape;

    group_rig()
    {
        q27 const inner = comb_hall_description[8].as_allpass.gain;
        if constexpr (std::is_same_v<S, q27>)
            shape = {925, 707, 395, 282, inner};
        else
            shape = {925, 707, 395, 282, to_float(inner)};
        W* at = memory.data();
        at = state.comb.carve(at, 925);
        at = state.outer.carve(at, 707);
        at = state.middle.carve(at, 395);
        state.inner.carve(at, 282);
    }

    static S value(float v)
    {
        if constexpr (std::is_same_v<S, q27>)
            return to_q27(v);
        else
            return v;
    }

    // The group's signal for `frames` frames of an impulse of 0.25 at frame 0.
    std::vector<S> run(std::size_t frames, float gain)
    {
        std::vector<S> out;
        three_band_settings<S> const eq{value(0.94f), value(0.5f), value(0.95f), value(1.0f), value(0.75f)};
        std::array<S, 32> outer;
        outer.fill(value(0.12f));
        std::array<S, 32> middle;
        middle.fill(value(0.09f));
        for (std::size_t at = 0; at < frames; at += 32) {
            std::array<S, 32> input{};
            std::array<S, 32> group{};
            if (at == 0)
                input[0] = value(0.25f);
            comb_group(state, shape, group.data(), 32, value(gain), eq, outer.data(), middle.data(), input.data());
            out.insert(out.end(), group.begin(), group.end());
        }
        return out;
    }
};

using line_words = testing::Types<companded16, packed_float16>;
template <class W>
class turbozerb_comb_hall_group : public flushed_typed<W> {};
TYPED_TEST_SUITE(turbozerb_comb_hall_group, line_words);

// The input enters the comb in its own frame and leaves the comb read exactly one comb delay later,
// then passes the outer allpass on an empty line: -g1 x EQ(gain x v'). The comb gain's sign decides the
// echo's sign.
TYPED_TEST(turbozerb_comb_hall_group, an_impulse_returns_one_comb_delay_later)
{
    using S = typename group_rig<TypeParam>::S;
    for (float const gain : {0.8f, -0.8f}) {
        group_rig<TypeParam> rig;
        auto const out = rig.run(960, gain);
        EXPECT_EQ(out[0], rig.value(0.25f));
        for (std::size_t i = 1; i < 925; ++i)
            ASSERT_EQ(out[i], S{}) << i;
        ASSERT_NE(out[925], S{});
        EXPECT_EQ(out[925] < S{}, gain > 0.0f) << gain;
    }
}

// The allpasses nest: when the echo reaches them on empty lines, u1 = e runs through all three, the
// outer line stores the middle allpass's output -g2 u1, the middle line the inner's -g3 u1 and the
// inner line the node u1 itself.
TYPED_TEST(turbozerb_comb_hall_group, the_allpasses_nest)
{
    using W = TypeParam;
    using S = typename group_rig<W>::S;
    group_rig<W> rig;
    rig.run(928, 0.8f);
    auto const store = [](S v) {
        if constexpr (std::is_same_v<W, companded16>)
            return stored(v);
        else
            return packed_float16::decode(packed_float16::encode(v));
    };
    auto const times = [](S a, S b) {
        if constexpr (std::is_same_v<W, companded16>)
            return q27_mul(a, b);
        else
            return a * b;
    };
    auto const word = [](delay_line<W> const& line, std::uint32_t frame) {
        return W::decode(line.memory[frame % line.length]);
    };
    three_band_settings<S> const eq{rig.value(0.94f), rig.value(0.5f), rig.value(0.95f), rig.value(1.0f),
        rig.value(0.75f)};
    std::array<S, 2> state{};
    S const read = times(store(rig.value(0.25f)), rig.value(0.8f));
    S e;
    if constexpr (std::is_same_v<W, companded16>)
        three_band_eq_q27(&e, &read, 1, eq, state);
    else
        three_band_eq_float(&e, &read, 1, eq, state);
    ASSERT_NE(e, S{});
    S const middle = rig.value(0.09f);
    EXPECT_EQ(word(rig.state.outer, 925), store(S{} - times(e, middle)));
    EXPECT_EQ(word(rig.state.middle, 925), store(S{} - times(e, rig.shape.inner_gain)));
    EXPECT_EQ(word(rig.state.inner, 925), store(e));
}

// A comb value of +1 times the negated gain gives -1 (floored), where the plain gain gives 0.
TEST(turbozerb_comb_hall_group_q27, group_two_negates_before_the_product)
{
    q27 const g2 = 52494956;
    EXPECT_EQ(comb_group_detail::scale(1, -g2), -1);
    EXPECT_EQ(comb_group_detail::scale(1, g2), 0);
    EXPECT_EQ(comb_group_detail::scale(q27_one, -g2), -g2);
}

template <class W>
struct stage_rig {
    using S = sample_of<W>;
    std::vector<W> memory;
    multitap_stage_state<W> state;
    mod_multitap_line record;
    bool clears;

    explicit stage_rig(std::size_t group)
        : record(comb_hall_description[comb_hall_group_records[group] + 5].as_mod_multitap_line), clears(group == 0)
    {
        std::uint32_t const words = block_memory_size(comb_hall_description[comb_hall_group_records[group] + 5]);
        memory.resize(words);
        state.line.carve(memory.data(), words);
    }

    // Writes `v` at frame 0 and silence after, all six controls at `control`; the two sums per frame.
    std::pair<std::vector<S>, std::vector<S>> run(S v, S control, std::size_t frames, std::uint32_t block = 32)
    {
        std::vector<S> left;
        std::vector<S> right;
        std::array<S, 32> controls;
        controls.fill(control);
        std::array<S const*, 6> streams;
        streams.fill(controls.data());
        for (std::size_t at = 0; at < frames; at += block) {
            std::array<S, 32> group{};
            std::array<S, 32> l{};
            std::array<S, 32> r{};
            if (at == 0)
                group[0] = v;
            process_stage<W>(state, record, group.data(), block, l.data(), r.data(), streams, clears);
            left.insert(left.end(), l.begin(), l.begin() + block);
            right.insert(right.end(), r.begin(), r.begin() + block);
        }
        return {left, right};
    }
};

TEST_F(flushed, comb_hall_stage_fixed_taps_and_interpolation)
{
    q27 const v = 3000000;
    q27 const v1 = stored(v);
    stage_rig<companded16> rig(0);
    auto const [left, right] = rig.run(v, 0, 400, 1);
    for (std::size_t i = 0; i < 341; ++i) {
        EXPECT_EQ(left[i], i == 97 ? q27_mul(v1, 25165824) : 0) << i;
        EXPECT_EQ(right[i], i == 112 ? v1 >> 4 : 0) << i;
    }
    // Tap 3 (342, gain -0.1875) at control 0: fraction 0, coefficient 220351814 in Q29; the word
    // arrives one frame early as the newer neighbour, then as the older one.
    constexpr std::int64_t eta = 220351814;
    auto const first = static_cast<q27>((std::int64_t{v1} * eta) >> 29);
    EXPECT_EQ(left[341], q27_mul(first, -25165824));
    q27 const second = v1 - static_cast<q27>((std::int64_t{first >> 12} * (eta >> 14)) >> 3);
    EXPECT_EQ(left[342], q27_mul(second, -25165824));
}

// At control -1.0 group 2's tap 7 (494, depth -89) reaches delay 583, the oldest word of its 584: the
// line must still hold it when the block that overwrites it reads it.
TEST_F(flushed, comb_hall_stage_reads_the_oldest_word_before_the_write)
{
    q27 const v = 3000000;
    q27 const v1 = stored(v);
    for (std::uint32_t block : {1u, 32u}) {
        stage_rig<companded16> rig(1);
        auto const [left, right] = rig.run(v, -q27_one, 640, block);
        constexpr std::int64_t eta = 220351814;
        auto const first = static_cast<q27>((std::int64_t{v1} * eta) >> 29);
        q27 const second = v1 - static_cast<q27>((std::int64_t{first >> 12} * (eta >> 14)) >> 3);
        EXPECT_EQ(left[582], q27_mul(first, 4194304)) << block;
        EXPECT_EQ(left[583], q27_mul(second, 4194304)) << block;
    }
}

// The float stage: stage 1 tap 5 (428, depth 89, gain 0.03125) reads at 517 and 339 for controls 1
// and -1, through eta = 0.582 / 1.418 at fraction 0.
TEST_F(flushed, comb_hall_stage_float_sweeps_by_the_full_depth)
{
    float const v = 0.25f;
    float const v1 = packed_float16::decode(packed_float16::encode(v));
    float const eta = 0.582f / 1.418f;
    for (auto [control, at] : {std::pair{1.0f, 517}, std::pair{-1.0f, 339}}) {
        stage_rig<packed_float16> rig(0);
        auto const left = rig.run(v, control, 640).first;
        EXPECT_FLOAT_EQ(left[at - 1], (v1 * eta) * 0.03125f) << control;
        EXPECT_FLOAT_EQ(left[at], (v1 - eta * (v1 * eta)) * 0.03125f) << control;
        EXPECT_NEAR(left[at - 2], 0.0f, 1e-12f) << control;
    }
}

// With the modulation amount at 0 only the taps fed by an unscaled lane keep moving: group 1's taps 3
// and 4, group 2's taps 5 and 6, group 3's taps 5 and 6, group 4's taps 1 and 2; groups 1 and 2
// follow lane 0, groups 3 and 4 lane 2.
TEST(turbozerb_comb_hall_table, which_taps_keep_moving_without_modulation)
{
    std::array<std::vector<std::uint32_t>, 4> const moving{{{3, 4}, {5, 6}, {5, 6}, {1, 2}}};
    for (std::size_t g = 0; g < 4; ++g) {
        mod_multitap_line const& r = comb_hall_description[comb_hall_group_records[g] + 5].as_mod_multitap_line;
        std::vector<std::uint32_t> unscaled;
        std::size_t control = 0;
        for (std::uint32_t k = 0; k < 8; ++k) {
            if (r.mods[k] == 0)
                continue;
            comb_hall_control const c = comb_hall_tap_controls[g][control++];
            bool const lane2 = c == comb_hall_control::lane2 || c == comb_hall_control::lane2_mod;
            EXPECT_EQ(lane2, g >= 2) << "group " << g + 1 << " tap " << k + 1;
            if (c == comb_hall_control::lane0 || c == comb_hall_control::lane2)
                unscaled.push_back(k + 1);
        }
        EXPECT_EQ(control, 6u);
        EXPECT_EQ(unscaled, moving[g]) << "group " << g + 1;
    }
}

// One chain on empty lines: the node is the input, the output -k x; the first allpass runs with -g.
TEST(turbozerb_comb_hall_chain, first_allpass_is_negated)
{
    q27 const g = 46976204;
    struct row {
        std::size_t allpass;
        q27 x;
        q27 y;
    };
    for (row const& r : {row{0, 1000, 350}, row{0, 1, 1}, row{0, -1, 0}, row{1, 1000, -349}, row{1, 1, 0},
             row{1, -1, 1}, row{2, 1000, -349}, row{2, -1, 1}}) {
        std::vector<companded16> memory(1200);
        std::array<delay_line<companded16>, 1> line;
        line[0].carve(memory.data(), 1200);
        std::array<allpass, 1> const record{comb_hall_description[28 + r.allpass].as_allpass};
        std::array<bool, 1> const negated{comb_hall_chain_negated[r.allpass]};
        std::array<q27, 32> coefficient;
        coefficient.fill(g);
        std::array<q27, 32> spread{};
        std::array<q27, 32> block{};
        block[0] = r.x;
        output_chain(line, record, negated, block.data(), 1, coefficient.data(), spread.data());
        EXPECT_EQ(block[0], r.y) << r.allpass << " " << r.x;
        EXPECT_EQ(companded16::decode(memory[0]), stored(r.x));
    }
}

// Each output allpass reads 32 + floor(depth x spread) back, spread = 1 - character.
TEST(turbozerb_comb_hall_chain, read_delays_follow_the_spread)
{
    struct row {
        q27 spread;
        std::array<std::uint32_t, 6> delays;
    };
    for (row const& r : {row{0, {32, 32, 32, 32, 32, 32}}, row{q27_one, {471, 729, 1119, 501, 762, 1149}},
             row{67108864, {251, 380, 575, 266, 397, 590}}}) {
        for (std::size_t k = 0; k < 6; ++k) {
            std::uint32_t const words = block_memory_size(comb_hall_description[28 + k]);
            std::vector<companded16> memory(words);
            std::array<delay_line<companded16>, 1> line;
            line[0].carve(memory.data(), words);
            std::array<allpass, 1> const record{comb_hall_description[28 + k].as_allpass};
            std::array<q27, 32> coefficient;
            coefficient.fill(46976204);
            std::array<q27, 32> spread;
            spread.fill(r.spread);
            std::size_t echo = 0;
            for (std::uint32_t frame = 0; frame < 1200 && echo == 0; ++frame) {
                std::array<q27, 32> block{};
                block[0] = frame == 0 ? q27_one / 4 : 0;
                output_chain(line, record, std::array<bool, 1>{false}, block.data(), 1, coefficient.data(),
                    spread.data());
                if (frame > 0 && block[0] != 0)
                    echo = frame;
            }
            EXPECT_EQ(echo, r.delays[k]) << "allpass " << k + 1 << " spread " << r.spread;
        }
    }
}

// ---- the engines ----

using ring_test::first_nonzero;
using ring_test::impulse;
using ring_test::left_of;
using ring_test::right_of;
using ring_test::settings;

template <class M>
struct comb_hall_rig : ring_test::ring_rig<algorithm::comb_hall, M, 18187> {
    explicit comb_hall_rig(settings s) : ring_test::ring_rig<algorithm::comb_hall, M, 18187>(s, clock_rate) {}
};

using modes = testing::Types<fixed16, float16, float32>;
template <class M>
class turbozerb_comb_hall_engine : public flushed_typed<M> {};
TYPED_TEST_SUITE(turbozerb_comb_hall_engine, modes);

// Group 1's first tap (97) is the earliest on the left, its second (112) on the right, whatever the
// output chains' lengths.
TYPED_TEST(turbozerb_comb_hall_engine, first_arrivals)
{
    for (float const character : {0.0f, 0.5f, 1.0f}) {
        comb_hall_rig<TypeParam> rig({0.5f, character, 0.0f, 0.8f, 0.8f});
        auto const out = rig.run(impulse(200, 0.5f, 0.5f));
        EXPECT_EQ(first_nonzero(out, left_of), 97u) << character;
        EXPECT_EQ(first_nonzero(out, right_of), 112u) << character;
    }
}

// At character 1 the output allpasses are 32 frames long, so the first arrival's step repeats 32
// frames later on each side; at character 0 they are hundreds of frames long and nothing steps there.
TYPED_TEST(turbozerb_comb_hall_engine, character_sets_the_output_lengths)
{
    auto const step = [](std::vector<float_frame> const& v, std::size_t i, auto channel) {
        return std::fabs(channel(v[i]) - channel(v[i - 1]));
    };
    for (float const character : {1.0f, 0.0f}) {
        comb_hall_rig<TypeParam> rig({0.5f, character, 0.0f, 0.8f, 0.8f});
        auto const out = rig.run(impulse(160, 0.5f, 0.5f));
        float const arrival_left = step(out, 97, left_of);
        float const arrival_right = step(out, 112, right_of);
        EXPECT_EQ(step(out, 129, left_of) > 0.2f * arrival_left, character == 1.0f) << character;
        EXPECT_EQ(step(out, 144, right_of) > 0.2f * arrival_right, character == 1.0f) << character;
    }
}

// Each group's first echo leaves its comb one comb delay after the input and passes the outer
// allpass (-g1): opposite to the input in groups 1, 3 and 4, with it in group 2, whose gain is negated.
// The step at the echo shows in the group's multitap line, which holds the group's signal.
TYPED_TEST(turbozerb_comb_hall_engine, the_sign_of_each_groups_feedback)
{
    struct row {
        std::size_t group;
        std::uint32_t delay;
        bool follows_input;
    };
    comb_hall_rig<TypeParam> rig({0.5f, 0.5f, 0.0f, 0.8f, 0.8f});
    rig.run(impulse(1312, 0.5f, 0.5f));
    for (row const& r : {row{0, 925, false}, row{1, 954, true}, row{2, 865, false}, row{3, 1298, false}}) {
        auto const& line = rig.e->stages[r.group].line;
        auto const at = [&](std::uint32_t frame) {
            if constexpr (std::is_same_v<TypeParam, fixed16>)
                return to_float(companded16::decode(line.memory[frame % line.length]));
            else if constexpr (std::is_same_v<TypeParam, float16>)
                return packed_float16::decode(line.memory[frame % line.length]);
            else
                return line.memory[frame % line.length];
        };
        float const jump = at(r.delay) - at(r.delay - 1);
        EXPECT_GT(std::fabs(jump), 1e-4f) << r.group;
        EXPECT_EQ(jump > 0.0f, r.follows_input) << "group " << r.group + 1;
    }
}

TYPED_TEST(turbozerb_comb_hall_engine, block_size_does_not_matter)
{
    ring_test::expect_block_size_does_not_matter<comb_hall_rig<TypeParam>>(11, 2600, 2500);
}

TYPED_TEST(turbozerb_comb_hall_engine, silence_stays_exactly_silent)
{
    ring_test::expect_silence_stays_exactly_silent<comb_hall_rig<TypeParam>>({1.0f, 0.5f, 1.0f, 1.0f, 1.0f}, 3000);
}

// Each group's equaliser sees its comb read times its own signed gain (the first decay value of the
// call, group 2 negated) and runs with its own high split (groups 1 and 3 share one, 2 and 4 the
// other): its state after a call follows from the lines and states before it.
TYPED_TEST(turbozerb_comb_hall_engine, each_group_equalises_its_own_comb_read)
{
    using M = TypeParam;
    using S = sample_of<typename M::word>;
    constexpr bool fixed = std::is_same_v<M, fixed16>;
    turbozerb_test::noise source(5);
    std::vector<float_frame> input(1000);
    for (float_frame& f : input)
        f = {source.next(0.9f), source.next(0.9f)};
    comb_hall_rig<M> rig({0.5f, 0.5f, 0.3f, 0.3f, 0.6f});
    rig.run(input);

    float const lf = 0.3f;
    float const hf = 0.6f;
    float const h = hf * hf;
    std::array<float, 2> const high_split{0.72f - h * 0.35f, 0.66f - h * 0.4f};
    std::array<float, 4> const gains = comb_hall_gains(0.5f, clock_rate);
    auto const as_sample = [](float v) {
        if constexpr (fixed)
            return to_q27(v);
        else
            return v;
    };
    std::array<std::array<S, 2>, 4> expected;
    for (std::size_t g = 0; g < 4; ++g) {
        std::array<S, 32> read{};
        auto const& comb = rig.e->groups[g].comb;
        comb.read(read.data(), 32, comb.length);
        S const gain = as_sample(g == 1 ? -gains[g] : gains[g]);
        for (S& v : read) {
            if constexpr (fixed)
                v = q27_mul(v, gain);
            else
                v = v * gain;
        }
        three_band_settings<S> const eq{as_sample((lf * lf) * 0.05f + 0.9f), as_sample(high_split[g % 2]),
            as_sample(0.85f + lf * 0.145f), as_sample(1.0f), as_sample(0.4f + h * 0.55f)};
        expected[g] = rig.e->groups[g].equaliser;
        std::array<S, 32> out;
        if constexpr (fixed)
            three_band_eq_q27(out.data(), read.data(), 32, eq, expected[g]);
        else
            three_band_eq_float(out.data(), read.data(), 32, eq, expected[g]);
    }

    // Later frames of the call ask for another decay; the gains stay at the first value's.
    param_streams streams{};
    for (std::size_t i = 0; i < 32; ++i) {
        float const decay = i == 0 ? 0.5f : 1.0f;
        if constexpr (fixed) {
            streams.decay.q27s[i] = to_q27(decay);
            streams.character.q27s[i] = to_q27(0.5f);
        } else {
            streams.decay.floats[i] = decay;
            streams.character.floats[i] = 0.5f;
        }
    }
    std::array<float, 2> const tone{lf, hf};
    std::array<typename comb_hall_rig<M>::E::frame, 32> frames{};
    rig.e->process(frames.data(), 32, streams, tone.data(), clock_rate);
    for (std::size_t g = 0; g < 4; ++g)
        EXPECT_EQ(rig.e->groups[g].equaliser, expected[g]) << "group " << g + 1;
}

// Groups 1 and 2 take the mean of the inputs, group 3 the left and group 4 the right one: within the
// first block only the groups an input enters have written anything into their multitap lines.
TYPED_TEST(turbozerb_comb_hall_engine, where_the_inputs_enter)
{
    struct row {
        float left;
        float right;
        std::array<bool, 4> reached;
    };
    for (row const& r : {row{0.5f, 0.0f, {true, true, true, false}}, row{0.0f, 0.5f, {true, true, false, true}}}) {
        comb_hall_rig<TypeParam> rig({0.5f, 0.5f, 0.0f, 0.8f, 0.8f});
        rig.run(impulse(32, r.left, r.right));
        for (std::size_t g = 0; g < 4; ++g) {
            EXPECT_EQ(ring_test::holds_anything(rig.e->stages[g].line), r.reached[g])
                << "group " << g + 1 << ", input " << r.left << " " << r.right;
        }
    }
}

// ---- the two modes against each other ----

class turbozerb_comb_hall_differential : public flushed {
protected:
    template <class M>
    static std::vector<float_frame> render(settings s = {0.5f, 0.5f, 0.0f, 0.8f, 0.8f})
    {
        comb_hall_rig<M> rig(s);
        return rig.run(impulse(2048, 0.5f, 0.5f));
    }
};

TEST_F(turbozerb_comb_hall_differential, fixed_follows_the_packed_float_engine)
{
    auto const packed = render<float16>();
    auto const fixed = render<fixed16>();
    double const db = ring_test::relative_db(fixed, packed);
    RecordProperty("fixed_db", std::to_string(db));
    std::printf("relative error, 16-bit fixed against 16-bit float: %.1f dB\n", db);
    EXPECT_LT(db, -25.0);
}

// "16-bit float" and "32-bit float" run one template and differ only in the line word and the tap
// read's order of operations.
TEST_F(turbozerb_comb_hall_differential, packed_float_follows_the_float_engine)
{
    auto const full = render<float32>();
    auto const packed = render<float16>();
    double const db = ring_test::relative_db(packed, full);
    std::printf("relative error, 16-bit float against 32-bit float: %.1f dB\n", db);
    EXPECT_LT(db, -40.0);
    EXPECT_EQ(first_nonzero(packed, left_of), first_nonzero(full, left_of));
    EXPECT_EQ(first_nonzero(packed, right_of), first_nonzero(full, right_of));
}

// The same bound with both lanes sweeping at full modulation, a long decay and other tones: the q27
// and the float forms of the control loop and the coefficient laws stay together. The characters are
// chosen so that no output read delay lands on a whole frame: there the two modes may truncate a frame
// apart (1 - 0.2 rounds to just above 0.8 in float and lies just below it in q27; 730 x 0.8 is 584).
TEST_F(turbozerb_comb_hall_differential, with_modulation_and_other_settings)
{
    for (settings const s : {settings{0.9f, 0.25f, 1.0f, 0.2f, 0.9f}, settings{0.1f, 0.875f, 0.6f, 1.0f, 0.0f}}) {
        double const db = ring_test::relative_db(render<fixed16>(s), render<float16>(s));
        std::printf("relative error, decay %.1f mod %.1f: %.1f dB\n", s.decay, s.mod, db);
        EXPECT_LT(db, -35.0) << s.decay;
    }
}

// Through the shell: choosing "Comb Hall" sets each mode's engine up with its lines from the arena;
// an impulse leaves a finite tail, and choosing the mode again starts from silence.
TEST_F(turbozerb_comb_hall_differential, the_shell_carves_the_lines_in_both_modes)
{
    dynamics_kit::test_context context;
    auto fx = std::make_unique<effect>();
    fx->reset(context);
    fx->set_algorithm(3);
    for (std::int32_t mode : {0, 1, 2}) {
        fx->set_mode(mode);
        EXPECT_EQ(fx->engine_index, 9u + static_cast<std::uint32_t>(mode));
        std::vector<float> frames(2 * 32 * 200, 0.0f);
        frames[0] = 0.5f;
        frames[1] = 0.5f;
        for (std::size_t at = 0; at < frames.size(); at += 64)
            fx->run_chunk(frames.data() + at, 32);
        double late = 0.0;
        bool finite = true;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            finite = finite && std::isfinite(frames[k]);
            if (k >= 2 * 3000)
                late += double{frames[k]} * frames[k];
        }
        EXPECT_TRUE(finite) << mode;
        EXPECT_GT(late, 0.0) << mode;

        fx->set_mode((mode + 1) % 2);
        fx->set_mode(mode);
        std::vector<float> quiet(2 * 32 * 40, 0.0f);
        for (std::size_t at = 0; at < quiet.size(); at += 64)
            fx->run_chunk(quiet.data() + at, 32);
        for (float v : quiet)
            ASSERT_EQ(v, 0.0f) << mode;
    }
}

} // namespace
