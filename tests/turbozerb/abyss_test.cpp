// "Abyss" in its three number modes: the description table, the per-frame and per-call laws, the
// arrival times of both outputs, independence from the block size, silence, the end lines at character
// 0, the fixed and 16-bit float engines against the 32-bit float one, and the shell handing the engine
// its delay memory.

#include "turbozerb/algorithms/abyss.h"
#include "turbozerb/effect.h"
#include "turbozerb/memory_sizing.h"

#include "support/dynamics_test_kit.h"
#include "turbozerb_engine_rig.h"
#include "turbozerb_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace qelm::turbozerb;
using turbozerb_test::flushed;
using turbozerb_test::flushed_typed;
using namespace turbozerb_test;

// ---- table ----

TEST(turbozerb_abyss, table_kinds_and_lines)
{
    // The 12 allpasses, 4 modulated and 3 fixed delays make 19 blocks, one for each length listed
    // below; the one-pole filters and equalisers own no line.
    table_census const c = census_of(abyss_table);
    EXPECT_EQ(c.count(block_kind::allpass), 12);
    EXPECT_EQ(c.count(block_kind::mod_delay), 4);
    EXPECT_EQ(c.count(block_kind::fixed_delay), 3);
    EXPECT_EQ(c.count(block_kind::onepole), 2);
    EXPECT_EQ(c.count(block_kind::three_band_eq), 3);
    EXPECT_EQ(c.lines, (std::vector<std::uint32_t>{147, 183, 389, 401, 1509, 2049, 33, 1029, 2819, 863, 1021, 1453,
                           788, 1015, 3191, 887, 1049, 1367, 648}));
    // The words are the plain sum of the 19 lengths, so a changed line length must be changed here
    // too.
    EXPECT_EQ(engine_words(abyss_table), 20841u);
    EXPECT_EQ(engine_words(description_tables[static_cast<std::size_t>(algorithm::abyss)]), 20841u);
    // Four bytes a word is the widest case, 32-bit float: 83364 bytes must fit the span.
    EXPECT_LE(20841u * 4, engine_span_bytes());
}

// ---- laws ----

TEST(turbozerb_abyss, loop_gain_character_gain_and_depth_scales)
{
    struct case_ {
        char const* what;
        q27 got;
        q27 expected;
    };
    // The loop gain 0.98 - 0.38 (1 - decay)^2 with the constants 0.38 = 51002736 and 0.6 = 80530636;
    // K = 0.618 + 0.178 character with 0.618 = 82946555 and 0.178 = 23890755.
    case_ const fixed[] = {
        {"gain at decay 0", abyss_laws::loop_gain(0), 80530636},
        {"gain at decay 0.5", abyss_laws::loop_gain(q27_one / 2), 80530636 + static_cast<q27>((3ll * 51002736) / 4)},
        {"gain at decay 1", abyss_laws::loop_gain(q27_one), 80530636 + 51002736},
        {"K at character 0", abyss_laws::character_gain(0), 82946555},
        {"K at character 1", abyss_laws::character_gain(q27_one), 82946555 + 23890755},
        {"line 5 depth at character 0", abyss_laws::preloop_depth(0), q27_one / 2},
        {"line 5 depth at character 1", abyss_laws::preloop_depth(q27_one), q27_one},
        {"tank depth at mod 0", abyss_laws::tank_depth(0), q27_one},
        {"tank depth at mod 1", abyss_laws::tank_depth(q27_one), q27_one / 4},
    };
    for (auto const& c : fixed)
        EXPECT_EQ(c.got, c.expected) << c.what;
    // The same result as a plain number: 80530636 + 38252052, which is 0.885 in Q27.
    EXPECT_EQ(abyss_laws::loop_gain(q27_one / 2), 118782688);
    EXPECT_EQ(abyss_laws::character_gain(q27_one), 106837310);

    struct float_case {
        char const* what;
        float got;
        double expected;
    };
    float_case const floats[] = {
        {"gain at decay 0", abyss_laws::loop_gain(0.0f), 0.6},
        {"gain at decay 0.5", abyss_laws::loop_gain(0.5f), 0.885},
        {"gain at decay 1", abyss_laws::loop_gain(1.0f), 0.98},
        {"K at character 0", abyss_laws::character_gain(0.0f), 0.618},
        {"K at character 1", abyss_laws::character_gain(1.0f), 0.796},
        {"line 5 depth at character 0", abyss_laws::preloop_depth(0.0f), 0.5},
        {"line 5 depth at character 1", abyss_laws::preloop_depth(1.0f), 1.0},
        {"tank depth at mod 0", abyss_laws::tank_depth(0.0f), 1.0},
        {"tank depth at mod 1", abyss_laws::tank_depth(1.0f), 0.25},
    };
    for (auto const& c : floats)
        EXPECT_NEAR(c.got, c.expected, 1e-6) << c.what;
}

