// FlutterPlate: its table and delay memory, its control laws in both arithmetics, the q27 steps of its
// network, and the three engines' arrival times, block independence, silence and agreement.

#include "turbozerb/algorithms/flutter_plate.h"
#include "turbozerb/algorithms/flutter_plate_network.h"
#include "turbozerb/effect.h"
#include "turbozerb/memory_sizing.h"

#include "support/dynamics_test_kit.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace qelm::turbozerb;
namespace net = flutter_plate_net;
using turbozerb_test::flushed;
using turbozerb_test::flushed_typed;

constexpr float base_period = 1.0f / 25200.0f; // "Base Clock"

struct plate_settings {
    float decay = 0.5f;
    float character = 0.5f;
    float mod = 0.5f;
    float lf = 0.5f;
    float hf = 0.5f;
};

// A FlutterPlate engine set up as the shell does it, on memory of its own, with constant streams.
template <class M>
class plate_rig {
public:
    using engine_type = engine<algorithm::flutter_plate, M>;
    using word = typename engine_type::word;

    explicit plate_rig(plate_settings const& s)
        : engine_(std::make_unique<engine_type>()), memory_(9882 * sizeof(word))
    {
        engine_->carve(memory_.data());
        engine_->lfo.phases = setup_of(algorithm::flutter_plate).initial_phases;
        set_lfo_rates(engine_->lfo, algorithm::flutter_plate, s.mod, base_period);
        for (std::uint32_t i = 0; i < largest_engine_block; ++i) {
            if constexpr (std::is_same_v<M, fixed16>) {
                streams_.decay.q27s[i] = to_q27(s.decay);
                streams_.character.q27s[i] = to_q27(s.character);
                streams_.mod.q27s[i] = to_q27(s.mod);
            } else {
                streams_.decay.floats[i] = s.decay;
                streams_.character.floats[i] = s.character;
                streams_.mod.floats[i] = s.mod;
            }
        }
        tone_ = {s.lf, s.hf};
    }

    engine_type& plate() { return *engine_; }

    // Plays `input` in calls of the given sizes, cycling through them; returns the float output.
    std::vector<float_frame> play(std::vector<float_frame> const& input, std::vector<std::uint32_t> const& calls)
    {
        std::vector<float_frame> out(input.size());
        std::size_t at = 0;
        for (std::size_t c = 0; at < input.size(); ++c) {
            auto const n = static_cast<std::uint32_t>(std::min<std::size_t>(calls[c % calls.size()], input.size() - at));
            if constexpr (std::is_same_v<M, fixed16>) {
                std::array<q27_frame, largest_engine_block> block{};
                for (std::uint32_t i = 0; i < n; ++i)
                    block[i] = {to_q27(input[at + i].left), to_q27(input[at + i].right)};
                engine_->process(block.data(), n, streams_, tone_.data());
                for (std::uint32_t i = 0; i < n; ++i)
                    out[at + i] = {to_float(block[i].left), to_float(block[i].right)};
            } else {
                std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), n, out.begin() + static_cast<std::ptrdiff_t>(at));
                engine_->process(out.data() + at, n, streams_, tone_.data());
            }
            at += n;
        }
        return out;
    }

private:
    std::unique_ptr<engine_type> engine_;
    std::vector<std::byte> memory_;
    param_streams streams_;
    std::array<float, 2> tone_{};
};

std::vector<float_frame> impulse(std::size_t frames, float left, float right)
{
    std::vector<float_frame> in(frames, float_frame{0.0f, 0.0f});
    in[0] = {left, right};
    return in;
}

struct arrival {
    std::int64_t left = -1;
    std::int64_t right = -1;
};

arrival first_sound(std::vector<float_frame> const& out)
{
    arrival a;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (a.left < 0 && out[i].left != 0.0f)
            a.left = static_cast<std::int64_t>(i);
        if (a.right < 0 && out[i].right != 0.0f)
            a.right = static_cast<std::int64_t>(i);
    }
    return a;
}

// ---------------------------------------------------------------------------------------------------
// The table and its memory

