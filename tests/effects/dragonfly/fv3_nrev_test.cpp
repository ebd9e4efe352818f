/*
 * Tests a stereo reverb core made of six combs and nine all-passes a side, first through its
 * derived settings and then through its sound. Line lengths and comb feedbacks are read back after
 * the rate, scale factor and reverb time are set. Impulses on the left input then show when each
 * side first speaks and, with the gains neutralised, which all-passes lie in each side's path. The
 * expected arrival times are sums of lengths from the 48000 Hz row of the first test, so a change
 * to that table moves them too.
 */
#include "effects/dragonfly/fv3/nrev.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using lengths6 = std::array<long, 6>;
using lengths9 = std::array<long, 9>;

TEST(fv3_nrev, line_lengths_follow_the_rate_and_round_up_to_primes)
{
    // A length is scaled by the rate over 25641, cut to a whole number, then raised to a prime if
    // it is not one: 1433 x 48000 / 25641 = 2682.6 gives 2682, then 2683. In each row a right-hand
    // line is longer than the left one at the same index.
    struct length_case {
        float rate, rs;
        bool prime;
        lengths6 comb_l, comb_r;
        lengths9 allpass_l, allpass_r;
    };
    for (auto const& c : {
             length_case{25641, 1, true, {1433, 1601, 1867, 2053, 2251, 2399}, {1447, 1619, 1889, 2069, 2267, 2417},
                         {347, 113, 37, 59, 53, 43, 37, 29, 19}, {367, 127, 53, 73, 67, 59, 53, 43, 37}},
             length_case{44100, 1, true, {2467, 2753, 3217, 3533, 3877, 4127}, {2503, 2777, 3251, 3557, 3907, 4153},
                         {599, 197, 67, 101, 97, 73, 67, 53, 37}, {619, 223, 89, 127, 113, 97, 89, 71, 59}},
             length_case{48000, 1, true, {2683, 2999, 3499, 3847, 4217, 4493}, {2707, 3023, 3527, 3877, 4241, 4517},
                         {653, 211, 71, 113, 101, 83, 71, 59, 37}, {673, 239, 97, 137, 127, 107, 97, 79, 59}},
         }) {
        fv3::nrev_f core;
        core.setPrimeMode(c.prime);
        core.setRSFactor(c.rs);
        core.setSampleRate(c.rate);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(core.getCombL(i).getsize(), c.comb_l[static_cast<std::size_t>(i)]) << c.rate << " comb " << i;
            EXPECT_EQ(core.getCombR(i).getsize(), c.comb_r[static_cast<std::size_t>(i)]) << c.rate << " comb " << i;
        }
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(core.getAllpassL(i).getsize(), c.allpass_l[static_cast<std::size_t>(i)]) << c.rate << " all-pass " << i;
            EXPECT_EQ(core.getAllpassR(i).getsize(), c.allpass_r[static_cast<std::size_t>(i)]) << c.rate << " all-pass " << i;
        }
    }

    fv3::nrev_f plain;
    // Without the prime step the truncated lengths show through, such as 2682 in place of 2683.
    plain.setPrimeMode(false);
    plain.setSampleRate(48000.0f);
    lengths6 const plain_l{2682, 2997, 3495, 3843, 4213, 4490}, plain_r{2706, 3021, 3519, 3867, 4237, 4514};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(plain.getCombL(i).getsize(), plain_l[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(plain.getCombR(i).getsize(), plain_r[static_cast<std::size_t>(i)]) << i;
    }

    fv3::nrev_f doubled;
    doubled.setSampleRate(48000.0f);
    // Set after the rate, the factor must still resize the lines. It applies before the prime
    // step: 1433 x 2 x 48000 / 25641 = 5365.2 goes up to 5381, which is not twice 2683.
    doubled.setRSFactor(2.0f);
    EXPECT_EQ(doubled.getCombL(0).getsize(), 5381);
    EXPECT_EQ(doubled.getCombR(0).getsize(), 5413);
}