// Checks the low and high controls apart: each crossover and gain depends on one of them only, and
// the middle gain stays 1.
TEST(turbozerb_abyss, damping_at_the_default_tone)
{
    // lf = hf = 0.8: crossovers 0.9 + 0.05 lf^2 and 0.62 - 0.2 hf^2, gains 0.55 + 0.4 lf, 1, 0.6 + 0.25 hf.
    three_band_settings<float> const d = abyss_laws::damping(0.8f, 0.8f);
    EXPECT_NEAR(d.c0, 0.932, 1e-6);
    EXPECT_NEAR(d.c1, 0.492, 1e-6);
    EXPECT_NEAR(d.g0, 0.87, 1e-6);
    EXPECT_EQ(d.g1, 1.0f);
    EXPECT_NEAR(d.g2, 0.8, 1e-6);
    // These integers pin the single-precision results, not the ideal ones: between 0.5 and 1 a
    // float moves in steps of 8 in Q27, so 0.932 gives 125090920 where exact arithmetic gives
    // about 125090922.5.
    EXPECT_EQ(to_q27(d.c0), 125090920);
    EXPECT_EQ(to_q27(d.c1), 66035120);
    EXPECT_EQ(to_q27(d.g0), 116769424);
    EXPECT_EQ(to_q27(d.g2), 107374184);
    // The other ends of the controls.
    three_band_settings<float> const low = abyss_laws::damping(0.0f, 1.0f);
    EXPECT_NEAR(low.c0, 0.9, 1e-6);
    EXPECT_NEAR(low.c1, 0.42, 1e-6);
    EXPECT_NEAR(low.g0, 0.55, 1e-6);
    EXPECT_NEAR(low.g2, 0.85, 1e-6);
}

TEST(turbozerb_abyss, output_weights)
{
    // t = 0.06 character - 1, g0 = t^2, h0 = 1 - g0, p = g0 h0, m = p (1 + 1.4186 p); G = (g0 + m)^2,
    // H = (h0 + m)^2.
    struct case_ {
        float character;
        q27 g;
        q27 h;
    };
    // The direct weight rises slightly above 1 with character: at 1, t = -0.94, g0 = 0.8836 and m
    // is about 0.118, so G is about 1.0029, or 134609247 against 134217728 for one. The
    // fixed-point format needs that headroom.
    for (auto const& c : {case_{0.0f, q27_one, 0}, case_{0.5f, 134457741, 1903651}, case_{1.0f, 134609247, 7365406}}) {
        double const t = 0.06 * c.character - 1.0;
        double const g0 = t * t;
        double const h0 = 1.0 - g0;
        double const p = g0 * h0;
        double const m = p * (1.0 + 1.4186 * p);
        double const g = (g0 + m) * (g0 + m);
        double const h = (h0 + m) * (h0 + m);

        auto const fixed = abyss_laws::output_weights(to_q27(c.character));
        EXPECT_EQ(fixed.direct, c.g) << c.character;
        EXPECT_EQ(fixed.cross, c.h) << c.character;
        // The tolerance of 2e-7 is about 27 steps of Q27, room for the rounding of the chained
        // products.
        EXPECT_NEAR(fixed.direct * 0x1p-27, g, 2e-7) << c.character;
        EXPECT_NEAR(fixed.cross * 0x1p-27, h, 2e-7) << c.character;

        auto const single = abyss_laws::output_weights(c.character);
        EXPECT_NEAR(single.direct, g, 1e-6) << c.character;
        EXPECT_NEAR(single.cross, h, 1e-6) << c.character;
    }
    // Exact, not near: t = -1 makes h0, p and m zero. The character 0 test below relies on it when
    // it compares output words for equality.
    EXPECT_EQ(abyss_laws::output_weights(0.0f).direct, 1.0f);
    EXPECT_EQ(abyss_laws::output_weights(0.0f).cross, 0.0f);
}