TEST(flutter_plate_table, kinds_lines_and_their_memory)
{
    std::array<int, 12> kinds{};
    std::uint32_t lines = 0;
    std::uint32_t words = 0;
    std::array<std::uint32_t, flutter_plate_records> offsets{};
    for (std::size_t r = 0; r < flutter_plate_records; ++r) {
        block_spec const& b = flutter_plate_description[r];
        ++kinds[static_cast<std::size_t>(b.kind)];
        offsets[r] = words;
        lines += line_size(b) != 0 ? 1 : 0;
        words += line_size(b);
    }
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::allpass)], 39);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::mod_delay)], 6);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::fixed_delay)], 4);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::onepole)], 6);
    EXPECT_EQ(kinds[static_cast<std::size_t>(block_kind::three_band_eq)], 4);
    EXPECT_EQ(lines, 49u);
    EXPECT_EQ(words, 9882u);
    EXPECT_EQ(engine_words(description_tables[static_cast<std::size_t>(algorithm::flutter_plate)]), 9882u);

    struct case_ {
        std::size_t record;
        std::uint32_t words;
        std::uint32_t offset;
    };
    for (auto [record, size, offset] : {case_{6, 2111, 723}, case_{8, 2316, 2834}, case_{14, 23, 5701},
             case_{42, 182, 8432}, case_{47, 62, 8850}, case_{48, 136, 8912}, case_{53, 62, 9278},
             case_{54, 129, 9340}, case_{58, 176, 9706}}) {
        EXPECT_EQ(line_size(flutter_plate_description[record]), size) << "record " << record;
        EXPECT_EQ(offsets[record], offset) << "record " << record;
    }

    // The carving cuts the same lines, one after the other, in every word size.
    plate_rig<float32> rig{plate_settings{}};
    auto const& carved = rig.plate().lines;
    EXPECT_EQ(carved[58].memory - carved[0].memory, 9706);
    EXPECT_EQ(carved[58].length, 176u);
    EXPECT_EQ(carved[7].length, 0u);
    EXPECT_EQ(carved[47].memory - carved[0].memory, 8850);
}

// ---------------------------------------------------------------------------------------------------
// Control laws

template <class S>
net::controls<S> controls_at(float decay, float character, float mod, float lf = 0.0f, float hf = 0.0f,
    std::uint32_t phase = 0)
{
    param_streams streams;
    for (std::uint32_t i = 0; i < largest_engine_block; ++i) {
        if constexpr (std::is_same_v<S, q27>) {
            streams.decay.q27s[i] = to_q27(decay);
            streams.character.q27s[i] = to_q27(character);
            streams.mod.q27s[i] = to_q27(mod);
        } else {
            streams.decay.floats[i] = decay;
            streams.character.floats[i] = character;
            streams.mod.floats[i] = mod;
        }
    }
    lfo_bank lfo;
    lfo.phases = {phase, phase + 0x40000000u, phase + 0x80000000u, phase + 0xc0000000u};
    lfo.increments = {0x1000000u, 0x1000000u, 0x1000000u, 0x1000000u};
    std::array<float, 2> const tone{lf, hf};
    net::controls<S> c;
    net::fill_controls(c, lfo, streams, tone.data(), 4);
    return c;
}

TEST(flutter_plate_controls, gains_and_decay_in_both_arithmetics)
{
    // Character 1: 0.3 + 0.4, -0.6, 0.65, 0.6, 0.1 + 0.4, 0.8 from the rounded-down law constants.
    auto const q = controls_at<q27>(0.0f, 1.0f, 0.5f);
    auto const f = controls_at<float>(0.0f, 1.0f, 0.5f);
    struct gain {
        char const* name;
        q27 fixed;
        float floating;
        q27 expected;
        double decimal;
    };
    for (auto [name, fixed, floating, expected, decimal] :
        {gain{"out a", q.out_a[0], f.out_a[0], 93952409, 0.7}, gain{"out b", q.out_b[0], f.out_b[0], -80530637, -0.6},
            gain{"flutter", q.flutter[0], f.flutter[0], 87241523, 0.65},
            gain{"out c", q.out_c[0], f.out_c[0], 80530636, 0.6}, gain{"in a", q.in_a[0], f.in_a[0], 67108863, 0.5},
            gain{"in b", q.in_b[0], f.in_b[0], 107374182, 0.8}, gain{"decay 0", q.decay[0], f.decay[0], 104018740, 0.775}}) {
        EXPECT_EQ(fixed, expected) << name;
        EXPECT_NEAR(floating, decimal, 1e-6) << name;
    }
    auto const q1 = controls_at<q27>(1.0f, 0.0f, 0.5f);
    auto const f1 = controls_at<float>(1.0f, 0.0f, 0.5f);
    EXPECT_EQ(q1.decay[0], 132204462);
    EXPECT_NEAR(f1.decay[0], 0.985, 1e-6);
    // Character 0 leaves 0.4 on records 0, 3, 14 and 19 and nothing on the others.
    EXPECT_EQ(q1.out_a[0], 53687091);
    EXPECT_EQ(q1.in_a[0], 53687091);
    for (q27 g : {q1.out_b[0], q1.flutter[0], q1.out_c[0], q1.in_b[0]})
        EXPECT_EQ(g, 0);
}

