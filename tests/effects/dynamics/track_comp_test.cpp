#include "effects/dynamics/track_comp.h"

#include "support/dynamics_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace dynamics_kit;
using qelm::vindrel::track_comp;

enum autogain { on = 0, off = 1 };

struct settings {
    double threshold_db = -20.0;
    double ratio = 4.0;
    double attack_ms = 10.0;
    double release_ms = 200.0;
    double knee_db = 0.0;
    double sidechain_hz = 70.0;
    double feedback = 0.0;
    double window_ms = 50.0;
    double input_gain_db = 0.0;
    double trim_db = 0.0;
    double range_db = -40.0;
    double saturation = 0.0;
    double link = 0.0;
    int autogain = off;
};

void configure(track_comp& fx, settings const& s)
{
    fx.set_threshold(s.threshold_db);
    fx.set_ratio(s.ratio);
    fx.set_attack(s.attack_ms);
    fx.set_release(s.release_ms);
    fx.set_knee(s.knee_db);
    fx.set_sidechain_frequency(s.sidechain_hz);
    fx.set_feedback(s.feedback);
    fx.set_window(s.window_ms);
    fx.set_input_gain(s.input_gain_db);
    fx.set_trim(s.trim_db);
    fx.set_range(s.range_db);
    fx.set_saturation(s.saturation);
    fx.set_link(s.link);
    fx.set_autogain(s.autogain);
}

// 1 - 1/t(z) with t = 1 + |z| + z^2 + 0.58576695 |z|^3 + 0.55442112 z^4 + 0.057481508 |z|^7.
double shaped(double z)
{
    double const a = std::abs(z);
    double const t =
        1.0 + a + a * a + 0.58576695 * std::pow(a, 3) + 0.55442112 * std::pow(a, 4) + 0.057481508 * std::pow(a, 7);
    return 1.0 - 1.0 / t;
}

// A 1 kHz sine of 0.5 has an RMS of -9.03 dB; 10.97 dB over -20 dB at ratio 4 leaves a quarter.
double const windowed_reduction_db = 0.75 * (db(0.5 / std::sqrt(2.0)) + 20.0);

struct settle_case {
    char const* what;
    settings s;
    double amplitude;
    double expected;
    double tolerance_db;
};

TEST(track_comp, a_steady_sine_settles_at_the_curve_of_its_level)
{
    // The 50 ms window leaves a ripple of a few hundredths of a dB on the level of a 1 kHz sine.
    settle_case const cases[] = {
        {"ratio 4, RMS window: 0.1939", {}, 0.5, 0.1939, 0.05},
        {"the same through the law", {}, 0.5, 0.5 * std::pow(10.0, -windowed_reduction_db / 20.0), 0.02},
        {"autogain On adds 0.4 |threshold| |1 - 1/ratio| = 6 dB", {.autogain = on}, 0.5,
         0.5 * std::pow(10.0, (6.0 - windowed_reduction_db) / 20.0), 0.02},
        {"range -10 dB stops the reduction there exactly", {.ratio = 20.0, .range_db = -10.0}, 0.5,
         static_cast<float>(0.5 * std::pow(10.0, -0.5)), 1e-6},
        {"feedback 100 %: the reduction that meets the law at the output level", {.feedback = 100.0}, 0.5,
         0.5 * std::pow(10.0, -windowed_reduction_db / 1.75 / 20.0), 0.05},
        {"below 1:1 the curve expands below the threshold", {.threshold_db = 0.0, .ratio = 0.8}, 0.5,
         0.5 * std::pow(10.0, 0.25 * (db(0.5 / std::sqrt(2.0))) / 20.0), 0.02},
        {"input gain and trim cancel at ratio 1", {.ratio = 1.0, .input_gain_db = 12.0, .trim_db = -12.0}, 0.5, 0.5,
         1e-6},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        test_context context;
        track_comp fx;
        fx.reset(context);
        configure(fx, c.s);
        auto const out = render(fx, sine(c.amplitude, 1000.0, seconds(1.5)));
        EXPECT_NEAR(db(tail_peak(out.l, seconds(0.05))), db(c.expected), c.tolerance_db);
        EXPECT_EQ(out.l, out.r);
    }
}

TEST(track_comp, the_curve_has_a_quadratic_knee_and_a_floor_at_the_range)
{
    struct point {
        double threshold_db;
        double ratio;
        double knee_db;
        double range_db;
        double level_db;
        double gain_db;
    };
    point const points[] = {
        {-20.0, 4.0, 0.0, -40.0, -30.0, 0.0},
        {-20.0, 4.0, 0.0, -40.0, 0.0, -15.0},
        {-20.0, 4.0, 10.0, -40.0, -25.0, 0.0},        // the knee's lower edge
        {-20.0, 4.0, 10.0, -40.0, -20.0, -0.9375},    // the middle: 0.75 * 0.5 * 5 * -5 / 10
        {-20.0, 4.0, 10.0, -40.0, -15.0, -3.75},      // the upper edge meets the line
        {-60.0, 20.0, 0.0, -40.0, 60.0, -114.0},      // -40 is no limit
        {-60.0, 20.0, 0.0, -39.0, 60.0, -39.0},
        {0.0, 0.8, 0.0, -40.0, -20.0, -5.0},          // expansion below the threshold
        {0.0, 0.8, 0.0, -40.0, 10.0, 0.0},
        {0.0, 0.8, 4.0, -40.0, 0.0, 0.125},           // inside the knee the expander's bump is positive
    };
    for (auto const& p : points) {
        test_context context;
        track_comp fx;
        fx.reset(context);
        configure(fx, {.threshold_db = p.threshold_db, .ratio = p.ratio, .knee_db = p.knee_db, .range_db = p.range_db});
        EXPECT_NEAR(fx.static_curve().gain_db(p.level_db), p.gain_db, 1e-12)
            << p.threshold_db << " " << p.ratio << " " << p.knee_db << " " << p.level_db;
    }
}

