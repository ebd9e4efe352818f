/*
 * Checks the figures for how long effects ring on against closed forms, finely sampled responses
 * and one another. The laws share conventions: a tail lasts until the level has fallen 120 dB, the
 * loop and decay figures are held to 60 seconds, and input that gives no bound answers
 * endless_tail. First come loops, decay times and filter sections, then networks judged by a pole
 * radius, the gains on a circle from which such a radius is found, and the bounds held while poles
 * move. The last tests put real effects in eight slots and ask for the longest tail among them.
 */
#include "effects/effect_tail.h"

#include "effects/eq/filter_sections.h"

#include "mixer/effect_types.h"
#include "mixer/fx_slot.h"
#include "support/tail_kit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>

namespace {

using qelm::capped_tail;
using qelm::decay_tail_seconds;
using qelm::endless_tail;
using qelm::loop_tail_seconds;

// NaN fails every ordered comparison, so a plain test for a gain of 1 or more would let it
// through. Each use below expects the endless answer instead of a NaN carried on into the result.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(effect_tail, a_loop_falls_120_db_after_its_first_pass_and_as_many_more_as_its_gain_needs)
{
    // One call of loop_tail_seconds and its result. The last field is printed when the row fails,
    // so that the message names the case and not only the numbers.
    struct loop_case {
        double loop_seconds;
        double gain;
        double expected;
        char const* why;
    };
    // -20 log10 0.5 = 6.0206 dB per pass: 19.93 passes after the first.
    loop_case const cases[] = {
        {0.25, 0.5, 0.25 * (1.0 + 120.0 / 6.020599913279624), "half the level per pass"},
        {0.25, -0.5, 0.25 * (1.0 + 120.0 / 6.020599913279624), "an inverting loop falls as fast"},
        {0.1, 0.1, 0.1 * 7.0, "20 dB per pass: six passes after the first"},
        {0.3, 0.0, 0.3, "no feedback: the one pass"},
        {1.0, 0.999999, 60.0, "held to the longest figure"},
        {0.5, 1.0, endless_tail, "a loop of gain 1 holds its level"},
        {0.5, 1.1, endless_tail, "more than 1: held by a limiter or growing"},
        {0.5, nan, endless_tail, "no bound"},
        {-1.0, 0.5, 0.0, "a negative length is none"},
    };
    for (auto const& c : cases) {
        double const got = loop_tail_seconds(c.loop_seconds, c.gain);
        // Endless rows need an exact comparison: the difference of two infinities is NaN, which no
        // tolerance of EXPECT_NEAR accepts.
        if (std::isinf(c.expected))
            EXPECT_EQ(got, endless_tail) << c.why;
        else
            EXPECT_NEAR(got, c.expected, 1e-9) << c.why;
    }
}

TEST(effect_tail, a_decay_time_doubles_to_its_120_db_fall_after_its_onset)
{
    // The decay time is the usual 60 dB one, so 120 dB takes it twice; an onset is added once, not
    // doubled: 2 * 1.5 + 0.25 = 3.25.
    EXPECT_DOUBLE_EQ(decay_tail_seconds(1.5), 3.0);
    EXPECT_DOUBLE_EQ(decay_tail_seconds(1.5, 0.25), 3.25);
    // Twice 40 is 80 seconds, which the cap brings down to 60.
    EXPECT_DOUBLE_EQ(decay_tail_seconds(40.0), 60.0);
    EXPECT_DOUBLE_EQ(decay_tail_seconds(-1.0), 0.0);
    EXPECT_EQ(decay_tail_seconds(nan), endless_tail);
    // The cap applies to finite figures alone. Cutting an endless tail to 60 seconds would make it
    // look like a long one that does end.
    EXPECT_EQ(capped_tail(endless_tail), endless_tail);
    EXPECT_EQ(capped_tail(nan), endless_tail);
    EXPECT_DOUBLE_EQ(capped_tail(61.0), 60.0);
    EXPECT_DOUBLE_EQ(capped_tail(-0.5), 0.0);
}

TEST(effect_tail, first_and_second_order_sections_fall_by_their_slowest_pole)
{
    using qelm::biquad_tail_seconds;
    using qelm::one_pole_tail_seconds;
    // A corner in hertz times this is the pole's rate of decay per second. At 2 Hz the time
    // constant is 0.0796 s, and 13.8155 of them make 1.0994 s.
    double const two_pi = 2.0 * 3.14159265358979323846;
    // ln(10^6) time constants of 1 / (2 pi hz).
    EXPECT_NEAR(one_pole_tail_seconds(2.0), 13.815510557964274 / (two_pi * 2.0), 1e-12);
    // The tail goes as the inverse of the corner: a quarter of the frequency rings four times as
    // long.
    EXPECT_NEAR(one_pole_tail_seconds(1.0) / one_pole_tail_seconds(4.0), 4.0, 1e-12);
    EXPECT_EQ(one_pole_tail_seconds(0.0), endless_tail);
    EXPECT_EQ(one_pole_tail_seconds(nan), endless_tail);

    // Feedback coefficients of z^2 + a1 z + a2, with the radius of the pole farthest from the
    // origin, worked out by hand.
    struct section_case {
        double a1, a2, radius;
        char const* why;
    };
    // 140 dB (the fall and a double pole's 20 dB more) at -20 log10 r dB per sample, at 1000 Hz.
    section_case const cases[] = {
        {-1.6, 0.81, 0.9, "complex poles: r = sqrt(a2)"},
        {0.0, 0.25, 0.5, "on the imaginary axis"},
        {-1.5, 0.56, 0.8, "real poles 0.8 and 0.7: the slower one"},
        {1.5, 0.56, 0.8, "real poles -0.8 and -0.7"},
        {-1.8, 0.81, 0.9, "a double real pole"},
    };
    // The first row in numbers: a radius of 0.9 loses 0.915 dB a sample, so 140 dB takes about 153
    // samples, 0.153 s at 1000 Hz. For the real poles 0.8 and 0.7, sqrt(a2) would give 0.748 and
    // too short a tail, hence the separate rows.
    for (auto const& c : cases)
        EXPECT_NEAR(biquad_tail_seconds(c.a1, c.a2, 1000.0), 140.0 / (-20.0 * std::log10(c.radius)) / 1000.0, 1e-9)
            << c.why;
    EXPECT_EQ(biquad_tail_seconds(-2.0, 1.0, 1000.0), endless_tail) << "a pole on the unit circle";
    EXPECT_EQ(biquad_tail_seconds(0.0, 1.21, 1000.0), endless_tail) << "outside it";
    EXPECT_EQ(biquad_tail_seconds(nan, 0.5, 1000.0), endless_tail) << "no bound";
    // With both coefficients zero the response stops after the two delayed inputs: two samples at
    // 1000 Hz, not a tail of zero.
    EXPECT_DOUBLE_EQ(biquad_tail_seconds(0.0, 0.0, 1000.0), 0.002) << "no poles: the two taps";
}

TEST(effect_tail, trapezoidal_sections_ring_as_the_cookbook_sections_of_their_corner_and_quality)
{
    using qelm::biquad_tail_seconds;
    constexpr double fs = 48000.0;
    struct section_case {
        double hz, q;
        char const* why;
    };
    // The state-variable section at g = tan(pi f / fs) and k = 1 / Q is the bilinear image of the same
    // prototype as the cookbook's, pre-warped at its corner: the same poles.
    section_case const cases[] = {
        {40.0, 0.7071067811865476, "a Butterworth pair"},
        {1000.0, 20.0, "narrow: its poles near the circle"},
        {200.0, 0.3, "overdamped: the slower real pole"},
        {15000.0, 2.0, "high in the band"},
    };
    // Both designs describe the same poles by different coefficients, so their figures must agree.
    // The tolerance is relative because the tails differ widely in length from row to row.
    for (auto const& c : cases) {
        auto const svf = qelm::tpt_svf<double>::design(qelm::tpt_gain(c.hz, fs), 1.0 / c.q);
        double const w0 = 2.0 * 3.14159265358979323846 * c.hz / fs;
        // Below a quality of 0.5, alpha exceeds sin(w0) and the poles turn real, which the row at
        // 0.3 reaches. Dividing by a0 brings the coefficients to the form with a leading 1 that
        // biquad_tail_seconds takes.
        double const alpha = std::sin(w0) / (2.0 * c.q);
        double const a0 = 1.0 + alpha;
        double const cookbook = biquad_tail_seconds(-2.0 * std::cos(w0) / a0, (1.0 - alpha) / a0, fs);
        EXPECT_NEAR(qelm::svf_tail_seconds(svf.a1, svf.a2, fs), cookbook, 1e-9 * cookbook) << c.why;
    }
    // For a real section a2 / a1 is g. Two zeros leave no such ratio, so there is no pole to judge
    // and no bound.
    EXPECT_EQ(qelm::svf_tail_seconds(0.0, 0.0, fs), qelm::endless_tail) << "no section";

    // G = g / (1 + g): the state falls by (1 - g) / (1 + g) a sample.
    double const g = qelm::tpt_gain(100.0, fs);
    EXPECT_NEAR(qelm::tpt_onepole_tail_seconds(g / (1.0 + g), fs), loop_tail_seconds(1.0 / fs, (1.0 - g) / (1.0 + g)),
                1e-12);
    EXPECT_EQ(qelm::tpt_onepole_tail_seconds(0.25, 0.0), qelm::endless_tail) << "no rate";
}

TEST(effect_tail, a_network_falls_by_its_slowest_pole_and_the_build_up_behind_it)
{
    using qelm::radius_tail_seconds;
    // A double real pole: the same law as a second-order section's.
    for (double r : {0.5, 0.99, 0.99999})
        EXPECT_NEAR(radius_tail_seconds(r, 1000.0), qelm::biquad_tail_seconds(-2.0 * r, r * r, 1000.0), 1e-9) << r;
    // Four alike in series take 200 dB: 23 of their time constants from the peak.
    EXPECT_NEAR(radius_tail_seconds(0.99, 1000.0, 80.0) / radius_tail_seconds(0.99, 1000.0), 200.0 / 140.0, 1e-12);
    // slowest_radius, tested below, returns exactly 1 for a loop that holds its level, so this
    // value has to lead to an endless tail.
    EXPECT_EQ(radius_tail_seconds(1.0, 1000.0), endless_tail) << "a pole on the circle";
    EXPECT_EQ(radius_tail_seconds(nan, 1000.0), endless_tail) << "no bound";
    EXPECT_DOUBLE_EQ(radius_tail_seconds(0.0, 1000.0), 0.002) << "no poles";
}

// |H| of (d w - g) / (1 - g w) round |w| = rho, sampled finely.
double sampled_allpass_peak(double d, double g, double rho)
{
    // Half the circle is enough: the coefficients are real, so the other half mirrors it. Both
    // ends of the range are sampled, which puts the real points rho and -rho on the grid.
    double peak = 0.0;
    for (int k = 0; k <= 20000; ++k) {
        std::complex<double> const w = std::polar(rho, 3.14159265358979323846 * k / 20000.0);
        peak = std::max(peak, std::abs((d * w - g) / (1.0 - g * w)));
    }
    return peak;
}

TEST(effect_tail, a_lossy_allpass_on_a_circle_peaks_at_one_of_its_real_points)
{
    namespace gain = qelm::circle_gain;
    struct allpass_case {
        double decay, feedback, rho;
        char const* why;
    };
    // The two candidates are |d rho - g| / |1 - g rho| and |d rho + g| / |1 + g rho|. For 0.9 and
    // 0.4 on the unit circle they are 0.833 and 0.929, so the half turn wins; for 0.3 and 0.8 they
    // are 2.5 and 0.611, so no phase does.
    allpass_case const cases[] = {
        {1.0, 0.7, 1.0, "lossless on the unit circle"},
        {0.9, 0.4, 1.0, "lossy: its peak where the line's phase is a half turn"},
        {0.3, 0.8, 1.0, "a decay below the feedback: its peak at no phase"},
        {0.9, -0.4, 1.0, "a negative feedback peaks where a positive one dips"},
        {1.0, 0.5, 1.05, "inside the unit circle the line gains"},
        {0.95, 0.375, 1.4, "near its own poles' circle"},
    };
    for (auto const& c : cases)
        EXPECT_NEAR(gain::lossy_allpass(c.decay, c.feedback, c.rho), sampled_allpass_peak(c.decay, c.feedback, c.rho),
                    1e-6)
            << c.why;
    // The denominator 1 - 0.5 * 2 vanishes at w = 2, so the gain has no bound there.
    EXPECT_EQ(gain::lossy_allpass(1.0, 0.5, 2.0), endless_tail) << "its poles on the circle";
}

TEST(effect_tail, a_lossy_allpass_over_a_span_of_decays_peaks_as_its_worst_decay_does)
{
    namespace gain = qelm::circle_gain;
    struct span_case {
        double low, high, feedback, rho;
        char const* why;
    };
    // At a fixed point of the circle the gain is convex in the decay, so its maximum lies at one
    // end of the span. Which end depends on the feedback: from 0.05 to 0.3 at 0.5 the low end
    // gives 0.45 / 0.5 = 0.9, while the high end reaches only 0.533.
    span_case const cases[] = {
        {0.8, 0.95, 0.4, 1.0, "above the feedback: the highest decay"},
        {0.05, 0.3, 0.5, 1.0, "below it: the lowest, whose real point at no phase is farthest from it"},
        {0.1, 0.9, 0.5, 1.2, "across it, off the unit circle"},
        {0.6, 0.6, 0.25, 1.1, "a span of one decay"},
    };
    // The reference sweeps 101 decays, both ends of the span included, so the worst one is hit and
    // not merely approached.
    for (auto const& c : cases) {
        double worst = 0.0;
        for (int k = 0; k <= 100; ++k)
            worst = std::max(worst, sampled_allpass_peak(c.low + (c.high - c.low) * k / 100.0, c.feedback, c.rho));
        EXPECT_NEAR(gain::lossy_allpass_over(c.low, c.high, c.feedback, c.rho), worst, 1e-6) << c.why;
    }
    // Ends given the wrong way round are not swapped; they answer as having no bound.
    EXPECT_EQ(gain::lossy_allpass_over(0.9, 0.8, 0.5, 1.0), endless_tail) << "no span";
    EXPECT_EQ(gain::lossy_allpass_over(0.5, 0.9, 0.5, 2.0), endless_tail) << "its poles on the circle";
}

// A held bound, asked again and again as its section's poles move (a glide, automation): never below
// the section's own figure, at most a fifth above it, and the same figure while the poles move within
// its margin.
TEST(effect_tail, a_held_section_bound_is_a_bound_within_a_fifth_as_its_poles_move)
{
    using qelm::biquad_tail_seconds;
    double const fs = 48000.0;
    // Poles at radius r and angle w, or two real poles at r and r / 2.
    auto const complex_pair = [](double r, double w) { return std::pair{-2.0 * r * std::cos(w), r * r}; };
    // Expands (z - r)(z - r / 2). The faster pole moves along with the slower, so the ratio
    // between them stays fixed over the whole path.
    auto const real_pair = [](double r) { return std::pair{-(r + 0.5 * r), 0.5 * r * r}; };
    struct path_case {
        bool complex;
        double from, to; // 1 - r, moved geometrically in 400 steps and back
        char const* why;
    };
    path_case const cases[] = {
        {true, 1e-2, 1e-4, "a resonance rising and falling"},
        {true, 0.5, 1e-3, "from far inside to near the circle"},
        {false, 1e-1, 1e-5, "two real poles"},
    };
    for (auto const& c : cases) {
        // The held figure lives in this object from call to call. Each path starts with a new one,
        // but it must outlast all the steps of its path.
        qelm::held_tail held;
        int kept = 0;
        double last = -1.0;
        for (int step = 0; step <= 800; ++step) {
            int const k = step <= 400 ? step : 800 - step;
            // Equal ratios per step, because a tail goes nearly as 1 / (1 - r). From 1e-2 to 1e-4
            // the distance shrinks by about 1.2 % a step, so a margin of a fifth lasts some
            // sixteen steps.
            double const distance = c.from * std::pow(c.to / c.from, k / 400.0);
            auto const [a1, a2] = c.complex ? complex_pair(1.0 - distance, 0.05) : real_pair(1.0 - distance);
            double const exact = biquad_tail_seconds(a1, a2, fs);
            double const figure = held.biquad(a1, a2, fs);
            // A figure that is too short would cut off sound still ringing, so this side has no
            // allowance. ASSERT ends the test at the first bad step instead of reporting hundreds.
            ASSERT_GE(figure, exact) << c.why << ", step " << step;
            // The two samples matter for short tails, where a purely relative allowance would
            // shrink to almost nothing.
            ASSERT_LE(figure, 1.21 * exact + 2.0 / fs) << c.why << ", step " << step;
            // Counts the steps whose figure is exactly the previous one. The starting -1 can never
            // match, since no tail is negative.
            kept += figure == last;
            last = figure;
        }
        // Of 801 steps, fewer than 201 may bring a new figure. Without this check, an object that
        // worked out the exact figure every time would pass the two bounds above.
        EXPECT_GT(kept, 600) << c.why << ": most steps within the margin keep the figure";
    }

    // The same for a trapezoidal section and one-pole, against their own laws.
    qelm::held_tail section, pole;
    for (int step = 0; step <= 400; ++step) {
        double const g = 0.001 * std::pow(100.0, step / 400.0);
        double const k = 0.05;
        // The coefficients as a design would give them, with a2 = g * a1. The gain g climbs from
        // 0.001 to 0.1 while the damping stays at 0.05, a quality of 20.
        double const a1 = 1.0 / (1.0 + g * (g + k));
        ASSERT_GE(section.svf(a1, g * a1, fs), qelm::svf_tail_seconds(a1, g * a1, fs)) << step;
        ASSERT_LE(section.svf(a1, g * a1, fs), 1.21 * qelm::svf_tail_seconds(a1, g * a1, fs) + 2.0 / fs) << step;
        double const coefficient = g / (1.0 + g);
        ASSERT_GE(pole.tpt_onepole(coefficient, fs), qelm::tpt_onepole_tail_seconds(coefficient, fs)) << step;
        ASSERT_LE(pole.tpt_onepole(coefficient, fs), 1.21 * qelm::tpt_onepole_tail_seconds(coefficient, fs)) << step;
    }
    // A gliding section and the design it glides to, held as one: the slower of the two.
    qelm::held_tail glide;
    for (int step = 0; step <= 400; ++step) {
        // The clamp keeps the lagging index at 0 for the first twenty steps, when both sets of
        // coefficients are the same. After that the target is nearer the circle than the running
        // section.
        auto const at = [&](int k) { return complex_pair(1.0 - 1e-2 * std::pow(1e-2, std::max(k, 0) / 400.0), 0.05); };
        auto const [c1, c2] = at(step - 20); // the running coefficients lag
        auto const [d1, d2] = at(step);
        // Either pair may set the tail while the glide lasts, so the exact figure is the longer of
        // the two. Holding the running pair alone would fall short here, because its poles still
        // have to move outwards.
        double const slower = std::max(biquad_tail_seconds(c1, c2, fs), biquad_tail_seconds(d1, d2, fs));
        double const figure = glide.biquad(c1, c2, d1, d2, fs);
        ASSERT_GE(figure, slower) << step;
        ASSERT_LE(figure, 1.21 * slower) << step;
    }
    // The smaller coefficient is the slower pole: 0.01 keeps 0.98 of its state a sample and 0.02
    // keeps 0.96. The order of the two arguments must not matter.
    EXPECT_GE(glide.tpt_onepole(0.01, 0.02, fs), qelm::tpt_onepole_tail_seconds(0.01, fs)) << "the slower pole";
    EXPECT_GE(glide.tpt_onepole(0.02, 0.01, fs), qelm::tpt_onepole_tail_seconds(0.01, fs)) << "either way round";

    qelm::held_tail unstable;
    EXPECT_EQ(unstable.biquad(-2.0, 1.0, fs), endless_tail) << "a pole on the circle";
    EXPECT_EQ(unstable.biquad(-1.0, 0.5, 0.0), endless_tail) << "no rate";
    // An endless answer must not stick. Once the poles are inside the circle again, here at a
    // radius of 0.707, the tail is about 47 samples.
    EXPECT_TRUE(std::isfinite(unstable.biquad(-1.0, 0.5, fs))) << "found again once there is one";
}

TEST(effect_tail, blocks_on_a_circle_inside_the_unit_circle_gain_no_more_than_their_bounds)
{
    namespace gain = qelm::circle_gain;
    // A cookbook low-pass at 100 Hz (Q 0.667, no peak) and a cookbook all-pass, at 48 kHz.
    double const w = 2.0 * 3.14159265358979323846 * 100.0 / 48000.0;
    double const alpha = std::sin(w) / (2.0 * 0.667);
    double const n = 1.0 / (1.0 + alpha);
    // Scaled so that the leading feedback coefficient is 1. The poles lie at a radius of about
    // 0.990, so even the smallest circle tried, 0.995, still runs outside them; on one that met
    // them the gain would have no bound.
    double const b0 = (1.0 - std::cos(w)) * 0.5 * n, a1 = -2.0 * std::cos(w) * n, a2 = (1.0 - alpha) * n;
    for (double r : {1.0, 0.9999, 0.999, 0.995}) {
        double lowpass = 0.0, allpass = 0.0;
        for (int k = 0; k <= 20000; ++k) {
            // The inverse of z, so on a circle inside the unit circle its magnitude exceeds 1 and
            // each delay gains level.
            std::complex<double> const zi = 1.0 / std::polar(r, 3.14159265358979323846 * k / 20000.0);
            std::complex<double> const den = 1.0 + a1 * zi + a2 * zi * zi;
            lowpass = std::max(lowpass, std::abs(b0 * (1.0 + zi) * (1.0 + zi) / den));
            allpass = std::max(allpass, std::abs((a2 + a1 * zi + zi * zi) / den));
        }
        // On the unit circle the bounds are the blocks' own peaks, but for the designs' rounding.
        EXPECT_GE(gain::section(2.0 * b0, b0, a1, a2, 1.0, r), lowpass * (1.0 - 1e-9)) << r;
        auto const [p1, p2] = gain::poles_of(a1, a2);
        // One factor per pole. The factors may peak at different angles, so their product can
        // exceed the section's own peak; it is a bound, and only that side is checked.
        EXPECT_GE(gain::allpass_factor(p1, r) * gain::allpass_factor(p2, r), allpass * (1.0 - 1e-9)) << r;
    }
}

TEST(effect_tail, a_loop_of_one_line_has_its_poles_where_its_gain_times_the_line_reaches_1)
{
    namespace gain = qelm::circle_gain;
    struct loop_case {
        double gain;
        double samples;
    };
    loop_case const cases[] = {{0.5, 100.0}, {0.999, 4800.0}, {0.1, 3.0}};
    for (auto const& c : cases) {
        // The function gives the loop's gain on a circle of radius x, and the pole sits where it
        // reaches 1: for 0.5 over 100 samples, x = 0.5^(1/100) = 0.99309.
        double const r = gain::slowest_radius([&](double x) { return c.gain * std::pow(x, -c.samples); });
        double const exact = std::pow(c.gain, 1.0 / c.samples);
        // Rounding must err outwards: a radius too small would give a tail too short.
        EXPECT_GE(r, exact) << c.gain;
        // Compares distances from the circle, which set the tail. For 0.999 over 4800 samples the
        // distance is about 2.1e-7, and a tolerance of 1e-6 on the radius itself would accept
        // almost anything.
        EXPECT_NEAR((1.0 - r) / (1.0 - exact), 1.0, 1e-6) << c.gain;
    }
    EXPECT_EQ(gain::slowest_radius([](double x) { return 1.0 / x; }), 1.0) << "a loop that holds its level";
}

// Eight slots as the mixer holds them, filled with effects made and reset as the effect host makes them.
struct slots {
    delay_kit::transport_context context{48000, 120.0};
    // Effects are held in place, some of them large: off the stack.
    std::unique_ptr<std::array<qelm::fx_variant, 8>> storage = std::make_unique<std::array<qelm::fx_variant, 8>>();
    // Bound to the array that storage owns, so it has to be declared after storage: members are
    // initialised in the order of their declaration.
    std::array<qelm::fx_variant, 8>& held = *storage;