TEST(flutter_plate_controls, flutter_weights_follow_the_mod)
{
    struct case_ {
        float mod;
        q27 wet;
        q27 dry;
        double wet_decimal;
        double dry_decimal;
    };
    for (auto [mod, wet, dry, wet_decimal, dry_decimal] :
        {case_{0.0f, 0, q27_one, 0.0, 1.0}, case_{0.5f, 48929256, 124994906, 0.36455, 0.93128},
            case_{1.0f, 110157895, 75688285, 0.82074, 0.56392}}) {
        auto const q = controls_at<q27>(0.5f, 0.5f, mod);
        auto const f = controls_at<float>(0.5f, 0.5f, mod);
        EXPECT_EQ(q.wet[0], wet) << mod;
        EXPECT_EQ(q.dry[0], dry) << mod;
        EXPECT_NEAR(f.wet[0], wet_decimal, 1e-5) << mod;
        EXPECT_NEAR(f.dry[0], dry_decimal, 1e-5) << mod;
        if (mod == 0.0f) {
            EXPECT_EQ(f.wet[0], 0.0f);
            EXPECT_EQ(f.dry[0], 1.0f);
        }
    }
}

TEST(flutter_plate_controls, tank_swing_stands_still_at_mod_0)
{
    // Whatever the LFO does, the swung delays rest at 54.4 and 56.6 frames: in q27 at whole 54 and 56
    // with the fractions the rounded-down 0.4 and 0.6 give.
    for (std::uint32_t phase : {0u, 0x12345678u, 0x40000000u, 0x9abcdef0u, 0xc0000000u}) {
        auto const q = controls_at<q27>(0.5f, 0.5f, 0.0f, 0.0f, 0.0f, phase);
        auto const f = controls_at<float>(0.5f, 0.5f, 0.0f, 0.0f, 0.0f, phase);
        for (std::size_t i = 0; i < 4; ++i) {
            std::int64_t const a = (std::int64_t{50} << 27) + 11 * std::int64_t{q.tank_mod_a[i]};
            std::int64_t const b = (std::int64_t{50} << 27) + 11 * std::int64_t{q.tank_mod_b[i]};
            EXPECT_EQ(a, (std::int64_t{54} << 27) + 53687089) << phase;
            EXPECT_EQ(b, (std::int64_t{56} << 27) + 80530628) << phase;
            EXPECT_NEAR(f.tank_mod_a[i], 0.4, 1e-7);
            EXPECT_NEAR(f.tank_mod_b[i], 0.6, 1e-7);
        }
    }
    // At mod 1 the two swing against each other on lfo_b. In q27 the second is formed from the negated
    // LFO value, so the floors of the pair fall on opposite sides and their sum wanders just under one.
    std::array<int, 3> sums{};
    for (std::uint32_t phase = 0x10000000u; phase < 0x10000000u + 64 * 0x1234567u; phase += 0x1234567u) {
        auto const q = controls_at<q27>(0.5f, 0.5f, 1.0f, 0.0f, 0.0f, phase);
        for (std::size_t i = 0; i < 4; ++i) {
            q27 const sum = q.tank_mod_a[i] + q.tank_mod_b[i];
            ASSERT_GE(sum, 134217725);
            ASSERT_LE(sum, 134217727);
            ++sums[static_cast<std::size_t>(sum - 134217725)];
        }
    }
    EXPECT_GT(sums[0] + sums[1], 0); // 0.6 - s would give 134217727 every time
    auto const q = controls_at<q27>(0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 0x10000000u);
    EXPECT_GT(q.tank_mod_a[0], 53687091 + 20000000);
}

