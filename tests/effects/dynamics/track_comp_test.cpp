#include "effects/dynamics/track_comp.h"

#include "support/distortion_rig.h"
#include "support/dynamics_test_kit.h"
#include "support/output_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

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

// The hard-knee law: gain in dB at an envelope level.
double hard_knee_db(double level_db, double threshold_db, double ratio)
{
    return std::min(0.0, (threshold_db - level_db) * (1.0 - 1.0 / ratio));
}

double one_pole(double milliseconds)
{
    return std::exp(-1000.0 / (rate * milliseconds));
}

TEST(track_comp, after_a_level_step_the_envelope_rises_with_the_attack_and_falls_with_the_release)
{
    // A key of constant magnitude: -40 dB until the envelope has come down from its reset value of
    // 0 dB, then 0 dB, then -40 dB again, each step through one sample at the mean amplitude. From
    // there the envelope follows env(n) = L + c^n (env_step - L), and the output is the input through
    // the hard knee (threshold -20 dB, ratio 4). 0.001 dB is the float output's rounding.
    struct time_case {
        double attack_ms;
        double release_ms;
    };
    double const quiet = 0.01;
    double const loud = 1.0;
    double const quiet_db = db(quiet);
    double const mean_db = db(0.5 * (quiet + loud));
    for (auto const c : {time_case{10.0, 200.0}, time_case{1.0, 50.0}, time_case{30.0, 100.0}}) {
        SCOPED_TRACE(testing::Message() << "attack " << c.attack_ms << " ms, release " << c.release_ms << " ms");
        settings const s{.attack_ms = c.attack_ms, .release_ms = c.release_ms, .window_ms = 0.0};
        std::size_t const up = seconds(15.0 * c.release_ms * 1e-3);
        std::size_t const held = seconds(15.0 * c.attack_ms * 1e-3);
        std::size_t const down = up + held;
        auto const in = alternating_steps({{quiet, up}, {loud, held}, {quiet, seconds(c.release_ms * 1e-3)}});
        test_context context;
        track_comp fx;
        fx.reset(context);
        configure(fx, s);
        auto const out = render(fx, in);

        double const attack = one_pole(c.attack_ms);
        double const release = one_pole(c.release_ms);
        double const rise_start = mean_db + attack * (quiet_db - mean_db);
        for (double fraction : {0.5, 1.0, 2.0, 4.0}) {
            auto const n = static_cast<std::size_t>(fraction * c.attack_ms * 1e-3 * rate);
            double const env = std::pow(attack, n) * rise_start; // towards 0 dB
            EXPECT_NEAR(db(std::abs(out.l[up + n]) / loud), hard_knee_db(env, s.threshold_db, s.ratio), 1e-3)
                << fraction << " attack times after the rise";
        }
        double const top = std::pow(attack, held - 1.0) * rise_start;
        double const fall_start = mean_db + release * (top - mean_db);
        for (double fraction : {0.1, 0.25, 0.5}) {
            auto const n = static_cast<std::size_t>(fraction * c.release_ms * 1e-3 * rate);
            double const env = quiet_db + std::pow(release, n) * (fall_start - quiet_db);
            EXPECT_NEAR(db(std::abs(out.l[down + n]) / quiet), hard_knee_db(env, s.threshold_db, s.ratio), 1e-3)
                << fraction << " release times after the fall";
        }
    }
}

TEST(track_comp, with_full_feedback_the_gain_comes_down_to_its_balance_without_overshoot)
{
    // 100 % feedback detects the key times the previous sample's gain, so at 0 dB in the balance is
    // gr = 0.75 (-20 - 0 - gr), gr = -60/7 dB. With a 10 ms attack each step moves the envelope less
    // than the reduction it causes, so the gain falls to the balance from above and never past it.
    double const balance = std::pow(10.0, -60.0 / 7.0 / 20.0);
    std::size_t const up = seconds(3.0);
    auto const in = alternating_steps({{0.01, up}, {1.0, seconds(1.0)}});
    test_context context;
    track_comp fx;
    fx.reset(context);
    configure(fx, {.feedback = 100.0, .window_ms = 0.0});
    auto const out = render(fx, in);
    double lowest = HUGE_VAL;
    for (std::size_t k = up + 1; k < out.l.size(); ++k)
        lowest = std::min(lowest, static_cast<double>(std::abs(out.l[k])));
    EXPECT_GT(lowest, balance * (1.0 - 1e-6));
    EXPECT_NEAR(tail_peak(out.l, 100), balance, 1e-6);
}

