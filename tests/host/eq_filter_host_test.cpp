// The four-band equaliser and the dual filter as a host meets them: their oversampling latency reaches
// the host, and the factory programs built on them play with finite output.

#include "host_support.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 256;

// `blocks` blocks of a 100 Hz plus 3 kHz mix on every input; true when every output stayed finite.
bool plays_finite(rig& host, int blocks)
{
    auto const out = host.run(
        [](int, int i) {
            double const t = i / rate;
            return static_cast<float>(0.6 * std::sin(2.0 * 3.141592653589793 * 100.0 * t) +
                                      0.3 * std::sin(2.0 * 3.141592653589793 * 3000.0 * t));
        },
        blocks);
    for (auto const& channel : out)
        for (float x : channel)
            if (!std::isfinite(x))
                return false;
    return true;
}

TEST(eq_filter_host, oversampling_latency_reaches_the_host)
{
    // The equaliser has the up filter only (linear phase 16, "HQ" 64, minimum phase 3), the filter
    // both (31, 127, 4 at 2x).
    struct case_ {
        int type;
        char const* parameter;
        int choice;
        int latency;
    };
    for (auto c : {case_{23, "eq4x_upsampling_01", 1, 16}, case_{23, "eq4x_upsampling_01", 5, 64},
                   case_{23, "eq4x_upsampling_01", 9, 3}, case_{37, "filter2x_oversampling_01", 1, 31},
                   case_{37, "filter2x_oversampling_01", 5, 127}, case_{37, "filter2x_oversampling_01", 9, 4}}) {
        rig host(rate, block, {});
        ASSERT_NE(host.plugin, nullptr);
        // Channel 1 from host bus 1 to host bus 1, so that its latency counts.
        choose(host, "in_selection_01", 1, 65536);
        choose(host, "out_selection_01", 1, 65536);
        choose(host, "fx_type_01", c.type, 75);
        choose(host, c.parameter, c.choice, 30);
        EXPECT_TRUE(plays_finite(host, 4));
        // Preparing again reports the latency the effects hold now, in a restart the host takes on its
        // message thread.
        host.plugin->releaseResources();
        host.plugin->prepareToPlay(rate, block);
        EXPECT_EQ(host_support::latency_told(*host.plugin, c.latency), c.latency) << c.type << " / " << c.choice;
    }
}

TEST(eq_filter_host, the_equaliser_and_filter_programs_play_finite)
{
    for (std::string const name : {"Mix: EQ: Left, Right, Mid, Side, Full.", "FX: Filter Rumble"}) {
        rig host(rate, block, {});
        ASSERT_NE(host.plugin, nullptr);
        int const index = program_named(*host.plugin, name);
        ASSERT_GE(index, 0) << name;
        host.plugin->setCurrentProgram(index);
        EXPECT_TRUE(plays_finite(host, 40)) << name;
    }
}

} // namespace