// ---- engines ----

template <class M>
using abyss_rig = engine_rig<algorithm::abyss, M>;

template <class M>
class turbozerb_abyss_engine : public flushed_typed<M> {};
using modes = testing::Types<fixed16, float16, float32>;
TYPED_TEST_SUITE(turbozerb_abyss_engine, modes);

// The allpasses pass part of their input at once, so only the plain delays count: 4627 frames on
// the left and 4887 on the right. Character mixes the right branch into the left output, but that
// arrives 260 frames later and cannot move the first sample.
TYPED_TEST(turbozerb_abyss_engine, impulse_arrives_after_the_branch_delays_at_any_character)
{
    // Left: branch A's delays 2819 and 1021 and its end line's 787; right: 3191, 1049 and 647.
    for (float character : {0.0f, 0.5f, 1.0f}) {
        abyss_rig<TypeParam> rig({0.5f, character, 0.0f, 0.8f, 0.8f});
        auto const y = rig.run(impulse(5000));
        EXPECT_EQ(first_non_zero(y, true), 2819u + 1021u + 787u) << character;
        EXPECT_EQ(first_non_zero(y, false), 3191u + 1049u + 647u) << character;
    }
}

TYPED_TEST(turbozerb_abyss_engine, silence_gives_exact_zeros)
{
    expect_silence_gives_exact_zeros<algorithm::abyss, TypeParam>(6000);
}

TYPED_TEST(turbozerb_abyss_engine, block_size_and_stereo_stream_change_nothing)
{
    // With blocks of 32 the 33 samples read from line 8 cover its whole ring.
    expect_block_sizes_change_nothing<algorithm::abyss, TypeParam>(9000);
}

TYPED_TEST(turbozerb_abyss_engine, an_empty_call_touches_nothing)
{
    expect_empty_calls_touch_nothing<algorithm::abyss, TypeParam>();
}

TYPED_TEST(turbozerb_abyss_engine, decay_stream_leaves_with_the_loop_gain)
{
    // The lambda is generic because the law has a Q27 and a float overload, and the argument's
    // type picks the one to use.
    expect_decay_stream_leaves_through<algorithm::abyss, TypeParam>([](auto d) { return abyss_laws::loop_gain(d); });
}