TEST(track_comp, saturation_shapes_by_its_polynomial_and_mixes_by_its_fraction)
{
    // Ratio 1: no reduction, the smoothed gain settles at 1 and the drive at 1. The 1 kHz peaks pass
    // the 0.9 Hz DC blocker unchanged.
    struct shape_case {
        double amplitude;
        double saturation;
        double expected;
    };
    shape_case const cases[] = {
        {0.1, 100.0, shaped(0.1)}, {0.5, 100.0, shaped(0.5)}, {1.0, 100.0, shaped(1.0)},
        {1.0, 50.0, 0.5 * shaped(1.0) + 0.5}, {1.0, 25.0, 0.25 * shaped(1.0) + 0.75},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amplitude << " at " << c.saturation << " %");
        test_context context;
        track_comp fx;
        fx.reset(context);
        configure(fx, {.threshold_db = 0.0, .ratio = 1.0, .saturation = c.saturation});
        auto const out = render(fx, sine(c.amplitude, 1000.0, seconds(1.0)));
        EXPECT_NEAR(tail_peak(out.l, seconds(0.05)), c.expected, 1e-4 * c.expected);
    }
}

TEST(track_comp, link_shares_the_level_of_both_keys)
{
    std::size_t const n = seconds(1.5); // the envelope comes down from 0 dB with the 200 ms release
    auto const loud = sine(0.5, 1000.0, n);
    auto const quiet = sine(0.01, 1000.0, n);
    struct link_case {
        double link;
        double right_expected;
    };
    // Unlinked the quiet right channel lies below the threshold; linked it takes the loud key's
    // reduction (sqrt(l^2 + r^2) is the left level within 0.002 dB).
    double const reduced = 0.01 * std::pow(10.0, -windowed_reduction_db / 20.0);
    for (auto const c : {link_case{0.0, 0.01}, link_case{100.0, reduced}}) {
        SCOPED_TRACE(c.link);
        test_context context;
        track_comp fx;
        fx.reset(context);
        configure(fx, {.link = c.link});
        auto const out = render(fx, loud, quiet);
        EXPECT_NEAR(db(tail_peak(out.r, seconds(0.05))), db(c.right_expected), 0.02);
    }
}

TEST(track_comp, delivery_turns_autogain_off_and_reaches_every_setting)
{
    // The reset leaves autogain "On"; the parameter's default "Off" is delivered.
    namespace p = qelm::parameters;
    parameter_bank bank;
    int const ch = 5;
    bank.set<p::track_comp_compthresh>(-20.0f, ch);
    bank.set<p::track_comp_compknee>(0.0f, ch);
    bank.set<p::track_comp_compwindow>(50.0f, ch);
    bank.set<p::track_comp_compfeedbk>(0.0f, ch);
    bank.set<p::track_comp_linkamount>(0.0f, ch);
    bank.set<p::track_comp_saturation>(0.0f, ch);
    test_context context;
    qelm::effect_class_t<39> fx;
    fx.reset(context);
    qelm::effect_delivery<39>::deliver(fx, bank.params(), ch, context);
    auto const out = render(fx, sine(0.5, 1000.0, seconds(1.5)));
    EXPECT_NEAR(db(tail_peak(out.l, seconds(0.05))), db(0.1939), 0.05);
}

TEST(track_comp, silence_stays_silent_and_every_output_is_clean)
{
    test_context context;
    qelm::effect_class_t<39> fx;
    fx.reset(context);
    fx.set(qelm::oversampled_amount_tag{}, 2);
    configure(fx, {.threshold_db = -60.0, .ratio = 20.0, .attack_ms = 0.001, .feedback = 100.0, .window_ms = 0.0,
               .input_gain_db = 24.0, .trim_db = 24.0, .saturation = 100.0, .link = 100.0, .autogain = on});
    auto const out = render(fx, tone_in_silence(0.1, 3.0), 3);
    EXPECT_TRUE(clean(out.l));
    EXPECT_TRUE(clean(out.r));
    EXPECT_EQ(peak(out.l, 0, 1000), 0.0);
    EXPECT_LT(tail_peak(out.l, seconds(0.5)), 1e-5) << "the DC blocker's tail dies away";
}

} // namespace
