// TurboZerb as a host hears it: the built bundle with channel 1 (host bus 1 to bus 1) set to effect 53
// at its defaults. The placeholder engines pass their input, so once the dynamics gain has faded in the
// effect returns its input through the resampling to the internal clock and back, with no latency.

#include "host_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 128;

float sine_1_khz(int index)
{
    return static_cast<float>(0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * index / rate));
}

double rms_tail(std::vector<float> const& x, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t k = x.size() - n; k < x.size(); ++k)
        sum += static_cast<double>(x[k]) * x[k];
    return std::sqrt(sum / static_cast<double>(n));
}

TEST(turbozerb_host, a_sine_comes_back_at_its_level_without_latency)
{
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    choose(host, "fx_type_01", 53, 75);
    auto const input = [](int channel, int index) { return channel < 2 ? sine_1_khz(index) : 0.0f; };
    host.run(input, 4);
    EXPECT_EQ(host.plugin->getLatencySamples(), 0);
    // Half a second: the gain's 24.85 ms fade-in is long over.
    auto const out = host.run(input, 188, 4 * block);
    EXPECT_EQ(host.plugin->getLatencySamples(), 0);
    double const expected = 0.5 / std::sqrt(2.0);
    for (std::size_t c = 0; c < 2; ++c) {
        double const db = 20.0 * std::log10(rms_tail(out[c], 9600) / expected);
        EXPECT_NEAR(db, 0.0, 0.1) << "channel " << c;
    }
}

} // namespace
