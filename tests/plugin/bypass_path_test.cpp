// The host's bypass: the delayed input it plays, the crossfades in and out, and the history it keeps.

#include "plugin/bypass_path.h"
#include "plugin/processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace qelm;

constexpr double rate = 48000.0;

float input_of(int channel, int i)
{
    // A distinct, non-periodic value per channel and frame.
    return static_cast<float>(channel + 1) * 0.01f + static_cast<float>(i % 9973) * 1e-5f;
}

// Runs frames [from, from + n) through the bypass alone, as the processor does when the processed
// output is silence; returns the buffer.
juce::AudioBuffer<float> run(bypass_path& path, int from, int n, int latency, int channels = 16)
{
    juce::AudioBuffer<float> buffer(channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            buffer.setSample(c, i, input_of(c, from + i));
    for (int start = 0; start < n; start += bypass_path::piece) {
        int const k = std::min(n - start, bypass_path::piece);
        path.remember(buffer, start, k);
        if (!path.bypassed_only())
            for (int c = 0; c < channels; ++c)
                buffer.clear(c, start, k); // what the processed path would give here
        path.blend(buffer, start, k, latency);
    }
    return buffer;
}

TEST(bypass_path, bypassed_it_plays_every_channel_delayed_by_the_latency_at_any_block_size)
{
    for (int latency : {0, 1, 31, 5000, 20000}) {
        bypass_path path;
        path.prepare(rate, latency);
        path.aim(true, latency);
        int position = 0;
        for (int n : {1, 100, 1024, 3001, 8192, 17, 40000, 64}) {
            auto const out = run(path, position, n, latency);
            if (position >= path.fade_length() + latency) {
                for (int c = 0; c < 16; ++c)
                    for (int i = 0; i < n; i += 7)
                        ASSERT_EQ(out.getSample(c, i), input_of(c, position + i - latency))
                            << "latency " << latency << ", block " << n << ", channel " << c << ", frame " << i;
            }
            position += n;
        }
    }
}

TEST(bypass_path, the_fades_ramp_linearly_and_leaving_waits_for_the_latency)
{
    constexpr int latency = 50;
    bypass_path path;
    path.prepare(rate, latency);
    int const fade = path.fade_length();
    ASSERT_EQ(fade, 480);

    run(path, 0, 1000, latency); // history
    path.aim(true, latency);
    auto const in = run(path, 1000, 1000, latency);
    // Against a silent processed output the fade is the delayed input times k / fade.
    for (int i : {0, 1, 239, 478, 479, 480, 999}) {
        float const g = static_cast<float>(std::min(i + 1, fade)) / static_cast<float>(fade);
        EXPECT_EQ(in.getSample(3, i), g * input_of(3, 1000 + i - latency)) << "frame " << i;
    }

    path.aim(false, latency);
    auto const out = run(path, 2000, 1000, latency);
    for (int i : {0, 49}) // still the delayed input while the processed path refills its lines
        EXPECT_EQ(out.getSample(3, i), input_of(3, 2000 + i - latency)) << "frame " << i;
    for (int i : {50, 51, 289, 528, 529, 999}) {
        float const g = static_cast<float>(std::max(fade - (i - 49), 0)) / static_cast<float>(fade);
        EXPECT_EQ(out.getSample(3, i), g * input_of(3, 2000 + i - latency)) << "frame " << i;
    }
    EXPECT_TRUE(path.processing_only());
}

TEST(bypass_path, a_longer_latency_waits_for_room_and_the_history_keeps_what_it_held)
{
    // Under audio the history only takes what the room worker made: a latency beyond it waits until a
    // block has come (here the test serves the lane, as the worker would), then reads frames remembered
    // before; and a latency that falls far gives the room back the same way.
    bypass_path path;
    room_lane lane;
    path.prepare(rate, 0);
    EXPECT_EQ(path.capacity(), 8192u) << "short latencies need no room made";
    path.prepare(rate, 7000);
    std::uint32_t const first = path.capacity();
    EXPECT_EQ(first, 8192u);
    run(path, 0, 10000, 0);

    EXPECT_FALSE(path.make_room(lane, 9000, 0));
    EXPECT_EQ(path.capacity(), first) << "nothing grows on the audio thread";
    EXPECT_GT(lane.asked(), 0u);
    lane.serve();
    EXPECT_TRUE(path.make_room(lane, 9000, 0));
    EXPECT_GE(path.capacity(), 9000u + bypass_path::piece);
    path.aim(true, 9000);
    run(path, 10000, 1000, 9000);
    auto const out = run(path, 11000, 64, 9000);
    EXPECT_EQ(out.getSample(5, 10), input_of(5, 11010 - 9000)) << "frames remembered before the growth";

    // The latency falls back to 0 while 40000 is in force: nothing is given back until 0 is in force.
    EXPECT_FALSE(path.make_room(lane, 40000, 9000));
    lane.serve();
    EXPECT_TRUE(path.make_room(lane, 40000, 9000));
    EXPECT_EQ(path.capacity(), 65536u);
    EXPECT_TRUE(path.make_room(lane, 0, 40000));
    EXPECT_EQ(lane.asked(), 0u);
    EXPECT_TRUE(path.make_room(lane, 0, 0));
    EXPECT_GT(lane.asked(), 0u) << "the history holds four times what it needs and asks for less";
    lane.serve();
    path.aim(true, 0);
    EXPECT_TRUE(path.make_room(lane, 0, 0));
    EXPECT_EQ(path.capacity(), 8192u);
    auto const after = run(path, 11064, 64, 0);
    EXPECT_EQ(after.getSample(5, 10), input_of(5, 11074));
    lane.serve(); // gives back the block left

    path.prepare(96000.0, 0);
    EXPECT_TRUE(path.bypassed_only()) << "a host that prepares again while bypassed stays bypassed";
}

TEST(bypass_path, a_host_with_fewer_channels_gets_its_own_channels_back)
{
    bypass_path path;
    path.prepare(rate, 0);
    path.aim(true, 0);
    run(path, 0, 1000, 0, 2);
    auto const out = run(path, 1000, 64, 0, 2);
    EXPECT_EQ(out.getSample(1, 5), input_of(1, 1005));
}

TEST(bypass_path, the_processor_bypassed_passes_every_bus_with_its_latency_and_joins_the_processed_output)
{
    auto p = std::unique_ptr<processor>(static_cast<processor*>(createPluginFilter()));
    auto set = [&](char const* id, float value) {
        auto* parameter = p->get_parameter_state().getParameter(id);
        ASSERT_NE(parameter, nullptr) << id;
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    };
    set("fx_type_01", 15.0f);                 // the transient shaper, transparent at its defaults
    set("transience_oversampling_01", 1.0f); // "2x": 31 samples
    constexpr int block = 300;
    p->prepareToPlay(rate, block);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(16, block);
    int position = 0;
    auto next = [&](bool bypassed) {
        for (int c = 0; c < 16; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample(c, i, input_of(c, position + i));
        if (bypassed)
            p->processBlockBypassed(buffer, midi);
        else
            p->processBlock(buffer, midi);
        position += block;
    };
    for (int b = 0; b < 4; ++b)
        next(false);
    auto const latency = static_cast<int>(p->latency_in_force());
    ASSERT_EQ(latency, 31);
    for (int b = 0; b < 4; ++b)
        next(true);
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(buffer.getSample(c, 100), input_of(c, position - block + 100 - latency)) << c;
}

} // namespace