TEST(flutter_plate_controls, the_lfo_reads_each_phase_after_its_step)
{
    auto const q = controls_at<q27>(0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0x3d000000u);
    auto const f = controls_at<float>(0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0x3d000000u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        std::uint32_t const phase = 0x3d000000u + (i + 1) * 0x1000000u;
        EXPECT_EQ(q.lfo_a[i], parabolic_sine_q27(phase));
        EXPECT_EQ(f.lfo_a[i], parabolic_sine(phase));
    }
    // Lane 0 crosses the crest at its fourth step.
    EXPECT_EQ(q.lfo_a[2], 134217727);
    EXPECT_EQ(f.lfo_a[2], 1.0f);
}

TEST(flutter_plate_controls, damping_settings)
{
    struct case_ {
        float tone;
        three_band_settings<q27> expected; // low coef, high coef, low gain, mid gain, high gain
        std::array<double, 4> decimals;    // low coef, high coef, low gain, high gain
    };
    for (auto const& [tone, expected, decimals] :
        {case_{0.0f, {120795952, 81872816, 120795952, 134217728, 80530640}, {0.9, 0.61, 0.9, 0.6}},
            case_{0.5f, {122473672, 77846288, 126835752, 134217728, 99321120}, {0.9125, 0.58, 0.945, 0.74}},
            case_{1.0f, {127506840, 65766688, 132875552, 134217728, 118111600}, {0.95, 0.49, 0.99, 0.88}}}) {
        auto const q = controls_at<q27>(0.5f, 0.5f, 0.5f, tone, tone).damping;
        auto const f = controls_at<float>(0.5f, 0.5f, 0.5f, tone, tone).damping;
        EXPECT_EQ(q.c0, expected.c0) << tone;
        EXPECT_EQ(q.c1, expected.c1) << tone;
        EXPECT_EQ(q.g0, expected.g0) << tone;
        EXPECT_EQ(q.g1, expected.g1) << tone;
        EXPECT_EQ(q.g2, expected.g2) << tone;
        EXPECT_NEAR(f.c0, decimals[0], 1e-6) << tone;
        EXPECT_NEAR(f.c1, decimals[1], 1e-6) << tone;
        EXPECT_NEAR(f.g0, decimals[2], 1e-6) << tone;
        EXPECT_EQ(f.g1, 1.0f);
        EXPECT_NEAR(f.g2, decimals[3], 1e-6) << tone;
    }
}

// ---------------------------------------------------------------------------------------------------
// The q27 steps

TEST(flutter_plate_fixed, tank_mix_shifts_once_after_the_sums)
{
    struct case_ {
        std::array<q27, 4> in;
        std::array<q27, 4> out;
    };
    for (auto const& [in, out] : {case_{{1, 1, 1, 1}, {0, 0, 0, 2}}, case_{{1, 0, 0, 0}, {0, 0, 0, 0}},
             case_{{-1, 0, 0, 0}, {-1, -1, -1, -1}}, case_{{3, 1, 0, 0}, {1, 2, 1, 2}},
             case_{{0, 0, 1, 0}, {-1, -1, 0, 0}}}) {
        std::array<q27, 4> l = in;
        net::tank_mix(&l[0], &l[1], &l[2], &l[3], 1);
        EXPECT_EQ(l, out) << in[0] << " " << in[1] << " " << in[2] << " " << in[3];
    }
}

TEST(flutter_plate_fixed, injection_and_mid_side_floor)
{
    std::array<q27, 2> lane{5, 5};
    std::array<q27, 2> const mid{-1, 1};
    net::inject(lane.data(), mid.data(), 2);
    EXPECT_EQ(lane, (std::array<q27, 2>{4, 5}));
    EXPECT_EQ(net::quarter_sum(-1, 0), -1);
    EXPECT_EQ(net::quarter_sum(2, 1), 0);
    EXPECT_EQ(net::quarter_difference(0, 1), -1);
}

