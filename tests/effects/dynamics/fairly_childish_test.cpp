/*
 * Checks a compressor whose ratio grows with the overshoot by comparing rendered output with a
 * closed-form law restated here in decibels. Square waves are the main input because their
 * magnitude is constant, so the detected level is known and the output magnitude gives the gain
 * directly. Tests that configure the effect directly reset it first, then push a whole `settings`
 * value through `configure`. Steady levels are checked first, then attack and release, and finally
 * parameter delivery and silence.
 */
#include "effects/dynamics/fairly_childish.h"

#include "support/dynamics_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace dynamics_kit;
using qelm::brandoke::fairly_childish;

// The variable-ratio law: `over` dB above the threshold is reduced by over * K / (1 + K), with
// K = 19 sqrt(over / (0.8 bias)).
double reduction_db(double over_db, double bias)
{
    // The ratio is 1 + K, so it climbs from 1 at the threshold. `over_db` must not be negative, or
    // the square root yields NaN; `law` clamps it for that reason.
    double const k = 19.0 * std::sqrt(over_db / (0.8 * bias));
    return over_db * k / (1.0 + k);
}

// Worked example: 0.5 is 13.98 dB over -20 dB, and bias 70 gives K = 9.49, a reduction of 12.65 dB
// and an output of 0.1166.
double law(double amplitude, double threshold_db, double bias, double makeup_db = 0.0)
{
    double const over = std::max(0.0, db(amplitude) - threshold_db);
    return amplitude * std::pow(10.0, (makeup_db - reduction_db(over, bias)) / 20.0);
}

// The expectations below write the default threshold and bias out as 20.0 and 70.0, so changing a
// default here means changing them too. Designated initializers must keep this member order.
struct settings {
    double threshold_db = -20.0;
    double bias = 70.0;
    double time_constant = 1.0;
    double window_us = 100.0;
    double makeup_db = 0.0;
    int mid_side = 0;
};

void configure(fairly_childish& fx, settings const& s)
{
    fx.set_threshold(s.threshold_db);
    fx.set_bias(s.bias);
    fx.set_time_constant(s.time_constant);
    fx.set_rms_window(s.window_us);
    fx.set_makeup(s.makeup_db);
    fx.set_mid_side(s.mid_side);
}

TEST(fairly_childish, steady_squares_settle_at_the_variable_ratio_law)
{
    struct settle_case {
        char const* what;
        settings s;
        double left;
        double right;
        double expected_left;
    };
    // These levels are exact in decibels, so the overshoots are exactly 56 and 14 dB and K comes
    // out as 19 and 9.5. An amplitude of 0.5 would be 13.98 dB over instead.
    double const minus_4_db = std::pow(10.0, -4.0 / 20.0);
    double const minus_6_db = std::pow(10.0, -6.0 / 20.0);
    settle_case const cases[] = {
        {"14 dB over at bias 70", {}, 0.5, 0.5, 0.11658},
        {"an overshoot equal to the bias term (56 dB) gives ratio 20", {.threshold_db = -60.0}, minus_4_db, minus_4_db,
         minus_4_db * std::pow(10.0, -56.0 * 19.0 / 20.0 / 20.0)},
        {"a quarter of it (14 dB) gives ratio 10.5", {}, minus_6_db, minus_6_db,
         minus_6_db * std::pow(10.0, -14.0 * 9.5 / 10.5 / 20.0)},
        {"a low bias compresses harder", {.bias = 5.0}, 0.5, 0.5, law(0.5, -20.0, 5.0)},
        {"threshold 0: make-up alone", {.threshold_db = 0.0, .makeup_db = 6.0}, 0.5, 0.5, 0.5 * std::pow(10.0, 0.3)},
        {"left/right detection: the louder channel", {}, 0.5, 0.0, law(0.5, -20.0, 70.0)},
        {"lat/vert detection: half of mid and side, 6 dB less here", {.mid_side = 1}, 0.5, 0.0,
         0.5 * std::pow(10.0, -reduction_db(db(0.25) + 20.0, 70.0) / 20.0)},
        {"lat/vert on a mono signal detects as left/right", {.mid_side = 1}, 0.5, 0.5, law(0.5, -20.0, 70.0)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        test_context context;
        fairly_childish fx;
        fx.reset(context);
        configure(fx, c.s);
        std::size_t const n = seconds(0.5);
        auto const out = render(fx, square(c.left, 100.0, n), square(c.right, 100.0, n));
        // 1e-5: the value quoted with five digits, and the float rounding.
        EXPECT_NEAR(tail_peak(out.l, seconds(0.05)), c.expected_left, 1e-5);
        // A silent right channel is fed in both detection modes. It must come out as exact zero,
        // so any leak from the left fails.
        if (c.right == 0.0) {
            EXPECT_EQ(tail_peak(out.r, seconds(0.05)), 0.0);
        }
    }
}

TEST(fairly_childish, the_time_constant_chooses_the_attack)
{
    // A 1 us window makes the detector follow the key at once, so after a step from below the
    // threshold to 14 dB over it the envelope is 14 (1 - c^(n+1)) dB at the n-th sample, c the attack
    // pole, and the output is the input reduced by the variable-ratio law at that envelope.
    struct attack_case {
        double time_constant;
        double attack_seconds;
    };
    // Time constants 1, 2 and 5 share an attack, as do 3 and 6; only the release test tells those
    // apart.
    attack_case const cases[] = {{1.0, 0.0002}, {2.0, 0.0002}, {3.0, 0.0004},
                                 {4.0, 0.0008}, {5.0, 0.0002}, {6.0, 0.0004}};
    double const over = db(0.5) + 20.0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.time_constant);
        test_context context;
        fairly_childish fx;
        fx.reset(context);
        configure(fx, {.time_constant = c.time_constant, .window_us = 1.0});
        std::size_t const step = seconds(0.05);
        // 0.05 lies 6 dB below the threshold, so the envelope is still at zero when the step
        // arrives.
        auto const in = joined(square(0.05, 100.0, step), square(0.5, 100.0, seconds(0.05)));
        auto const out = render(fx, in);
        double const attack = std::exp(-1.0 / (rate * c.attack_seconds));
        for (double fraction : {0.0, 0.5, 1.0, 2.0, 5.0}) {
            // Truncating to a whole sample costs no accuracy, since the expected envelope is
            // computed from the same n. At n = 0 one attack step has already been taken, hence the
            // exponent n + 1.
            auto const n = static_cast<std::size_t>(fraction * c.attack_seconds * rate);
            double const env = over * (1.0 - std::pow(attack, n + 1.0));
            EXPECT_NEAR(db(std::abs(out.l[step + n]) / 0.5), -reduction_db(env, 70.0), 1e-4)
                << fraction << " attack times after the step";
        }
    }
}

