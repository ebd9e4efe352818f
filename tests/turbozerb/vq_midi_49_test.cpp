// "Vq Midi 49" in its three number modes: the description table, the decay gain, inner gains and tone,
// the impulse through the diffusers to the first taps, the inner allpasses at character 0, independence
// from the block size, silence, the float engine against the network written out frame by frame, and
// the modes against each other.

#include "turbozerb/algorithms/vq_midi_49.h"
#include "turbozerb/memory_sizing.h"

#include "mode_tails.h"
#include "turbozerb_engine_rig.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using namespace turbozerb_test;

constexpr auto midi_49 = algorithm::vq_midi_49;

// ---- table and laws ----

TEST(turbozerb_vq_midi_49, table_kinds_and_lines)
{
    table_census const c = census_of(vq_midi_49_table);
    EXPECT_EQ(c.count(block_kind::allpass), 9);
    EXPECT_EQ(c.count(block_kind::mod_delay), 4);
    EXPECT_EQ(c.count(block_kind::fixed_delay), 6);
    EXPECT_EQ(c.count(block_kind::three_band_eq), 1);
    EXPECT_EQ(c.lines, (std::vector<std::uint32_t>{321, 431, 968, 1620, 21, 1010, 1624, 2010, 1891, 890, 2110, 2371,
                           1378, 2003, 671, 2125, 2735, 1783, 33}));
    EXPECT_EQ(engine_words(description_tables[static_cast<std::size_t>(midi_49)]), 25995u);
    EXPECT_LE(25995u * 4, engine_span_bytes());
}

TEST(turbozerb_vq_midi_49, decay_gain_inner_gains_and_tone)
{
    namespace laws = vq_midi_49_laws;
    // 0.1 + 0.8375 (1 - (1 - decay)^2) with 0.1 = 13421772 and 0.8375 = 112407347: at decay 0.5 the rise
    // is exactly 3/4.
    struct case_ {
        float decay;
        q27 fixed;
        double real;
    };
    for (auto const c : {case_{0.0f, 13421772, 0.1}, case_{0.5f, 13421772 + (3 * 112407347) / 4, 0.728125},
             case_{1.0f, 125829119, 0.9375}}) {
        EXPECT_EQ(laws::decay_gain(to_q27(c.decay)), c.fixed) << c.decay;
        EXPECT_NEAR(laws::decay_gain(c.decay), c.real, 1e-7) << c.decay;
    }
    // 0.14 and 0.2 of the character, both truncated; nothing at character 0.
    EXPECT_EQ(laws::first_inner_gain(q27_one), 18790481);
    EXPECT_EQ(laws::second_inner_gain(q27_one), 26843545);
    EXPECT_EQ(laws::first_inner_gain(0), 0);
    EXPECT_EQ(laws::second_inner_gain(0.0f), 0.0f);
    EXPECT_NEAR(laws::first_inner_gain(0.5f), 0.07, 1e-8);

    // The tap weights 2/3 = 89478485 and 1/3 = 44739242, both truncated: the two-thirds sum is exact in
    // 64 bits, so two full-scale taps give 4/3 and not a wrapped sum.
    EXPECT_EQ(laws::two_thirds_of_sum(q27_one / 2, q27_one / 2), 89478485);
    EXPECT_EQ(laws::two_thirds_of_sum(2147483647, 2147483647), static_cast<q27>((2 * 2147483647ll * 89478485) >> 27));
    EXPECT_EQ(laws::plus_a_third(5, q27_one), 5 + 44739242);
    EXPECT_EQ(laws::plus_a_third(5, -q27_one), 5 - 44739242);

    // lf or hf at 0, 0.5 and 1: low crossover 0.9 + 0.05 lf^2, high 0.8 - 0.1 hf^2, gains 0.35 + 0.6 lf,
    // 1 and 0.05 + 0.6 hf.
    for (float v : {0.0f, 0.5f, 1.0f}) {
        three_band_settings<float> const t = laws::tone(v, v);
        EXPECT_NEAR(t.c0, 0.9 + 0.05 * v * v, 1e-7) << v;
        EXPECT_NEAR(t.c1, 0.8 - 0.1 * v * v, 1e-7) << v;
        EXPECT_NEAR(t.g0, 0.35 + 0.6 * v, 1e-7) << v;
        EXPECT_EQ(t.g1, 1.0f);
        EXPECT_NEAR(t.g2, 0.05 + 0.6 * v, 1e-7) << v;
    }
}

// ---- engines ----

template <class M>
using midi_49_rig = engine_rig<midi_49, M>;