// A fixed engine's lines on zeroed memory, stepped one frame at a time.
class fixed_lines : public flushed {
protected:
    plate_rig<fixed16> rig{plate_settings{}};
    std::array<delay_line<companded16>, flutter_plate_records>& lines = rig.plate().lines;
    net::network<companded16> one{lines, 1};

    static std::int16_t stored(q27 value)
    {
        std::uint16_t residue = 0;
        return companded16::encode(value, residue).bits;
    }
};

TEST_F(fixed_lines, nests_store_in_order)
{
    struct case_ {
        std::size_t outer;
        q27 out;
        std::array<q27, 3> stores;
    };
    for (auto const& [outer, out, stores] : {case_{22, -26843546, {5368709, -5368709, 134217728}},
             case_{43, 13421773, {5368709, 5368709, 134217728}}, case_{55, 13421773, {-5368709, -5368709, 134217728}}}) {
        q27 lane = q27_one;
        one.nest(outer, &lane);
        EXPECT_EQ(lane, out) << outer;
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(lines[outer + k].memory[0].bits, stored(stores[k])) << outer + k;
    }
}

TEST_F(fixed_lines, constant_gain_allpasses_floor_with_their_sign)
{
    // Record 39 on an empty line; record 41 on a line whose word reads back as 1 (3 x 3 >> 3).
    q27 lane = q27_one;
    one.allpass_block(39, &lane, [](std::uint32_t) { return net::table_gain<q27>(39); });
    EXPECT_EQ(lane, -80530640);
    EXPECT_EQ(lines[39].memory[0].bits, stored(q27_one));

    lines[41].memory[0] = {3};
    lane = 0;
    one.allpass_block(41, &lane, [](std::uint32_t) { return net::table_gain<q27>(41); });
    EXPECT_EQ(lane, 1);
    EXPECT_EQ(lines[41].memory[0].bits, stored(-1));
    EXPECT_EQ(companded16::decode(lines[41].memory[0]), -1);

    auto const step = allpass_step_q27(67108864, 33554432, 107374182);
    EXPECT_EQ(step.node, 93952409);
    EXPECT_EQ(step.output, -41607494);
}

TEST_F(fixed_lines, short_delays_return_what_the_same_call_stored)
{
    // Multiples of 4 as words: values the compander stores back exactly, so the compander gives them back unchanged.
    for (auto [record, delay] : {std::pair<std::size_t, std::uint32_t>{46, 9}, {52, 3}}) {
        net::network<companded16> whole{lines, 32};
        std::array<q27, 32> lane{};
        for (std::size_t i = 0; i < 32; ++i)
            lane[i] = companded16::decode({static_cast<std::int16_t>(1000 + 36 * i)});
        std::array<q27, 32> const in = lane;
        whole.delay_frames(record, lane.data());
        for (std::uint32_t i = 0; i < 32; ++i)
            EXPECT_EQ(lane[i], i < delay ? 0 : in[i - delay]) << record << " frame " << i;
        // The line keeps the last `delay` inputs, each in the word it was stored in.
        for (std::uint32_t k = 0; k < delay; ++k)
            EXPECT_EQ(companded16::decode(lines[record].memory[k]), in[k + (31 - k) / delay * delay]) << record;
    }
}

// ---------------------------------------------------------------------------------------------------
// The engines

using modes = testing::Types<fixed16, float16, float32>;

template <class M>
class flutter_plate_engine : public flushed_typed<M> {};
TYPED_TEST_SUITE(flutter_plate_engine, modes);

TYPED_TEST(flutter_plate_engine, first_arrivals)
{
    struct case_ {
        float character;
        float left;
        float right;
        arrival expected;
    };
    // Through record 26 (185) to the output taps of records 58 (175) and 42 (181); a left-only input waits
    // 22 frames more for the mid and side chains to part; at character 0 the zero-gain allpasses of the
    // input and output paths add their delays.
    for (auto [character, left, right, expected] :
        {case_{0.5f, 0.5f, 0.5f, {366, 360}}, case_{0.5f, 0.5f, 0.0f, {388, 382}},
            case_{0.0f, 0.5f, 0.5f, {347 + 185 + 181 + 288 + 277, 347 + 185 + 175 + 292 + 274}}}) {
        plate_settings s;
        s.character = character;
        plate_rig<TypeParam> rig(s);
        arrival const got = first_sound(rig.play(impulse(1400, left, right), {32}));
        EXPECT_EQ(got.left, expected.left) << character << " " << right;
        EXPECT_EQ(got.right, expected.right) << character << " " << right;
    }
}