TEST(track_comp, the_saturation_drive_follows_the_gain_smoothed_over_50_ms)
{
    // An instant attack sets the gain g_t at the step's mean sample and g from the next sample on; the
    // smoothed gain then follows sm(n) = g + k^(n+1) (sm_t - g), k the 50 ms pole, and the shaper's
    // drive is 2 - sm. At half the rate the DC blocker's gain is 2 / (1 + pole); 1e-4 allows for its
    // settling after the step.
    struct drive_case {
        double ratio;
        double saturation;
    };
    double const k = one_pole(50.0);
    double const blocker = 2.0 / (1.0 + 0.99988487);
    for (auto const c : {drive_case{4.0, 100.0}, drive_case{20.0, 50.0}}) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << ", " << c.saturation << " %");
        std::size_t const up = seconds(1.0);
        auto const in = alternating_steps({{0.01, up}, {1.0, seconds(0.6)}});
        test_context context;
        track_comp fx;
        fx.reset(context);
        configure(fx, {.ratio = c.ratio, .attack_ms = 0.001, .release_ms = 20.0, .window_ms = 0.0,
                       .saturation = c.saturation});
        auto const out = render(fx, in);
        double const g_t = std::pow(10.0, hard_knee_db(db(0.505), -20.0, c.ratio) / 20.0);
        double const sm_t = g_t + k * (1.0 - g_t);
        double const g = std::pow(10.0, hard_knee_db(0.0, -20.0, c.ratio) / 20.0);
        double const mix = c.saturation * 0.01;
        for (std::size_t n : {1, 1200, 2400, 7200, 28000}) {
            double const sm = g + std::pow(k, static_cast<double>(n)) * (sm_t - g);
            double const expected = blocker * (mix * shaped((2.0 - sm) * g) + (1.0 - mix) * g);
            EXPECT_NEAR(std::abs(out.l[up + n]), expected, 1e-4 * expected) << n << " samples after the rise";
        }
    }
}

