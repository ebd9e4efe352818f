#include "effects/dragonfly/fv3/nrevb.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

TEST(fv3_nrevb, added_lines_follow_the_rate_and_keep_equal_lengths)
{
    struct length_case {
        float rate;
        std::array<long, 12> comb_l, comb_r;
        std::array<long, 3> allpass_l, allpass_r;
    };
    for (auto const& c : {
             length_case{25641, {1259, 1361, 1499, 1511, 1543, 1637, 1741, 1907, 1999, 2027, 2129, 2521},
                         {1277, 1361, 1523, 1523, 1549, 1657, 1753, 1931, 2017, 2039, 2137, 2531}, {59, 89, 103}, {71, 101, 127}},
             length_case{44100, {2161, 2293, 2579, 2591, 2647, 2819, 2999, 3299, 3449, 3491, 3659, 4327},
                         {2203, 2333, 2609, 2609, 2663, 2837, 3011, 3299, 3461, 3499, 3671, 4337}, {101, 149, 179}, {127, 173, 199}},
             length_case{48000, {2357, 2503, 2819, 2819, 2879, 3067, 3253, 3571, 3761, 3793, 3989, 4703},
                         {2377, 2521, 2833, 2833, 2897, 3089, 3299, 3593, 3767, 3821, 4001, 4721}, {107, 163, 193}, {131, 191, 223}},
         }) {
        fv3::nrevb_f core;
        core.setSampleRate(c.rate);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(core.getComb2L(i).getsize(), c.comb_l[static_cast<std::size_t>(i)]) << c.rate << " comb " << i;
            EXPECT_EQ(core.getComb2R(i).getsize(), c.comb_r[static_cast<std::size_t>(i)]) << c.rate << " comb " << i;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(core.getAllpass2L(i).getsize(), c.allpass_l[static_cast<std::size_t>(i)]) << c.rate;
            EXPECT_EQ(core.getAllpass2R(i).getsize(), c.allpass_r[static_cast<std::size_t>(i)]) << c.rate;
        }
    }
}

TEST(fv3_nrevb, settings_reach_every_line)
{
    fv3::nrevb_f core;
    EXPECT_EQ(core.getfeedback(), 0.5f);
    EXPECT_EQ(core.getdamp(), 0.1f);
    EXPECT_EQ(core.getComb2R(7).getdamp(), 0.1f);
    EXPECT_EQ(core.getAllpass2L(2).getfeedback(), 0.5f);
    EXPECT_EQ(core.getAllpassR(8).getfeedback(), 0.5f);
    core.setSampleRate(48000.0f);
    core.setSampleRate(44100.0f);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(core.getComb2L(i).getfeedback(), std::pow(10.0, -3.0 * core.getComb2L(i).getsize() / 44100.0), 1e-5) << i;
    EXPECT_NEAR(core.getCombR(0).getfeedback(), std::pow(10.0, -3.0 * core.getCombR(0).getsize() / 44100.0), 1e-5);
}

TEST(fv3_nrevb, the_lattice_answers_at_once_and_the_chain_one_sample_late)
{
    fv3::nrevb_f core;
    core.setSampleRate(48000.0f);
    core.mute();
    float in_l[2] = {1, 0}, in_r[2] = {1, 0}, out_l[2], out_r[2];
    core.processreplace(in_l, in_r, out_l, out_r, 2);
    // h = 0.5 x 2 = 1 reaches the outputs as -0.2 x 0.4 at once, beside the dry 1.
    EXPECT_FLOAT_EQ(out_l[0], 0.92f);
    EXPECT_FLOAT_EQ(out_r[0], 0.92f);

    // The second sample carries the chain's first output: u = h + 0.2 lastL (0) through eight
    // inverting lattice all-passes (each -0.5 on its direct path) and the open low-pass (0.9 of it).
    fv3::nrevb_f open;
    open.setSampleRate(48000.0f);
    open.setdryr(0.0f);
    open.setdamp2(0.0f);
    open.setdccutfreq(0.0f);
    open.mute();
    float out2_l[2], out2_r[2];
    open.processreplace(in_l, in_r, out2_l, out2_r, 2);
    float const y0 = std::pow(-0.5f, 8.0f) * 1.0f; // u = h = 1 through eight all-passes of g = 0.5
    float const last = y0;                          // lastL after sample 0
    float const h1 = -0.5f * 1.0f;                  // the input one-pole's next value
    float const v1 = 0.2f * last + h1;
    EXPECT_NEAR(out2_l[1], (last - 0.2f * v1) * 0.4f, 1e-6f);
}

} // namespace