template <class M>
class turbozerb_vq_midi_49_engine : public flushed_typed<M> {};
using modes = testing::Types<fixed16, float16, float32>;
TYPED_TEST_SUITE(turbozerb_vq_midi_49_engine, modes);

TYPED_TEST(turbozerb_vq_midi_49_engine, a_full_scale_frame_reaches_the_first_taps_at_two_thirds)
{
    // (1, 1) gives 0.5, which each diffuser passes at -0.5 while its line is empty: the loop input is
    // 0.03125, stored by the left tap's 21-frame line and the right tap's 1010-frame line; both first
    // arrivals are 2/3 of what those lines read back.
    using rig_t = midi_49_rig<TypeParam>;
    rig_t rig({0.5f, 0.5f, 0.0f, 0.8f, 0.8f});
    std::vector<float_frame> x(1100, float_frame{0.0f, 0.0f});
    x[0] = {1.0f, 1.0f};
    auto y = rig.run({x[0]});
    if constexpr (std::is_same_v<TypeParam, float32>) {
        // Each diffuser's line keeps its node: 0.5, -0.25, 0.125, -0.0625; the return adds nothing yet.
        float const nodes[] = {0.5f, -0.25f, 0.125f, -0.0625f, 0.03125f};
        for (std::size_t r = 0; r < 5; ++r)
            EXPECT_EQ(rig.e->lines[r].memory[0], nodes[r]) << r;
    }
    auto const rest = rig.run(std::vector<float_frame>(x.begin() + 1, x.end()));
    y.insert(y.end(), rest.begin(), rest.end());
    EXPECT_EQ(first_non_zero(y, true), 21u);
    EXPECT_EQ(first_non_zero(y, false), 1010u);
    if constexpr (std::is_same_v<TypeParam, fixed16>) {
        // The root of 2^22 / 2^27, rounded, kept to its top bits: 5792, which reads back as 5792^2 / 8.
        auto const word = static_cast<std::int64_t>(std::sqrt(0x1p-5) * 0x1p27 + 0.5) >> 12;
        std::int64_t const read_back = word * word / 8;
        EXPECT_EQ(word, 5792);
        EXPECT_EQ(read_back, 4193408);
        auto const expected = static_cast<q27>((read_back * 89478485) >> 27);
        EXPECT_EQ(y[21].left, expected);
        EXPECT_EQ(y[1010].right, expected);
    } else {
        EXPECT_EQ(y[21].left, 0.03125f * 0.6666667f);
        EXPECT_EQ(y[1010].right, 0.03125f * 0.6666667f);
    }
}

TYPED_TEST(turbozerb_vq_midi_49_engine, decay_stream_leaves_with_the_decay_gain)
{
    expect_decay_stream_leaves_through<midi_49, TypeParam>([](auto d) { return vq_midi_49_laws::decay_gain(d); });
}

TYPED_TEST(turbozerb_vq_midi_49_engine, silence_gives_exact_zeros)
{
    expect_silence_gives_exact_zeros<midi_49, TypeParam>(6000);
}

TYPED_TEST(turbozerb_vq_midi_49_engine, block_size_and_stereo_stream_change_nothing)
{
    // Record 4's 21-frame line runs frame by frame inside blocks of 32.
    expect_block_sizes_change_nothing<midi_49, TypeParam>(9000);
}

TYPED_TEST(turbozerb_vq_midi_49_engine, an_empty_call_touches_nothing)
{
    expect_empty_calls_touch_nothing<midi_49, TypeParam>();
}

template <class M>
class turbozerb_vq_midi_49_float : public flushed_typed<M> {};
using float_modes = testing::Types<float16, float32>;
TYPED_TEST_SUITE(turbozerb_vq_midi_49_float, float_modes);

TYPED_TEST(turbozerb_vq_midi_49_float, character_0_makes_the_inner_allpasses_straight_wires)
{
    // With no inner gain the outer lines store what the inner lines return, word for word: frame by
    // frame, what line 11 (17) stores is what line 12 (18) held oldest before the frame.
    using rig_t = midi_49_rig<TypeParam>;
    rig_t rig({0.9f, 0.0f, 0.6f, 0.8f, 0.8f});
    noise n(5);
    // The noise reaches line 18 after the loop's first delays and the inner delays: some 7600 frames.
    std::vector<float_frame> x(9000);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = i < 1000 ? float_frame{n.next(0.7f), n.next(0.7f)} : float_frame{0.0f, 0.0f};
    rig.run(x);
    int moving = 0;
    for (int i = 0; i < 300; ++i) {
        std::array<float, 2> oldest_inner{};
        std::array<float, 2> stored_outer{};
        rig.e->lines[12].read(&oldest_inner[0], 1, 1378);
        rig.e->lines[18].read(&oldest_inner[1], 1, 1783);
        rig.run({float_frame{0.0f, 0.0f}}, 1);
        rig.e->lines[11].read(&stored_outer[0], 1, 1);
        rig.e->lines[17].read(&stored_outer[1], 1, 1);
        ASSERT_EQ(stored_outer, oldest_inner) << i;
        moving += oldest_inner[0] != 0.0f && oldest_inner[1] != 0.0f;
    }
    EXPECT_GT(moving, 250);
}