TYPED_TEST(flutter_plate_engine, any_cut_of_the_stream_gives_the_same_output)
{
    turbozerb_test::noise source(7);
    std::vector<float_frame> input(2600);
    for (float_frame& f : input)
        f = {source.next(0.7f), source.next(0.7f)};
    plate_settings s{0.9f, 0.7f, 0.8f, 0.3f, 0.6f};

    auto const reference = plate_rig<TypeParam>(s).play(input, {32});
    for (std::vector<std::uint32_t> const& calls :
        {std::vector<std::uint32_t>{1}, std::vector<std::uint32_t>{7}, std::vector<std::uint32_t>{1, 31}}) {
        auto const out = plate_rig<TypeParam>(s).play(input, calls);
        EXPECT_EQ(std::memcmp(out.data(), reference.data(), out.size() * sizeof(float_frame)), 0) << calls.size();
    }
    // The tank carries the noise on past its last frame.
    EXPECT_NE(reference.back().left, 0.0f);
}

TYPED_TEST(flutter_plate_engine, silence_stays_exactly_silent)
{
    plate_rig<TypeParam> rig({0.9f, 1.0f, 1.0f, 1.0f, 1.0f});
    auto const out = rig.play(std::vector<float_frame>(3000, float_frame{0.0f, 0.0f}), {32});
    for (float_frame const& f : out) {
        ASSERT_EQ(f.left, 0.0f);
        ASSERT_EQ(f.right, 0.0f);
    }
}

template <class W>
bool sounds(W w)
{
    if constexpr (std::is_same_v<W, float>)
        return w != 0.0f;
    else
        return w.bits != 0;
}

TYPED_TEST(flutter_plate_engine, the_closing_delays_fill_in_their_lanes_order)
{
    // A mono impulse reaches the tank through lane 2 and record 26 (185 frames); the second mix spreads
    // it to all lanes. Lanes 4 and 2 reach lines 42 and 58 at once; lane 3 waits 9 frames in record 46
    // and 54 in record 47 (the swing rests at 54.4 with mod 0, whose newer word is 53 frames back), lane
    // 1 waits 3 in record 52 and 55 in record 53 (56.6).
    plate_rig<TypeParam> rig({0.5f, 0.5f, 0.0f, 0.5f, 0.5f});
    std::array<std::int64_t, 4> first{-1, -1, -1, -1};
    std::array<std::size_t, 4> const records{42, 48, 54, 58};
    auto const input = impulse(300, 0.5f, 0.5f);
    for (std::size_t i = 0; i < input.size(); ++i) {
        rig.play({input[i]}, {1});
        for (std::size_t k = 0; k < 4; ++k) {
            auto const& line = rig.plate().lines[records[k]];
            if (first[k] < 0 && sounds(line.memory[(line.write_index + line.length - 1) % line.length]))
                first[k] = static_cast<std::int64_t>(i);
        }
    }
    EXPECT_EQ(first, (std::array<std::int64_t, 4>{185, 185 + 9 + 53, 185 + 3 + 55, 185}));
}

// A word planted in a line of a silent engine, and what the line gives back for it.
template <class W>
float plant(delay_line<W>& line, std::uint32_t index, float value)
{
    if constexpr (std::is_same_v<W, float>) {
        line.memory[index] = value;
        return value;
    } else if constexpr (std::is_same_v<W, packed_float16>) {
        line.memory[index] = packed_float16::encode(value);
        return packed_float16::decode(line.memory[index]);
    } else {
        std::uint16_t residue = 0;
        line.memory[index] = companded16::encode(to_q27(value), residue);
        return to_float(companded16::decode(line.memory[index]));
    }
}