TYPED_TEST(turbozerb_abyss_engine, character_0_outputs_the_end_lines)
{
    // Frame by frame, the left output is what branch A's end line returns at 787 frames and the right
    // what branch B's returns at 647: after the frame's write these are the lines' oldest words.
    using rig_t = abyss_rig<TypeParam>;
    // The second setting is the character. At 0 the left output takes branch A with weight 1 and
    // branch B with weight 0, so words can be compared without rounding.
    rig_t rig({0.8f, 0.0f, 0.5f, 0.8f, 0.8f});
    turbozerb_test::noise n(3);
    std::vector<float_frame> x(6000);
    for (auto& f : x)
        f = {n.next(0.7f), n.next(0.7f)};
    auto const y = rig.run(x, 1);
    typename rig_t::S oldest_a{};
    typename rig_t::S oldest_b{};
    // The frame read its output 787 back before writing; the write moves that word to 788 back,
    // the line's full length. The next write would replace it, so it must be read now. The same
    // holds for 647 and 648 below.
    rig.e->lines[15].read(&oldest_a, 1, 788);
    rig.e->lines[23].read(&oldest_b, 1, 648);
    EXPECT_EQ(y.back().left, oldest_a);
    EXPECT_EQ(y.back().right, oldest_b);
    // Guards against a pass in which both outputs come from one line or are all zero.
    EXPECT_NE(y.back().left, y.back().right);

    // Every frame, not only the last: run on, comparing after each one.
    for (int i = 0; i < 300; ++i) {
        float_frame const f{n.next(0.7f), n.next(0.7f)};
        // One frame per call, on the same rig: the lines keep their contents from the run above,
        // and each oldest word is still there to compare.
        auto const z = rig.run({f}, 1);
        rig.e->lines[15].read(&oldest_a, 1, 788);
        rig.e->lines[23].read(&oldest_b, 1, 648);
        ASSERT_EQ(z[0].left, oldest_a) << i;
        ASSERT_EQ(z[0].right, oldest_b) << i;
    }
}

// ---- the modes against each other ----

template <class M>
std::vector<double> tail_of(std::vector<std::size_t>& firsts)
{
    abyss_rig<M> rig({0.5f, 0.5f, 0.0f, 0.8f, 0.8f});
    // 4627 is the left output's first arrival, so the 2048 frames after it hold the start of the
    // tail; the right output stays silent for the first 260 of them.
    auto const y = rig.run(impulse(4627 + 2048));
    firsts.push_back(first_non_zero(y, true));
    firsts.push_back(first_non_zero(y, false));
    std::vector<double> tail;
    for (std::size_t n = 4627; n < y.size(); ++n) {
        // Left and right are interleaved as doubles, so the tails of different modes line up index
        // by index.
        tail.push_back(abyss_rig<M>::value(y[n].left));
        tail.push_back(abyss_rig<M>::value(y[n].right));
    }
    return tail;
}

TEST_F(flushed, turbozerb_abyss_modes_agree_on_an_impulse_tail)
{
    std::vector<std::size_t> fixed_firsts;
    std::vector<std::size_t> half_firsts;
    std::vector<std::size_t> single_firsts;
    auto const fixed = tail_of<fixed16>(fixed_firsts);
    auto const half = tail_of<float16>(half_firsts);
    auto const single = tail_of<float32>(single_firsts);
    // Arrival times are compared first, since a tail shifted by one frame would make the level
    // differences below meaningless.
    EXPECT_EQ(fixed_firsts, single_firsts);
    EXPECT_EQ(half_firsts, single_firsts);
    double const fixed_db = relative_rms_db(fixed, single);
    double const half_db = relative_rms_db(half, single);
    std::cout << "Abyss tail against 32-bit float: 16-bit fixed " << fixed_db << " dB, 16-bit float " << half_db
              << " dB\n";
    // Both stay well below the -25 dB (fixed) and -40 dB (16-bit float) the word lengths allow: the
    // margins catch a wrong fixed-point step, which float-only checks cannot see.
    EXPECT_LT(fixed_db, -50.0);
    EXPECT_LT(half_db, -48.0);
}

// ---- the 32-bit float engine against a frame-by-frame model in double ----

// The network one frame at a time in double, every line a whole history.
class abyss_model : network_model<algorithm::abyss> {
public:
    abyss_model(std::size_t frames, settings const& s) : network_model(frames, s) {}