TEST(track_comp, link_blends_each_key_with_the_length_of_both)
{
    // Keys of constant magnitude a_L and a_R: each channel detects (1 - F) a_c + F sqrt(a_L^2 + a_R^2)
    // and is reduced by the hard knee at that level (threshold -20 dB, ratio 4).
    struct link_case {
        double link;
        double left;
        double right;
    };
    link_case const cases[] = {
        {0.0, 0.5, 0.25}, {50.0, 0.5, 0.25}, {100.0, 0.5, 0.25}, {100.0, 0.3, 0.3}, {25.0, 0.05, 0.4},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "link " << c.link << ", keys " << c.left << " and " << c.right);
        test_context context;
        track_comp fx;
        fx.reset(context);
        configure(fx, {.window_ms = 0.0, .link = c.link});
        std::size_t const n = seconds(3.0); // the envelopes come down from 0 dB with the 200 ms release
        auto const out = render(fx, alternating(c.left, n), alternating(c.right, n));
        double const f = c.link * 0.01;
        double const joint = std::hypot(c.left, c.right);
        for (auto const& [key, output] : {std::pair{c.left, &out.l}, std::pair{c.right, &out.r}}) {
            double const detected = (1.0 - f) * key + f * joint;
            EXPECT_NEAR(db(tail_peak(*output, 100) / key), hard_knee_db(db(detected), -20.0, 4.0), 1e-4);
        }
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

// The exact output of the slot over loud and quiet noise and over the edge input (impulses, signed
// zeros, subnormals, a non-finite burst) at the defaults and at settings from one end of every range
// to the other: no knee and the widest, no feedback and full, no window and the longest, unlimited
// range and none, saturation off and full, unlinked and fully linked, autogain on, off and unnamed,
// with oversampling, moved mid-stream, in calls of 1, 7, 64, 333, 128 and drawn sizes. Pinned on the
// per-sample loop: a faster body must keep every bit.
TEST(track_comp, output_bits_are_pinned)
{
    namespace p = qelm::parameters;
    using rig = distortion_rig::slot_rig<39>;
    using change = output_hash::rig_change<rig>;
    struct setting {
        float threshold, ratio, attack, release, knee, sidechain_hz, feedback, window, input_gain, trim, range,
            saturation, link, autogain, oversampling;
    };
    auto const apply = [](setting s) {
        return [=](rig& r) {
            r.parameters.set<p::track_comp_compthresh>(s.threshold);
            r.parameters.set<p::track_comp_compratio>(s.ratio);
            r.parameters.set<p::track_comp_compattack>(s.attack);
            r.parameters.set<p::track_comp_comprelease>(s.release);
            r.parameters.set<p::track_comp_compknee>(s.knee);
            r.parameters.set<p::track_comp_scfreq>(s.sidechain_hz);
            r.parameters.set<p::track_comp_compfeedbk>(s.feedback);
            r.parameters.set<p::track_comp_compwindow>(s.window);
            r.parameters.set<p::track_comp_dbgain>(s.input_gain);
            r.parameters.set<p::track_comp_dbtrim>(s.trim);
            r.parameters.set<p::track_comp_comprange>(s.range);
            r.parameters.set<p::track_comp_saturation>(s.saturation);
            r.parameters.set<p::track_comp_linkamount>(s.link);
            r.parameters.set<p::track_comp_autogain>(s.autogain);
            r.parameters.set<p::track_comp_oversampling>(s.oversampling);
        };
    };
    std::vector<change> const runs[] = {
        {},
        {{0, apply({-30.0f, 8.0f, 0.5f, 50.0f, 0.0f, 200.0f, 100.0f, 20.0f, 12.0f, -6.0f, -20.0f, 0.0f, 0.0f, 0.0f,
                    0.0f})},
         {3000, apply({-12.0f, 0.8f, 100.0f, 1500.0f, 12.0f, 20.0f, 0.0f, 150.0f, -24.0f, 24.0f, -40.0f, 100.0f,
                       100.0f, 1.0f, 0.0f})}},
        {{0, apply({-60.0f, 20.0f, 0.001f, 20.0f, 6.0f, 350.0f, 50.0f, 0.01f, 24.0f, 0.0f, 0.0f, 50.0f, 30.0f, 0.0f,
                    1.0f})},
         {2000, apply({-6.0f, 1.0f, 3.0f, 400.0f, 4.5f, 70.0f, 25.0f, 0.0f, 6.0f, -24.0f, -10.0f, 25.0f, 50.0f, 1.0f,
                       1.0f})},
         {4000, apply({0.0f, 4.0f, 10.0f, 200.0f, 2.0f, 100.0f, 75.0f, 5.0f, 0.0f, 3.0f, -39.99f, 10.0f, 99.0f, 4.0f,
                       0.0f})}},
    };
    auto const loud = output_hash::stereo_gapped_noise(6000, 1.0f, 19);
    auto const quiet = output_hash::stereo_gapped_noise(6000, 0.01f, 47);
    auto const hash = output_hash::hash_runs<39>(runs, {&loud, &quiet});
    EXPECT_EQ(hash, 0xd18d48db227cb23dull) << std::hex << hash;
    auto const edges = output_hash::hash_edge_runs<39>(runs);
    EXPECT_EQ(edges, 0xb9b0b4d4ee051ad8ull) << std::hex << edges;
}

} // namespace
