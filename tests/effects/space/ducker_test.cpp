#include "effects/space/ducker.h"

#include "support/delay_test_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace delay_kit;

// The smallest user: its routine copies the input, so the output is the input times the gain.
struct copying_effect : qelm::add_ducker<> {
    std::vector<unsigned> routine_runs;

    void reset(qelm::plugin_context& context) { reset_ducker(context); }
    void process(qelm::xspan<float*> outs, qelm::xspan<float const*> ins, unsigned samples)
    {
        process_ducked(outs, ins, samples, [this](float* l, float* r, float const* in_l, float const* in_r, unsigned n) {
            routine_runs.push_back(n);
            std::copy_n(in_l, n, l);
            std::copy_n(in_r, n, r);
        });
    }
};

// The gain smoother's time constant: 25.1 ms - 25 ms × s², s the speed as a fraction.
double smoother_seconds(double speed) { return 0.0251 - 0.025 * speed * speed; }
double follower_seconds(double speed) { return 0.6 * speed * speed + 0.0001; }

TEST(ducker, a_fresh_effect_fades_in_with_the_smoother_from_silence)
{
    test_context context;
    copying_effect fx{};
    fx.reset(context);
    auto const out = render(fx, wave(2000, 0.5f));
    // Gain from 0 toward 1: 1 - c^(k+1) after sample k, c = exp(-1 / (24.85 ms × rate)).
    double const c = std::exp(-1.0 / (smoother_seconds(0.1) * rate));
    EXPECT_NEAR(out.l[0] / 0.5, 8.38e-4, 0.005e-4);
    EXPECT_NEAR(out.l[0] / 0.5, 1.0 - c, 1e-9);
    EXPECT_NEAR(out.l[1192] / 0.5, 1.0 - std::exp(-1.0), 0.001); // 63.2 % after 1193 samples
    EXPECT_NEAR(out.l[1192] / 0.5, 1.0 - std::pow(c, 1193), 1e-6);
}