    // Computes one frame from the formulas written out again in double, not from abyss_laws, so a
    // wrong constant in the engine's laws shows as a difference.
    float_frame step(float_frame in)
    {
        settings const& f = s_;
        std::array<float, 4> const w = next_lfo_values();
        // The modulation in single precision, as the float engine forms the read positions from it.
        double const ch = f.character;
        float const s0 = w[0];
        float const s1 = w[1] * (0.5f + 0.5f * f.character);
        float const s2 = w[2] * (1.0f - 0.75f * f.mod);
        float const s3 = w[3] * (1.0f - 0.75f * f.mod);
        double const g = 0.98 - 0.38 * (1.0 - f.decay) * (1.0 - f.decay);
        // Order: the low and high crossover coefficients, then the low and high gains. The middle
        // gain is always 1 and has no entry.
        eq_ = {0.9 + 0.05 * f.lf * f.lf, 0.62 - 0.2 * f.hf * f.hf, 0.55 + 0.4 * f.lf, 0.6 + 0.25 * f.hf};

        lowpass_ = 0.3 * lowpass_ + 0.7 * (0.5 * (in.left + in.right));
        double d = lowpass_;
        d = allpass(1, 147, -0.707, d);
        d = allpass(2, 183, 0.707, d);
        d = allpass(3, 389, -0.6, d);
        d = allpass(4, 401, 0.6, d);

        double const back33 = at(8, 33);
        double const back32 = at(8, 32);
        double e = swept_allpass(5, 1367, 141, s1, 0.35, 0.5 * d + back33);
        e = equalise(0, e);
        write(8, swept_allpass(7, 1787, 261, s0, 0.5, e * g));
        // The two are only used as a sum and a difference: 0.25 (kept + fed) = -0.33 e goes to
        // branch A and 0.25 (kept - fed) = -0.17 back32 to branch B.
        double const kept = -0.66 * e - 0.34 * back32;
        double const fed = -0.66 * e + 0.34 * back32;

        double const a_far = at(15, 788);
        double const a_near = at(15, 787);
        double const b_far = at(23, 648);
        double const b_near = at(23, 647);
        double const k = 0.618 + 0.178 * ch;

        // The branches feed each other: A takes B's end line and B takes A's, each at its full
        // length, while the outputs read one frame nearer.
        write(15, branch(9, s2, k, g, 1, tank_input(b_far, d, 0.25 * (kept + fed), ch), {977, 51, 2819, 863, 1021, 1453}));
        double x = branch(16, s3, k, g, 2, tank_input(a_far, d, 0.25 * (kept - fed), ch), {947, 67, 3191, 887, 1049, 1367});
        // Branch B alone loses its slow content: a one-pole follower is subtracted before the end
        // line.
        highpass_ = 0.98 * highpass_ + 0.02 * x;
        write(23, x - highpass_);

        double const t = 0.06 * ch - 1.0;
        double const g0 = t * t;
        double const h0 = 1.0 - g0;
        double const p = g0 * h0;
        double const m = p * (1.0 + 1.4186 * p);
        // Ends the frame after the last write; the end-line values returned below were read before
        // it.
        next_frame();
        return {static_cast<float>((g0 + m) * (g0 + m) * a_near + (h0 + m) * (h0 + m) * b_near),
            static_cast<float>(b_near)};
    }

private:
    static double tank_input(double end, double d, double q, double ch)
    {
        // At character 0 the result is p and q has no effect; at 1 it is the mean of the two. With
        // end 0.4, d 0.2 and q 0.1, p is 0.5 and character 1 gives 0.3.
        double const p = end + 0.5 * d;
        return p + 0.5 * ch * (q - p);
    }

    double equalise(int which, double x)
    {
        // Two cascaded low-passes split x into l2, l1 - l2 and x - l1, which add up to x again
        // when every gain is 1. Each equaliser keeps its own pair of states, so `which` must
        // differ per place: 0 before the tank, 1 and 2 in the branches.
        auto& [l1, l2] = eq_state_[which];
        l1 = eq_[1] * l1 + (1.0 - eq_[1]) * x;
        l2 = eq_[0] * l2 + (1.0 - eq_[0]) * l1;
        return eq_[2] * l2 + (l1 - l2) + eq_[3] * (x - l1);
    }

