// Effect types switched under audio through a real host instance.

#include "host_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace host_support;

// Stops at the first NaN or infinity in any channel; a buffer with no channels or samples counts
// as finite.
bool all_finite(juce::AudioBuffer<float> const& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(c, i)))
                return false;
    return true;
}

TEST(effects_host, every_effect_type_value_can_be_chosen_and_left_under_audio)
{
    auto plugin = load_instance();
    ASSERT_NE(plugin, nullptr);
    constexpr int block = 256;
    plugin->setRateAndBufferSizeDetails(48000.0, block);
    plugin->prepareToPlay(48000.0, block);

    auto* fx_type = parameter_named(*plugin, "fx_type_01");
    ASSERT_NE(fx_type, nullptr);
    juce::AudioBuffer<float> buffer(16, block);
    juce::MidiBuffer midi;
    juce::Random random{1234};

    // processBlock overwrites the buffer with its output, so fresh noise in [-1, 1) goes in before
    // each call; otherwise one block's output would feed the next.
    auto run_block = [&] {
        for (int c = 0; c < 16; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);
        plugin->processBlock(buffer, midi);
    };

    for (int pass = 0; pass < 2; ++pass) {
        for (int step = 0; step < 75; ++step) {
            // Up through 0 to 74, then back down, so neighbouring types are switched in both
            // directions; 74 is chosen twice at the turn.
            int const type = pass == 0 ? step : 74 - step;
            set_index(*fx_type, type, 75);
            run_block();
            // The check below sees only this second block's output, since refilling the buffer
            // discards the first's.
            run_block();
            ASSERT_TRUE(all_finite(buffer)) << "type " << type;
        }
    }
    set_index(*fx_type, 0, 75);
    run_block();
    EXPECT_TRUE(all_finite(buffer));
    plugin->releaseResources();
}

} // namespace
