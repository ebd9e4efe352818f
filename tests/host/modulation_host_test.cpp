// The phasers and choruses as a host meets them: the two oversampled phasers' latency at "2x" reaches
// the host, and the factory programs built on them play finite sound.

#include "host_support.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 256;

float sine_input(int, int index)
{
    return static_cast<float>(0.8 * std::sin(2.0 * 3.141592653589793 * 440.0 * index / rate));
}

TEST(modulation_host, the_oversampled_phasers_report_their_filter_latency)
{
    // Neither phaser delays on its own: at "2x" the Pelk Phaser's up and down filters add 31 samples,
    // the OldPhaser's up filter alone 16.
    struct case_ {
        int type;
        char const* oversampling;
        int latency;
    };
    for (auto c : {case_{24, "pelk_phaser_oversampling_01", 31}, case_{25, "myphaser_oversampling_01", 16}}) {
        rig host(rate, block, {});
        ASSERT_NE(host.plugin, nullptr);
        auto* type = parameter_named(*host.plugin, "fx_type_01");
        auto* amount = parameter_named(*host.plugin, c.oversampling);
        auto* in = parameter_named(*host.plugin, "in_selection_01");
        auto* out = parameter_named(*host.plugin, "out_selection_01");
        ASSERT_TRUE(type && amount && in && out);
        set_index(*in, 1, 65536);
        set_index(*out, 1, 65536);
        set_index(*type, c.type, 75);
        set_index(*amount, 1, 30); // "2x"
        host.run(sine_input, 4);
        // The restart request is served on the message thread; preparing again reads the latency.
        host.plugin->releaseResources();
        host.plugin->prepareToPlay(rate, block);
        // Preparation reports the latency, in a restart the host takes on its message thread.
        EXPECT_EQ(host_support::latency_told(*host.plugin, c.latency), c.latency) << c.type;
    }
}

TEST(modulation_host, the_ripple_phaser_latency_follows_its_oversampling)
{
    // Only the up filter delays the Ripple Phaser: none "Off", 16 at "2x", 64 at "2x HQ", 3 at "2x Low Lat".
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    auto* type = parameter_named(*host.plugin, "fx_type_01");
    auto* amount = parameter_named(*host.plugin, "ripple_oversampling_01");
    auto* in = parameter_named(*host.plugin, "in_selection_01");
    auto* out = parameter_named(*host.plugin, "out_selection_01");
    ASSERT_TRUE(type && amount && in && out);
    set_index(*in, 1, 65536);
    set_index(*out, 1, 65536);
    set_index(*type, 26, 75);
    struct case_ {
        int choice;
        int latency;
    };
    for (auto c : {case_{1, 16}, case_{5, 64}, case_{9, 3}, case_{0, 0}}) {
        set_index(*amount, c.choice, 30);
        host.run(sine_input, 4);
        host.plugin->releaseResources();
        host.plugin->prepareToPlay(rate, block);
        // Preparation reports the latency, in a restart the host takes on its message thread.
        EXPECT_EQ(host_support::latency_told(*host.plugin, c.latency), c.latency) << c.choice;
    }
}

TEST(modulation_host, the_phaser_programs_play_finite_sound)
{
    for (char const* name : {"FX: Bloated Phaser.", "FX: Darkness"}) {
        rig host(rate, block, {});
        ASSERT_NE(host.plugin, nullptr);
        int index = -1;
        for (int i = 0; i < host.plugin->getNumPrograms(); ++i)
            if (host.plugin->getProgramName(i) == juce::String(name))
                index = i;
        ASSERT_GE(index, 0) << name;
        host.plugin->setCurrentProgram(index);
        auto const out = host.run(sine_input, 400);
        double loudest = 0.0;
        for (auto const& channel : out)
            for (float v : channel) {
                ASSERT_TRUE(std::isfinite(v)) << name;
                loudest = std::max(loudest, static_cast<double>(std::abs(v)));
            }
        EXPECT_GT(loudest, 1e-3) << name;
        EXPECT_LT(loudest, 100.0) << name;
    }
}

} // namespace
