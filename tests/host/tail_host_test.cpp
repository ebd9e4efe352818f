// The tail a host reads from the plug-in through VST3 (getTailSamples, which the framework's hosting
// turns back into seconds): none while the channels hold no effect with a tail, a figure from the
// settings for a reverb, the framework's infinite tail for an echo whose loop holds its level, and a
// filter's figure from the activation on.

#include "host_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 256;

double tail_after_a_block(rig& host)
{
    host.run([](int, int) { return 0.0f; }, 2);
    return host.plugin->getTailLengthSeconds();
}

TEST(tail_host, an_empty_plug_in_reports_no_tail)
{
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    EXPECT_EQ(tail_after_a_block(host), 0.0);
    choose(host, "fx_type_02", 23, 75); // ":EQ 4-band"
    EXPECT_EQ(tail_after_a_block(host), 0.0) << "an equaliser has none either";
}

TEST(tail_host, a_qelm_reverb_at_its_defaults_reports_twice_its_decay_and_its_way_in)
{
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    choose(host, "fx_type_03", 50, 75); // ":Reverb Qelm Reverb": decay 1500 ms
    double const tail = tail_after_a_block(host);
    EXPECT_TRUE(std::isfinite(tail));
    EXPECT_GE(tail, 4.05) << "a 1.5 s decay, its last passes 1.35 times as slow, falls 120 dB in 4.05 s";
    EXPECT_LE(tail, 5.6) << "its predelay, gap, lines and the longest diffuser's ring add well under 1.5 s";

    auto* decay = parameter_named(*host.plugin, "reverb_decay_03");
    ASSERT_NE(decay, nullptr);
    decay->setValueNotifyingHost(decay->getValueForText("3000"));
    EXPECT_NEAR(tail_after_a_block(host) - tail, 2.0 * 1.5 * 1.35, 0.01) << "the figure follows the decay";

    choose(host, "fx_type_03", 0, 75);
    EXPECT_EQ(tail_after_a_block(host), 0.0) << "gone with the effect";
}

TEST(tail_host, a_bbd_at_full_feedback_reports_an_infinite_tail)
{
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    choose(host, "fx_type_08", 2, 75); // ":Delay BBD", the last channel
    double const echoing = tail_after_a_block(host);
    EXPECT_GT(echoing, 0.0);
    EXPECT_TRUE(std::isfinite(echoing)) << "40 % feedback falls away";

    ASSERT_TRUE(host.set("bbd_echo_feedback_08", 1.0f)); // +100 %
    EXPECT_EQ(tail_after_a_block(host), std::numeric_limits<double>::infinity());

    choose(host, "fx_type_01", 50, 75);
    EXPECT_EQ(tail_after_a_block(host), std::numeric_limits<double>::infinity()) << "the longest slot wins";
}

// ":Filter Filters x2" searches for its bound; the activation that makes it (here with a 4-pole ladder
// chosen while the plug-in was inactive) finds it whole, so that the tail a host reads once it has
// activated the plug-in, before any block, is a figure, and the one the blocks keep.
TEST(tail_host, a_filter_chosen_while_inactive_reports_its_tail_from_the_activation)
{
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    choose(host, "fx_type_01", 37, 75);
    double const defaults = tail_after_a_block(host);
    EXPECT_TRUE(std::isfinite(defaults)) << "the K35 at its defaults";

    host.plugin->releaseResources();
    choose(host, "filter2x_band1_type_01", 5, 20); // "Ladder 4pole"
    ASSERT_TRUE(host.set("filter2x_band1_reso_01", 0.9f));
    host.plugin->prepareToPlay(rate, block);
    double const activated = host.plugin->getTailLengthSeconds();
    EXPECT_TRUE(std::isfinite(activated)) << "read before the first block";
    EXPECT_GT(activated, defaults) << "a resonant ladder rings longer";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tail_after_a_block(host), activated) << "pair of blocks " << i;
}

} // namespace