TYPED_TEST(flutter_plate_engine, one_pass_through_the_tank)
{
    // A word in the closing delay of lane 3 (record 48) or lane 2 (record 54) enters the tank when its
    // tap, one frame past the record's delay, reaches it: at frame 10 for index 10 of a fresh line. The
    // first mix puts half of it on lane 2 (with the sign of the lane it came from), record 26 holds it
    // 185 frames, the second mix halves it again; both passes scale it by the decay gain g. The lane's
    // damping equaliser answers with its impulse response E, and then lane 2 reaches line 58 through
    // nest 55 (0.1 at once) and lane 4 reaches line 42 through allpasses 39 to 41 (-0.6 x -0.6 x 0.6).
    // The output taps, 175 and 181 frames on, pass the output allpasses at once (-g_a, -g_b, -g_b,
    // -g_c); mod 0 keeps the flutter out.
    plate_settings const s{0.5f, 0.5f, 0.0f, 0.3f, 0.7f};
    double const g = 0.985 - 0.21 * 0.25;
    double const chain = (0.3 * 0.5 + 0.4) * 0.09 * 0.3; // g_a g_b^2 g_c at character 0.5
    double const low_coef = 0.9 + 0.05 * s.lf * s.lf;
    double const high_coef = 0.61 - 0.12 * s.hf * s.hf;
    double const low_gain = 0.9 + 0.09 * s.lf;
    double const high_gain = 0.6 + 0.28 * s.hf;
    // The equaliser's first two outputs for a unit impulse from rest.
    double const lp1_0 = 1.0 - high_coef;
    double const lp2_0 = (1.0 - low_coef) * lp1_0;
    double const lp1_1 = high_coef * lp1_0;
    double const lp2_1 = low_coef * lp2_0 + (1.0 - low_coef) * lp1_1;
    std::array<double, 2> const eq{low_gain * lp2_0 + (lp1_0 - lp2_0) + high_gain * (1.0 - lp1_0),
        low_gain * lp2_1 + (lp1_1 - lp2_1) - high_gain * lp1_1};
    double const tolerance = std::is_same_v<TypeParam, float32> ? 1e-5 : 1e-2;

    for (auto [record, sign] : {std::pair<std::size_t, double>{48, 1.0}, {54, -1.0}}) {
        plate_rig<TypeParam> rig(s);
        double const v = plant(rig.plate().lines[record], 10, 0.5f);
        auto const out = rig.play(std::vector<float_frame>(400, float_frame{0.0f, 0.0f}), {32});
        EXPECT_EQ(first_sound(out).right, 370) << record;
        EXPECT_EQ(first_sound(out).left, 376) << record;
        for (std::size_t j = 0; j < 2; ++j) {
            double const into_lane_2 = sign * 0.25 * v * g * g * eq[j];
            double const right = 0.1 * into_lane_2 * chain;
            double const left = 0.216 * into_lane_2 * chain;
            EXPECT_NEAR(out[370 + j].right, right, std::fabs(right) * tolerance) << record << " " << j;
            EXPECT_NEAR(out[376 + j].left, left, std::fabs(left) * tolerance) << record << " " << j;
        }
    }
}

// The whole frames of a flutter read at LFO value `lfo` (the peak or zero), by the mode's position law.
template <class M>
std::int64_t flutter_whole(std::int64_t base, std::int64_t depth, std::uint32_t phase)
{
    if constexpr (std::is_same_v<M, fixed16>)
        return ((base << 27) + depth * parabolic_sine_q27(phase)) >> 27;
    else
        return static_cast<std::int64_t>(static_cast<float>(depth) * parabolic_sine(phase) + static_cast<float>(base));
}

std::int64_t first_difference(std::vector<float_frame> const& a, std::vector<float_frame> const& b, bool left)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (left ? a[i].left != b[i].left : a[i].right != b[i].right)
            return static_cast<std::int64_t>(i);
    return -1;
}

