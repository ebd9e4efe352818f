// The host's bypass as a host meets it: every input bus reaches its output bus delayed by exactly the
// latency the plug-in reports, and going into and out of bypass does not click.

#include "host_support.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 256;

// A different tone on every host channel, so that a bus landing on the wrong output shows.
float tone(int channel, int i)
{
    return static_cast<float>(0.3 * std::sin(2.0 * juce::MathConstants<double>::pi * (250.0 + 40.0 * channel) * i / rate));
}

// The largest step from one sample to the next of a tone: where a click would stand out.
float tone_step(int channel)
{
    return static_cast<float>(0.3 * 2.0 * juce::MathConstants<double>::pi * (250.0 + 40.0 * channel) / rate);
}

TEST(bypass_host, every_bus_passes_delayed_by_the_latency_and_the_switches_do_not_click)
{
    // Channel 1 runs the transient shaper at "2x" from bus 1 to bus 1 (31 samples of latency); the other
    // buses have no channel and are silent while the plug-in processes.
    rig host(rate, block,
             {{"in_selection_01", 1.0f / 65535.0f},
              {"out_selection_01", 1.0f / 65535.0f},
              {"fx_type_01", 15.0f / 74.0f},
              {"transience_oversampling_01", 1.0f / 29.0f}});
    ASSERT_NE(host.plugin, nullptr);
    host.run(tone, 4);
    // Preparing again reports the latency the effects hold now, in a restart the host takes on its
    // message thread.
    host.plugin->releaseResources();
    host.plugin->prepareToPlay(rate, block);
    int const latency = host_support::latency_told(*host.plugin, 31);
    ASSERT_EQ(latency, 31);

    auto* bypass = host.plugin->getBypassParameter();
    ASSERT_NE(bypass, nullptr);

    // Processing, bypassed, processing again; the bypass switches at a block boundary.
    constexpr int stretch = 24; // blocks of each
    std::vector<std::vector<float>> out(16);
    int position = 0;
    for (float state : {0.0f, 1.0f, 0.0f}) {
        bypass->setValueNotifyingHost(state);
        auto const part = host.run(tone, stretch, position);
        for (int c = 0; c < 16; ++c)
            out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(), part[static_cast<std::size_t>(c)].begin(),
                                                    part[static_cast<std::size_t>(c)].end());
        position += stretch * block;
    }
    EXPECT_EQ(host.plugin->getLatencySamples(), latency) << "the host's latency stays while bypassed";

    int const bypass_start = stretch * block;
    int const bypass_end = 2 * stretch * block;
    int const fade = static_cast<int>(rate * 0.01);
    for (int c = 0; c < 16; ++c) {
        auto const& y = out[static_cast<std::size_t>(c)];
        // Once the fade is over, exactly the input of the same bus, delayed by the latency.
        for (int i = bypass_start + fade; i < bypass_end; ++i)
            ASSERT_EQ(y[static_cast<std::size_t>(i)], tone(c, i - latency)) << "channel " << c << ", sample " << i;

        // Around both switches, the crossfades between silence (or the processed bus 1) and the delayed
        // input add at most a fade's share of the level to a step.
        for (int at : {bypass_start, bypass_end}) {
            float worst = 0.0f;
            int worst_at = 0;
            for (int i = at - block; i < at + fade + block; ++i) {
                float const step = std::abs(y[static_cast<std::size_t>(i)] - y[static_cast<std::size_t>(i - 1)]);
                if (step > worst) {
                    worst = step;
                    worst_at = i;
                }
            }
            EXPECT_LE(worst, tone_step(c) + 0.3f / static_cast<float>(fade) + 1e-4f)
                << "channel " << c << ", sample " << worst_at;
        }
    }
}

} // namespace
