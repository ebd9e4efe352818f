// The multi-mode modulation effect as a host meets it: its oversampling latency reaches the host, and
// the factory programs built on it play with finite, audible output.

#include "host_support.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 256;

// `blocks` blocks of a 220 Hz plus 2.5 kHz mix on every input; the peak of the outputs, or NaN as soon
// as one output sample is not finite.
double played_peak(rig& host, int blocks)
{
    auto const out = host.run(
        [](int, int i) {
            double const t = i / rate;
            return static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 220.0 * t) +
                                      0.2 * std::sin(2.0 * 3.141592653589793 * 2500.0 * t));
        },
        blocks);
    double peak = 0.0;
    for (auto const& channel : out)
        for (float x : channel) {
            if (!std::isfinite(x))
                return std::nan("");
            peak = std::max(peak, double(std::fabs(x)));
        }
    return peak;
}

TEST(mod_host, two_times_oversampling_reports_the_up_filter_s_16_samples)
{
    rig host(rate, block, {});
    ASSERT_NE(host.plugin, nullptr);
    choose(host, "in_selection_01", 1, 65536);
    choose(host, "out_selection_01", 1, 65536);
    choose(host, "fx_type_01", 52, 75);
    choose(host, "mod_oversampling_01", 1, 30);
    double const peak = played_peak(host, 8);
    EXPECT_TRUE(std::isfinite(peak));
    host.plugin->releaseResources();
    host.plugin->prepareToPlay(rate, block);
    // Preparation reports the latency, in a restart the host takes on its message thread.
    EXPECT_EQ(host_support::latency_told(*host.plugin, 16), 16);
}

TEST(mod_host, the_modulation_programs_play_finite)
{
    for (std::string const name : {"FX: Cheapo Phaser-DDL", "FX: Chorus Became Delay"}) {
        rig host(rate, block, {});
        ASSERT_NE(host.plugin, nullptr);
        int const index = program_named(*host.plugin, name);
        ASSERT_GE(index, 0) << name;
        host.plugin->setCurrentProgram(index);
        double const peak = played_peak(host, 400);
        EXPECT_TRUE(std::isfinite(peak)) << name;
        EXPECT_GT(peak, 0.01) << name;
    }
}

} // namespace