TYPED_TEST(flutter_plate_engine, the_flutter_allpasses_swing_apart_on_one_lfo)
{
    // Character 0 makes records 6 and 8 swung delays; mod 1 fades them in. With the LFO held at its crest
    // and at zero, two runs differ first where the earlier flutter echo arrives: the output lanes reach
    // records 6 and 8 at 1001 and 999 frames, each read's newer word is one frame short of its whole
    // delay, and records 10 and 11 add 277 and 274. Record 6 lengthens with the LFO, record 8 shortens.
    auto const run = [](std::uint32_t phase) {
        plate_rig<TypeParam> rig({0.5f, 0.0f, 1.0f, 0.5f, 0.5f});
        rig.plate().lfo.increments = {};
        rig.plate().lfo.phases = {phase, 0x40000000u, 0, 0};
        return rig.play(impulse(3700, 0.5f, 0.5f), {32});
    };
    std::uint32_t const crest = 0x40000000u;
    auto const high = run(crest);
    auto const rest = run(0);
    std::int64_t const left = 1001 - 1 + 277
        + std::min(flutter_whole<TypeParam>(1987, 123, crest), flutter_whole<TypeParam>(1987, 123, 0));
    std::int64_t const right = 999 - 1 + 274
        + std::min(flutter_whole<TypeParam>(2177, -138, crest), flutter_whole<TypeParam>(2177, -138, 0));
    EXPECT_EQ(first_difference(high, rest, true), left);
    EXPECT_EQ(first_difference(high, rest, false), right);
    EXPECT_EQ(right, 999 - 1 + 274 + 2039);
}

// The three modes on one impulse response: the two 16-bit memories stay near the 32-bit float tail.
double relative_db(std::vector<float_frame> const& x, std::vector<float_frame> const& reference, std::size_t from,
    std::size_t frames)
{
    double error = 0.0;
    double energy = 0.0;
    for (std::size_t i = from; i < from + frames; ++i) {
        double const dl = static_cast<double>(x[i].left) - reference[i].left;
        double const dr = static_cast<double>(x[i].right) - reference[i].right;
        error += dl * dl + dr * dr;
        energy += static_cast<double>(reference[i].left) * reference[i].left
            + static_cast<double>(reference[i].right) * reference[i].right;
    }
    return 10.0 * std::log10(error / energy);
}

class flutter_plate_modes : public flushed {};

TEST_F(flutter_plate_modes, agree_on_an_impulse_response)
{
    plate_settings const s{0.5f, 0.5f, 0.0f, 0.8f, 0.8f};
    auto const in = impulse(360 + 2048, 0.5f, 0.5f);
    auto const wide = plate_rig<float32>(s).play(in, {32});
    auto const packed = plate_rig<float16>(s).play(in, {32});
    auto const fixed = plate_rig<fixed16>(s).play(in, {32});

    double const fixed_db = relative_db(fixed, wide, 360, 2048);
    double const packed_db = relative_db(packed, wide, 360, 2048);
    std::printf("FlutterPlate against 32-bit float: 16-bit fixed %.1f dB, 16-bit float %.1f dB\n", fixed_db, packed_db);
    EXPECT_LT(fixed_db, -25.0);
    EXPECT_LT(packed_db, -40.0);
    arrival const reference = first_sound(wide);
    EXPECT_EQ(reference.right, 360);
    for (auto const* out : {&packed, &fixed}) {
        arrival const got = first_sound(*out);
        EXPECT_EQ(got.left, reference.left);
        EXPECT_EQ(got.right, reference.right);
    }
}

// The shell sets the engine up: a switch from "Ambience" moves the clock to 25200 Hz and carves the
// plate's lines from the front of the engine span, in every mode.
TEST_F(flutter_plate_modes, are_set_up_by_the_shell)
{
    dynamics_kit::test_context context;
    auto fx = std::make_unique<qelm::turbozerb::effect>();
    fx->reset(context);
    EXPECT_EQ(fx->clock_rate, 23400u);
    fx->set_algorithm(7);
    EXPECT_EQ(fx->clock_rate, 25200u);
    for (std::int32_t mode : {0, 1, 2}) {
        fx->set_mode(mode);
        ASSERT_EQ(fx->engine.index(), 21u + static_cast<std::uint32_t>(mode));
        auto const check = [&]<class M>(M) {
            auto const& lines = static_cast<engine<algorithm::flutter_plate, M>*>(fx->engine.get())->lines;
            EXPECT_EQ(reinterpret_cast<std::byte const*>(lines[0].memory), fx->engine_memory.data) << mode;
            EXPECT_EQ(lines[58].memory - lines[0].memory, 9706) << mode;
        };
        if (mode == 0)
            check(fixed16{});
        else if (mode == 1)
            check(float16{});
        else
            check(float32{});
        EXPECT_EQ(fx->engine.lfo().phases[3], 0xc0000000u);
    }
}

} // namespace
