// The distortions as a host meets them: the shaper's latency for its level mode and oversampling
// reaches the host's latency, and every distortion keeps a loud signal finite.

#include "host_support.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 256;

struct instance {
    instance()
    {
        plugin = load_instance(rate, block);
        if (plugin == nullptr)
            return;
        plugin->setRateAndBufferSizeDetails(rate, block);
        plugin->prepareToPlay(rate, block);
        // Channel 1 from host bus 1 to host bus 1, so that its latency counts.
        choose("in_selection_01", 1, 65536);
        choose("out_selection_01", 1, 65536);
    }
    ~instance()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    void choose(char const* id, int index, int steps)
    {
        auto* parameter = parameter_named(*plugin, id);
        ASSERT_NE(parameter, nullptr) << id;
        set_index(*parameter, index, steps);
    }

    // A few blocks of a 1 kHz sine on every input; returns the last.
    juce::AudioBuffer<float> run(int blocks = 4)
    {
        juce::AudioBuffer<float> buffer(16, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b) {
            for (int c = 0; c < 16; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample(c, i, static_cast<float>(0.9 * std::sin(2.0 * 3.141592653589793 * 1000.0 * (b * block + i) / rate)));
            plugin->processBlock(buffer, midi);
        }
        return buffer;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST(distortion_host, the_shaper_latency_reaches_the_host)
{
    // At its own rate "Normal" lags 1 sample and the level modes 3; at 2x the oversampling pads that to
    // a whole host sample and adds its filters' 31.
    struct case_ {
        int level_mode;
        int oversampling;
        int latency;
    };
    for (auto c : {case_{1, 0, 1}, case_{1, 1, 32}, case_{2, 1, 33}, case_{0, 0, 0}}) {
        instance host;
        ASSERT_NE(host.plugin, nullptr);
        host.choose("fx_type_01", 41, 75);
        host.choose("waveshaper_mode_01", c.level_mode, 40);
        host.choose("waveshaper_oversampling_01", c.oversampling, 30);
        host.run();
        // Preparing again reports the latency the effects hold now, in a restart the host takes on its
        // message thread.
        host.plugin->releaseResources();
        host.plugin->prepareToPlay(rate, block);
        EXPECT_EQ(host_support::latency_told(*host.plugin, c.latency), c.latency) << c.level_mode << " / " << c.oversampling;
    }
}

TEST(distortion_host, a_parallel_channel_is_aligned_by_the_shaper_latency)
{
    // Channel 2 has no effect and runs beside channel 1's shaper ("Normal" at 2x: 32 samples): the mixer
    // delays it by the same 32 samples.
    instance host;
    ASSERT_NE(host.plugin, nullptr);
    host.choose("fx_type_01", 41, 75);
    host.choose("waveshaper_mode_01", 1, 40);
    host.choose("waveshaper_oversampling_01", 1, 30);
    host.choose("in_selection_02", 2, 65536);
    host.choose("out_selection_02", 2, 65536);
    host.run();

    juce::AudioBuffer<float> buffer(16, block);
    juce::MidiBuffer midi;
    buffer.clear();
    host.plugin->processBlock(buffer, midi);
    buffer.clear();
    buffer.setSample(2, 10, 1.0f);
    host.plugin->processBlock(buffer, midi);
    int arrival = -1;
    for (int i = 0; i < block && arrival < 0; ++i)
        if (std::abs(buffer.getSample(2, i)) > 0.5f)
            arrival = i;
    EXPECT_EQ(arrival, 10 + 32);
}

TEST(distortion_host, every_distortion_keeps_a_loud_signal_finite)
{
    for (int type : {7, 8, 40, 41}) {
        instance host;
        ASSERT_NE(host.plugin, nullptr);
        host.choose("fx_type_01", type, 75);
        auto const out = host.run(8);
        for (int c = 0; c < 16; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_TRUE(std::isfinite(out.getSample(c, i))) << type;
    }
}

} // namespace