    // The template argument is both the effect's type number and its index in the variant; index 0
    // is the empty slot. The returned reference is good only until something else is emplaced in
    // that slot.
    template <int Type>
    auto& put(int channel)
    {
        auto& fx = held[static_cast<std::size_t>(channel)].template emplace<Type>();
        fx.reset(context);
        return fx;
    }
};

TEST(effect_tail, the_longest_tail_of_the_slots_is_reported_and_none_when_they_hold_no_tail)
{
    slots s;
    EXPECT_EQ(qelm::longest_effect_tail(s.held), 0.0) << "every slot empty";

    s.put<23>(0); // ":EQ 4-band"
    s.put<9>(3);  // ":Dynamics 1175"
    EXPECT_EQ(qelm::longest_effect_tail(s.held), 0.0) << "equaliser and compressor carry no tail";

    auto& echo = s.put<4>(7); // ":Delay Echo Cycles", the last slot
    // Kept as a number because emptying the slot further down destroys the effect that echo refers
    // to.
    double const echo_tail = qelm::tail_seconds_of(echo);
    EXPECT_GT(echo_tail, 0.0);
    EXPECT_EQ(qelm::longest_effect_tail(s.held), echo_tail) << "the last slot counts";

    auto& delay = s.put<3>(1); // ":Delay Sample Delay"
    double const plain = qelm::tail_seconds_of(delay);
    EXPECT_LT(plain, echo_tail);
    EXPECT_EQ(qelm::longest_effect_tail(s.held), echo_tail) << "the longest wins, not the last seen";

    s.held[7].emplace<0>();
    EXPECT_EQ(qelm::longest_effect_tail(s.held), plain) << "an emptied slot leaves nothing behind";
}

TEST(effect_tail, one_endless_slot_makes_the_whole_tail_endless)
{
    slots s;
    s.put<4>(0);
    auto& bbd = s.put<2>(5); // ":Delay BBD"
    // Written straight into the effect's settings, so update_parameters has to follow before the
    // tail is asked for. The echo in slot 0 has a finite tail, which the endless one must
    // outweigh.
    bbd.copies.feedback = 100.0f;
    bbd.update_parameters();
    EXPECT_EQ(qelm::longest_effect_tail(s.held), endless_tail);
}

} // namespace