// ---- the 32-bit float engine against the network written out frame by frame in double ----

class midi_49_model : network_model<midi_49> {
public:
    midi_49_model(std::size_t frames, settings const& s) : network_model(frames, s), swept_(frames, 0.0) {}

    float_frame step(float_frame in)
    {
        settings const& f = s_;
        std::array<float, 4> const w = next_lfo_values();
        float const sweep_a = w[0] * f.mod;
        float const sweep_b = w[1] * f.mod;
        double const g = 0.9375 - 0.8375 * (1.0 - f.decay) * (1.0 - f.decay);
        double const lf = f.lf;
        double const hf = f.hf;
        eq_ = {0.9 + 0.05 * lf * lf, 0.8 - 0.1 * hf * hf, 0.35 + 0.6 * lf, 0.05 + 0.6 * hf};

        double x = 0.25 * (double{in.left} + in.right);
        x = allpass(0, 321, 0.5, x);
        x = allpass(1, 431, 0.5, x);
        x = allpass(2, 968, 0.5, x);
        x = allpass(3, 1620, 0.5, x);
        x += at(19, 33);

        double left = at(4, 21);
        write(4, x);
        double right = at(5, 1010);
        write(5, x);
        x = through(6, 1624, x);
        x = swept_allpass(7, 1992, 17, sweep_a, 0.5, x);
        left = (left + at(8, 1891)) * 2.0 / 3.0;
        write(8, x);
        right = (right + at(9, 890)) * 2.0 / 3.0;
        write(9, x);
        x = through(10, 2110, x) * g;

        x = nested(11, at(11, 2371), 1378, 0.14 * f.character, x);
        left += at(13, 2003) / 3.0;
        write(13, x);
        right += at(14, 671) / 3.0;
        write(14, x);
        x = through(15, 2125, x) * g;

        auto& [l1, l2] = eq_state_;
        l1 = eq_[1] * l1 + (1.0 - eq_[1]) * x;
        l2 = eq_[0] * l2 + (1.0 - eq_[0]) * l1;
        x = eq_[2] * l2 + (l1 - l2) + eq_[3] * (x - l1);

        // The second pair's outer line is swept: its history is kept here, read through the interpolator.
        double const outer = interpolated_read(swept_, frame_, 2712, 22, sweep_b, swept_state_);
        x = nested(17, outer, 1783, 0.2 * f.character, x);
        write(19, x);
        next_frame();
        ++frame_;
        return {static_cast<float>(left), static_cast<float>(right)};
    }

private:
    double through(std::size_t line, std::size_t delay, double x)
    {
        double const y = at(line, delay);
        write(line, x);
        return y;
    }

    // Outer allpass 0.5 around `d`, its node through the inner allpass (line + 1) before the outer line.
    double nested(std::size_t line, double d, std::size_t inner_delay, double inner_gain, double x)
    {
        double const v = x + 0.5 * d;
        double const inner = at(line + 1, inner_delay);
        double const e = v + inner_gain * inner;
        double const stored = inner - inner_gain * e;
        write(line + 1, e);
        if (line == 17)
            swept_[frame_] = stored;
        else
            write(line, stored);
        return d - 0.5 * v;
    }

    std::vector<double> swept_;
    double swept_state_ = 0.0;
    std::size_t frame_ = 0;
    std::array<double, 2> eq_state_{};
    std::array<double, 4> eq_{};
};

TEST_F(flushed, turbozerb_vq_midi_49_float_engine_follows_the_network)
{
    // Character 0 and mod 0 included: straight inner wires, and swept reads at their table delays.
    expect_follows_the_model_after_a_burst<midi_49, midi_49_model>(14000, 11);
}

// ---- the modes against each other ----

TEST_F(flushed, turbozerb_vq_midi_49_modes_agree_on_an_impulse_tail)
{
    // The first 2048 frames hold only the diffused input, whose words the 16-bit float mode keeps exactly.
    expect_modes_agree_on_an_impulse_tail<midi_49>(21);
}

} // namespace
