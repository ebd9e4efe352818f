#include "effects/dynamics/major_tom.h"

#include "support/dynamics_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace dynamics_kit;
using qelm::brandoke::major_tom;

// `over` dB above the threshold comes out at over / ratio.
double reduced(double amplitude, double over_db, double ratio)
{
    return amplitude * std::pow(10.0, -over_db * (ratio - 1.0) / ratio / 20.0);
}

// With feedback detection the detector hears 0.5 sqrt(yL^2 + yR^2) of the output y: for equal channels
// 3 dB below y. The level Y (dB) where Y = X - (1 - 1/r) (Y - 3.01 - threshold) for an input X.
double feedback_settled(double amplitude, double threshold_db, double ratio)
{
    double const c = 1.0 - 1.0 / ratio;
    double const y_db = (db(amplitude) - c * (-3.0103 - threshold_db)) / (1.0 + c);
    return std::pow(10.0, y_db / 20.0);
}

struct settings {
    double threshold_db = -20.0;
    double ratio = 4.0;
    double gain_db = 0.0;
    int soft = 0;
    int agc = 0;
    int rms = 0;
    int feedback = 0;
};

void configure(major_tom& fx, settings const& s)
{
    fx.set_threshold(s.threshold_db);
    fx.set_ratio(s.ratio);
    fx.set_gain(s.gain_db);
    fx.set_soft_knee(s.soft);
    fx.set_auto_gain(s.agc);
    fx.set_rms_detection(s.rms);
    fx.set_feedback_detection(s.feedback);
}

struct settle_case {
    char const* what;
    settings s;
    wave left;
    wave right;
    double expected_left;
    double tolerance; // relative
};

TEST(major_tom, steady_signals_settle_at_the_ratio_law)
{
    std::size_t const n = seconds(3.0); // feedback detection takes about 2 s to settle
    auto const square_half = square(0.5, 100.0, n);
    auto const sine_half = sine(0.5, 1000.0, n);
    double const over_half = db(0.5) + 20.0; // 13.98 dB
    // Squares settle exactly (float rounding: 1e-6); the RMS detector's 10 ms smoother leaves a ripple
    // of a few hundredths of a dB on a 1 kHz sine (0.5 %).
    settle_case const cases[] = {
        {"hard knee, peak: 14 dB over at 1:4", {}, square_half, square_half, 0.1495349, 1e-6},
        {"ratio 1 is unity whatever the envelope", {.ratio = 1.0}, square_half, square_half, 0.5, 1e-7},
        {"make-up gain", {.gain_db = 6.0}, square_half, square_half, 0.1495349 * std::pow(10.0, 0.3), 1e-6},
        {"soft knee: 3 dB lower threshold, full ratio beyond 6 dB", {.soft = 1}, square_half, square_half,
         reduced(0.5, over_half + 3.0, 4.0), 1e-6},
        {"soft knee inside its 6 dB: ratio 2.5 at 3 dB over", {.soft = 1}, square(0.1, 100.0, n),
         square(0.1, 100.0, n), reduced(0.1, 3.0, 2.5), 1e-5},
        {"automatic make-up: ratio 20 at -60 dB adds 28.42 dB below the threshold",
         {.threshold_db = -60.0, .ratio = 20.0, .agc = 1}, square(1e-4, 100.0, n), square(1e-4, 100.0, n),
         1e-4 * std::pow(10.0, 0.5 * (60.0 - 60.0 / 19.0) / 20.0), 1e-6},
        {"automatic make-up adds nothing at ratio 2", {.threshold_db = -60.0, .ratio = 2.0, .agc = 1},
         square(1e-4, 100.0, n), square(1e-4, 100.0, n), 1e-4, 1e-6},
        {"RMS sums both channels: a sine of 0.5 on both reads 0.5", {.rms = 1}, sine_half, sine_half,
         reduced(0.5, over_half, 4.0), 5e-3},
        {"RMS of the same sine on one channel reads 3 dB less", {.rms = 1}, sine_half, silence(n),
         reduced(0.5, over_half - 3.0103, 4.0), 5e-3},
        {"feedback detection settles where the output's level meets the law",
         {.threshold_db = -60.0, .feedback = 1}, square_half, square_half, feedback_settled(0.5, -60.0, 4.0), 1e-4},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        test_context context;
        major_tom fx;
        fx.reset(context);
        configure(fx, c.s);
        auto const out = render(fx, c.left, c.right);
        EXPECT_NEAR(tail_peak(out.l, seconds(0.05)), c.expected_left, c.tolerance * c.expected_left);
    }
}