TEST(fairly_childish, the_time_constant_chooses_the_release)
{
    // 14 dB over, then below the threshold: 0.3 s after the drop the envelope is 14 e^(-0.3 / release).
    struct release_case {
        double time_constant;
        double release_seconds;
        double set_before; // a time constant set first (0: none)
    };
    // Constants 5 and 6 end only about 0.23 dB apart after 0.3 s, which the 0.05 dB tolerance
    // still separates. In the last row 3.5 must keep the 5 s release of constant 4.
    release_case const cases[] = {
        {1.0, 0.3, 0.0}, {2.0, 0.8, 0.0}, {3.0, 2.0, 0.0}, {4.0, 5.0, 0.0}, {5.0, 10.0, 0.0}, {6.0, 25.0, 0.0},
        {3.5, 5.0, 4.0}, // between the named values: the pair in force stays
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.time_constant);
        test_context context;
        fairly_childish fx;
        fx.reset(context);
        if (c.set_before != 0.0)
            configure(fx, {.time_constant = c.set_before});
        configure(fx, {.time_constant = c.time_constant});
        std::size_t const drop = seconds(0.5);
        auto const out = render(fx, joined(square(0.5, 100.0, drop), square(0.05, 100.0, seconds(0.3))));
        // For constant 1 the envelope falls from 13.98 to 5.14 dB, which leaves a reduction of
        // 4.38 dB.
        double const env = (db(0.5) + 20.0) * std::exp(-0.3 / c.release_seconds);
        EXPECT_NEAR(db(std::abs(out.l.back()) / 0.05), -reduction_db(env, 70.0), 0.05);
    }
}

TEST(fairly_childish, delivery_reaches_every_setting)
{
    parameter_bank bank;
    bank.set<qelm::parameters::fairly_childish_threshold>(-20.0f, 7);
    bank.set<qelm::parameters::fairly_childish_makeup>(6.0f, 7);
    // With the left channel alone driven, this setting shows in the level: detection at 0.25
    // reduces by 6.98 dB, where left/right detection would give 12.65 dB. Bias is not set here, so
    // the expected 70 relies on the bank's initial value.
    bank.set<qelm::parameters::fairly_childish_agc_range>(1.0f, 7);
    test_context context;
    qelm::effect_class_t<12> fx;
    fx.reset(context);
    qelm::effect_delivery<12>::deliver(fx, bank.params(), 7, context);
    auto const out = render(fx, square(0.5, 100.0, seconds(0.5)), silence(seconds(0.5)));
    EXPECT_NEAR(tail_peak(out.l, seconds(0.05)),
                0.5 * std::pow(10.0, (6.0 - reduction_db(db(0.25) + 20.0, 70.0)) / 20.0), 1e-5);
}

TEST(fairly_childish, silence_stays_silent_and_every_output_is_clean)
{
    for (int mid_side : {0, 1}) {
        test_context context;
        qelm::effect_class_t<12> fx;
        fx.reset(context);
        fx.set(qelm::oversampled_amount_tag{}, 4);
        // With bias 0.1, an overshoot of just 0.08 dB already gives ratio 20, and 30 dB of make-up
        // would magnify any stray nonzero sample about 32 times.
        configure(fx, {.threshold_db = -60.0, .bias = 0.1, .time_constant = 6.0, .window_us = 1.0, .makeup_db = 30.0,
                   .mid_side = mid_side});
        auto const out = render(fx, tone_in_silence(0.1, 0.3), 5);
        EXPECT_TRUE(clean(out.l));
        EXPECT_TRUE(clean(out.r));
        EXPECT_EQ(peak(out.l, 0, 1000), 0.0);
    }
}

} // namespace