    double branch(int first, float s, double k, double g, int eq, double x, std::array<double, 6> const& lengths)
    {
        // The lengths are the swept allpass's base and sweep, then delay, allpass, delay, allpass.
        // The loop gain applies after each of the two delays, so one pass through a branch takes
        // it twice: 0.885 squared, about 0.78, at decay 0.5.
        x = swept_allpass(first, lengths[0], lengths[1], s, k, x);
        double y = at(first + 1, static_cast<std::size_t>(lengths[2]));
        write(first + 1, x);
        x = equalise(eq, y) * g;
        x = allpass(first + 3, static_cast<std::size_t>(lengths[3]), -k, x);
        y = at(first + 4, static_cast<std::size_t>(lengths[4]));
        write(first + 4, x);
        return allpass(first + 5, static_cast<std::size_t>(lengths[5]), 0.618, y * g);
    }

    std::array<std::array<double, 2>, 3> eq_state_{};
    std::array<double, 4> eq_{};
    double lowpass_ = 0.0;
    double highpass_ = 0.0;
};

TEST_F(flushed, turbozerb_abyss_float_engine_follows_the_network)
{
    expect_follows_the_model_after_a_burst<algorithm::abyss, abyss_model>(12000, 11);
}

// ---- in the shell ----

struct abyss_in_shell : flushed {
    // Declared before the effect, so that it is destroyed after it.
    dynamics_kit::test_context context;
    std::unique_ptr<effect> fx = std::make_unique<effect>();
    abyss_in_shell() { fx->reset(context); }
};

TEST_F(abyss_in_shell, every_mode_gets_its_lines_from_the_engine_memory_and_rings)
{
    for (std::int32_t mode : {0, 1, 2}) {
        fx->set_mode(mode);
        fx->set_algorithm(static_cast<std::int32_t>(algorithm::abyss));
        EXPECT_EQ(fx->clock_rate, 25200u);
        auto const* front = fx->engine_memory.data;
        auto look = [](auto* e) { return std::pair{e->carved, reinterpret_cast<std::byte const*>(e->lines[1].memory)}; };
        void* held = fx->engine.get();
        // The engine is held without its type, so each cast must name the engine that its mode
        // selects; a wrong pairing would be undefined behaviour.
        auto const [carved, first_line] = mode == 0 ? look(static_cast<engine<algorithm::abyss, fixed16>*>(held))
            : mode == 1                             ? look(static_cast<engine<algorithm::abyss, float16>*>(held))
                                                    : look(static_cast<engine<algorithm::abyss, float32>*>(held));
        EXPECT_TRUE(carved) << mode;
        EXPECT_EQ(first_line, front) << mode;

        // An impulse, then the tail: nothing before the shorter branch, energy after it.
        std::vector<float> frames(2 * 6000, 0.0f);
        frames[0] = frames[1] = 0.5f;
        fx->dyn_gain = {1.0f, 1.0f};
        // 6000 is 187 chunks of 32 and a last one of 16.
        for (unsigned at = 0; at < 6000; at += 32)
            fx->run_chunk(frames.data() + 2 * at, std::min(32u, 6000u - at));
        double early = 0.0;
        double late = 0.0;
        for (std::size_t n = 0; n < 6000; ++n) {
            double const e2 = frames[2 * n] * frames[2 * n] + frames[2 * n + 1] * frames[2 * n + 1];
            (n < 4627 ? early : late) += e2;
        }
        // The buffer is input and output at once: an impulse left in place would add 0.5 here, so
        // this also checks that no dry signal remains.
        EXPECT_EQ(early, 0.0) << mode;
        EXPECT_GT(late, 1e-4) << mode;
        // Each later pass thus starts from algorithm 0 and has to select this one again in its own
        // mode.
        fx->set_algorithm(0);
    }
}

} // namespace