TEST(major_tom, an_overshoot_below_one_decibel_freezes_the_attack)
{
    // Table entry 0 is an infinite attack time: the envelope cannot rise, the wave passes untouched.
    test_context context;
    major_tom fx;
    fx.reset(context);
    configure(fx, {});
    auto const in = square(std::pow(10.0, -19.5 / 20.0), 100.0, seconds(0.5));
    auto const out = render(fx, in);
    EXPECT_EQ(out.l, in);
    EXPECT_EQ(out.r, in);
}

TEST(major_tom, attack_times_follow_the_table_and_a_loud_passage_fixes_them)
{
    // attack(i) = 0.08924 / i - 6e-5 + 0.60755 / i^2 s for i whole decibels of overshoot.
    struct entry {
        int db;
        double seconds;
    };
    for (auto const e : {entry{1, 0.69673}, entry{2, 0.19645}, entry{6, 0.03169}, entry{10, 0.01494},
                         entry{20, 0.00592}, entry{119, 0.000733}, entry{500, 0.000733}})
        EXPECT_NEAR(major_tom::attack_time(e.db), e.seconds, 5e-6) << e.db;
    EXPECT_TRUE(std::isinf(major_tom::attack_time(0)));

    // A 6 dB overshoot rises with entry 6 (31.7 ms) on a fresh effect; after 40 dB of overshoot the
    // tracked peak holds and the same 6 dB rises with entry 40's 2.5 ms.
    double const quiet = std::pow(10.0, -14.0 / 20.0);
    std::size_t const at = seconds(0.01);
    auto envelope_after = [&](wave const& before) {
        test_context context;
        major_tom fx;
        fx.reset(context);
        configure(fx, {.ratio = 2.0});
        auto const out = render(fx, joined(before, square(quiet, 100.0, at + 1)));
        // Output = input * 10^(-env / 2 / 20) at ratio 2.
        return -2.0 * db(std::abs(out.l.back()) / quiet);
    };
    double const fresh = envelope_after({});
    double const experienced = envelope_after(joined(square(10.0, 100.0, seconds(0.5)), silence(seconds(2.0))));
    // The detector reaches the overshoot within a few samples, so the envelope is 6 (1 - e^(-t / attack))
    // (0.05 dB: the first samples' detector rise and what is left of the loud passage's release).
    EXPECT_NEAR(fresh, 6.0 * (1.0 - std::exp(-0.01 / 0.03169)), 0.05);
    EXPECT_NEAR(experienced, 6.0 * (1.0 - std::exp(-0.01 / 0.002551)), 0.05);
}

TEST(major_tom, delivery_maps_knee_detection_and_oversampling)
{
    parameter_bank bank;
    bank.set<qelm::parameters::major_tom_threshold>(-20.0f, 1);
    bank.set<qelm::parameters::major_tom_ratio>(4.0f, 1);
    bank.set<qelm::parameters::major_tom_knee>(1.0f, 1);
    test_context context;
    qelm::effect_class_t<13> fx;
    fx.reset(context);
    qelm::effect_delivery<13>::deliver(fx, bank.params(), 1, context);
    auto const out = render(fx, square(0.5, 100.0, seconds(1.0)));
    EXPECT_NEAR(tail_peak(out.l, seconds(0.05)), reduced(0.5, db(0.5) + 23.0, 4.0), 1e-6) << "soft knee";

    bank.set<qelm::parameters::major_tom_oversampling>(5.0f, 1); // "2x HQ"
    qelm::effect_delivery<13>::deliver(fx, bank.params(), 1, context);
    EXPECT_EQ(fx.common().choice().exponent, 1u);
    EXPECT_TRUE(fx.common().choice().quality);
}

TEST(major_tom, silence_stays_silent_and_every_output_is_clean)
{
    for (int feedback : {0, 1}) {
        test_context context;
        major_tom fx;
        fx.reset(context);
        configure(fx, {.threshold_db = -60.0, .ratio = 20.0, .agc = 1, .rms = 1, .feedback = feedback});
        auto const out = render(fx, tone_in_silence(0.2, 1.0), 7);
        EXPECT_TRUE(clean(out.l));
        EXPECT_TRUE(clean(out.r));
        EXPECT_EQ(peak(out.l, 0, 1000), 0.0);
    }
}

} // namespace