TEST(fv3_nrev, comb_feedback_decays_60_db_in_the_reverb_time)
{
    fv3::nrev_f core;
    core.setSampleRate(48000.0f);
    // These defaults match a reverb time of one second: 10^(-3 x 2683 / 48000) = 0.6797. The
    // longer comb 5 makes fewer trips in that time, so each must lose more.
    EXPECT_NEAR(core.getCombL(0).getfeedback(), 0.67969f, 1e-5f);
    EXPECT_NEAR(core.getCombL(5).getfeedback(), 0.52383f, 1e-5f);
    core.setrt60(2.5f);
    // A sample makes rate x rt60 / length trips round the comb in the reverb time, and their
    // product has to be 10^-3.
    for (int i = 0; i < 6; ++i) // 10^(-3 length / (rate x rt60))
        EXPECT_NEAR(core.getCombR(i).getfeedback(),
                    std::pow(10.0, -3.0 * core.getCombR(i).getsize() / (48000.0 * 2.5)), 1e-5) << i;
    // A reverb time of zero must give feedback 0 and not divide by zero.
    core.setrt60(0.0f);
    EXPECT_EQ(core.getCombL(3).getfeedback(), 0.0f);
    // A cut above half the rate is held at half the rate.
    core.setdccutfreq(30000.0f);
    EXPECT_EQ(core.getdccutfreq(), 24000.0f);
}

TEST(fv3_nrev, an_impulse_reaches_each_side_after_its_shortest_comb)
{
    fv3::nrev_f core;
    core.setSampleRate(48000.0f);
    // With dry sound left in, the impulse itself would appear at sample 0 and hide the first echo.
    core.setdryr(0.0f);
    // Outputs start at 7 so that a sample the core fails to write counts as non-zero. The blocks
    // of 256 end in a shorter one of 112.
    std::vector<float> l(6000, 0.0f), r(6000, 0.0f), out_l(6000, 7.0f), out_r(6000, 7.0f);
    l[0] = 1.0f;
    for (long o = 0; o < 6000; o += 256)
        core.processreplace(l.data() + o, r.data() + o, out_l.data() + o, out_r.data() + o, std::min(256L, 6000 - o));
    auto const first = [](std::vector<float> const& x) {
        return std::find_if(x.begin(), x.end(), [](float v) { return v != 0.0f; }) - x.begin();
    };
    EXPECT_EQ(first(out_l), 2683);
    // The right input is silent, so this sound comes from the left impulse through the right
    // side's own combs.
    EXPECT_EQ(first(out_r), 2707);

    float in[2] = {1, 1}, untouched[2] = {7, 7};
    // A block of length zero must leave the output buffers as they were.
    core.processreplace(in, in, untouched, untouched, 0);
    EXPECT_EQ(untouched[0], 7.0f);
}

TEST(fv3_nrev, with_every_gain_at_pass_through_the_last_echo_traces_each_chain)
{
    // Comb feedback 0, all-pass gains 0, open one-poles and DC cuts at 0 Hz (a = 1) leave pure delays:
    // an impulse's last echo comes the longest comb plus the chain's five all-passes later.
    fv3::nrev_f core;
    core.setSampleRate(48000.0f);
    core.setdryr(0.0f);
    core.setrt60(0.0f);
    core.setfeedback(0.0f);
    core.setdamp(0.0f);
    core.setdamp2(0.0f);
    core.setdamp3(0.0f);
    core.setdccutfreq(0.0f);
    // Long enough for the later of the two last echoes, at 5734 on the right.
    long const n = 7000;
    std::vector<float> l(n, 0.0f), r(n, 0.0f), out_l(n), out_r(n);
    l[0] = 1.0f;
    core.processreplace(l.data(), r.data(), out_l.data(), out_r.data(), n);
    // The open DC cuts integrate their rounding into a residue far below the echoes (0.05 each).
    auto const last = [](std::vector<float> const& x) {
        // Searches from the end; the result is the index of the last sample above the threshold,
        // or -1 if there is none.
        return static_cast<long>(x.rend() - std::find_if(x.rbegin(), x.rend(), [](float v) { return std::abs(v) > 1e-4f; })) - 1;
    };
    EXPECT_EQ(last(out_l), 4493 + 653 + 211 + 71 + 113 + 83); // all-passes 0, 1, 2, 3 and 5 of the left bank
    EXPECT_EQ(last(out_r), 4517 + 673 + 239 + 97 + 137 + 71); // 0 to 3 of the right bank, then the left bank's 6

    // The input one-pole h = 0.05 ((1 - d3) x - d3 h), heard through the five inverting all-passes
    // when the shortest comb first speaks.
    core.setdamp3(0.5f);
    // Clears what the first run left in the lines, so that the second impulse is heard alone.
    core.mute();
    core.processreplace(l.data(), r.data(), out_l.data(), out_r.data(), n);
    // For x = 1, then 0: h = 0.05 x 0.5 = 0.025, then 0.05 x (-0.5 x 0.025) = -0.000625. Five
    // inversions flip both signs.
    EXPECT_NEAR(out_l[2683], -0.025f, 1e-8f); // the open DC cuts' rounding
    EXPECT_NEAR(out_l[2684], 0.000625f, 1e-8f);
}

} // namespace
