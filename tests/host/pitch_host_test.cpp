// The pitch shifters as a host meets them: each one's latency reaches the host, and the factory program
// built on them plays.

#include "host_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 256;

// Channel 1 from host bus 1 to host bus 1 running effect `type`, with a few blocks of a sine played
// and the processor prepared again, which reads the latency the effect reported.
int host_latency_with(int type, int naive_oversampling = 0)
{
    rig host(rate, block, {});
    if (host.plugin == nullptr)
        return -1;
    auto choose = [&](char const* id, int index, int steps) {
        auto* parameter = parameter_named(*host.plugin, id);
        EXPECT_NE(parameter, nullptr) << id;
        if (parameter != nullptr)
            set_index(*parameter, index, steps);
    };
    choose("in_selection_01", 1, 65536);
    choose("out_selection_01", 1, 65536);
    choose("fx_type_01", type, 75);
    choose("naive_pitch_oversample_01", naive_oversampling, 30);
    host.run([](int, int i) { return static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 440.0 * i / rate)); }, 8);
    // The plug-in asks for a restart, which the hosting side serves on its message thread; preparing
    // again reads the latency at once.
    host.plugin->releaseResources();
    host.plugin->prepareToPlay(rate, block);
    return host.plugin->getLatencySamples();
}

TEST(pitch_host, each_shifter_latency_reaches_the_host)
{
    // Naive: half of a 16384-frame grain ("SR/4" at 48 kHz); at "2x" half of 32768 raised frames plus
    // the wrapper's 31.
    EXPECT_EQ(host_latency_with(47), 8192);
    EXPECT_EQ(host_latency_with(47, 1), 8223);
    // The libraries' own delays, whatever their value, are reported.
    EXPECT_GT(host_latency_with(48), 0);
    EXPECT_GT(host_latency_with(49), 0);
}

TEST(pitch_host, the_shimmer_reverb_program_plays_finite)
{
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    int program = -1;
    for (int i = 0; i < host.plugin->getNumPrograms(); ++i)
        if (host.plugin->getProgramName(i) == "FX: Shimmer Reverb")
            program = i;
    ASSERT_GE(program, 0);
    host.plugin->setCurrentProgram(program);
    juce::Random random{27};
    auto const out = host.run([&](int, int i) { return i < 24000 ? random.nextFloat() - 0.5f : 0.0f; }, 400);
    bool finite = true;
    double energy = 0.0;
    for (auto const& channel : out)
        for (float x : channel) {
            finite = finite && std::isfinite(x);
            energy += static_cast<double>(x) * x;
        }
    EXPECT_TRUE(finite);
    EXPECT_GT(energy, 0.0);
}

} // namespace