TEST(ducker, a_level_above_the_threshold_is_brought_down_to_it_channel_by_channel)
{
    struct level_case {
        char const* what;
        float threshold_db;
        float left;  // DC levels
        float right;
        double left_gain;
        double right_gain;
    };
    double const t6 = std::pow(10.0, -6.0 / 20.0);
    level_case const cases[] = {
        {"twice the threshold settles at 0.5", -6.0f, static_cast<float>(2.0 * t6), 0.0f, 0.5, 1.0},
        {"each channel by its own level", -6.0f, 0.0f, static_cast<float>(4.0 * t6), 1.0, 0.25},
        {"-40 dB is a gain of 0.01 on the threshold", -40.0f, 0.1f, 0.005f, 0.1, 1.0},
        {"below the threshold nothing moves", 0.0f, 0.999f, 0.5f, 1.0, 1.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        test_context context;
        copying_effect fx{};
        fx.reset(context);
        fx.set_ducking_threshold(c.threshold_db);
        auto const out = render(fx, wave(seconds(1.0), c.left), wave(seconds(1.0), c.right));
        if (c.left != 0.0f) {
            EXPECT_NEAR(out.l.back() / c.left, c.left_gain, 1e-5);
        }
        if (c.right != 0.0f) {
            EXPECT_NEAR(out.r.back() / c.right, c.right_gain, 1e-5);
        }
        EXPECT_NEAR(fx.ducking_gain(0), c.left_gain, 1e-5);
        EXPECT_NEAR(fx.ducking_gain(1), c.right_gain, 1e-5);
    }
}

TEST(ducker, at_the_default_threshold_a_full_scale_square_is_never_lowered)
{
    test_context context;
    copying_effect fx{};
    fx.reset(context);
    auto const in = square(1.0, 100.0, seconds(1.0));
    auto const out = render(fx, in);
    // The gain only ever rises from its start at 0 and ends at 1.
    double previous = 0.0;
    for (std::size_t k = 0; k < in.size(); ++k) {
        double const gain = out.l[k] / in[k];
        ASSERT_GE(gain, previous - 1e-7) << k;
        previous = gain;
    }
    EXPECT_NEAR(previous, 1.0, 1e-6);
}

TEST(ducker, the_speed_trades_follower_averaging_for_gain_speed)
{
    // A level step from silence to 4 × threshold: the follower's mean square and the smoother's gain
    // follow their one-pole laws; with the follower at 0.1 ms (speed 0) the gain is the smoother's
    // step response toward 1/4, and at speed 100 the follower is slow (600.1 ms) and the gain quick.
    struct speed_case {
        float speed;
        std::size_t at; // samples after the step
    };
    for (auto const c : {speed_case{0.0f, 2400}, speed_case{100.0f, 2400}, speed_case{50.0f, 4800}}) {
        SCOPED_TRACE(c.speed);
        test_context context;
        copying_effect fx{};
        fx.reset(context);
        fx.set_ducking_threshold(-12.0f);
        fx.set_ducking_speed(c.speed);
        double const threshold = std::pow(10.0, -12.0 / 20.0);
        float const level = static_cast<float>(4.0 * threshold);
        std::size_t const settle = seconds(1.0);
        auto const in = joined(silence(settle), wave(c.at, level));
        auto const out = render(fx, in);

        double const s = c.speed * 0.01;
        double const cf = std::exp(-1.0 / (follower_seconds(s) * rate));
        double const cs = std::exp(-1.0 / (smoother_seconds(s) * rate));
        double ms = 0.0;
        double gain = 1.0;
        double const x2 = static_cast<double>(level) * level;
        for (std::size_t k = 0; k < c.at; ++k) {
            ms = x2 + cf * (ms - x2);
            double const rms = std::sqrt(ms);
            double const target = threshold <= rms ? threshold / rms : 1.0;
            gain = target + cs * (gain - target);
        }
        EXPECT_NEAR(out.l.back() / level, gain, 2e-4);
    }
}

TEST(ducker, a_block_runs_the_routine_in_sub_blocks_of_32)
{
    test_context context;
    copying_effect fx{};
    fx.reset(context);
    render(fx, wave(33, 0.1f), 33);
    EXPECT_EQ(fx.routine_runs, (std::vector<unsigned>{32, 1}));
    fx.routine_runs.clear();
    render(fx, wave(128, 0.1f), 128);
    EXPECT_EQ(fx.routine_runs, (std::vector<unsigned>{32, 32, 32, 32}));
}

TEST(ducker, a_reset_starts_the_running_gain_from_a_fresh_stages)
{
    // A prepare: threshold back to 12 dB and the gain back at 0, fading in as a new stage does, whether
    // the running gain was settled or left unusable by garbage input.
    test_context context;
    copying_effect fresh{};
    fresh.reset(context);
    auto const want = render(fresh, wave(seconds(0.5), 0.5f));
    for (float const level : {0.5f, 1e30f}) {
        copying_effect fx{};
        fx.reset(context);
        fx.set_ducking_threshold(-20.0f);
        render(fx, wave(seconds(0.5), level));
        ASSERT_LT(fx.ducking_gain(0), 0.5) << level;
        fx.reset(context);
        EXPECT_FLOAT_EQ(fx.ducking_threshold_db, 12.0f) << level;
        EXPECT_EQ(fx.ducking_gain(0), 0.0) << level;
        auto const out = render(fx, wave(seconds(0.5), 0.5f));
        EXPECT_EQ(out.l, want.l) << level;
        EXPECT_NEAR(out.l.back(), 0.5f, 1e-6) << level;
    }
}

TEST(ducker, the_delivery_hands_over_the_pair_only_when_it_changed)
{
    namespace p = qelm::parameters;
    parameter_bank bank;
    test_context context;
    copying_effect fx{};
    fx.reset(context);
    bank.set<p::bbd_echo_ducking_threshold>(-40.0f);
    bank.set<p::bbd_echo_ducking_speed>(0.0f);
    qelm::deliver_ducking<p::bbd_echo_ducking_threshold, p::bbd_echo_ducking_speed>(fx, bank.params(), 0);
    EXPECT_EQ(fx.ducking_threshold_db, -40.0f);
    EXPECT_EQ(fx.ducking_speed_percent, 0.0f);
    // Speed 0: a 0.1 ms follower, so a step of 0.1 reads as 0.1 at once and the gain heads for 0.1 with
    // the 25.1 ms smoother.
    auto const out = render(fx, wave(seconds(0.5), 0.1f));
    EXPECT_NEAR(out.l.back() / 0.1f, 0.1, 1e-5);
}

} // namespace
