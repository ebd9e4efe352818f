// The linear-phase equaliser as a host meets it: its latency reaches the host, and the mixer aligns a
// channel that runs beside it by the same amount.

#include "host_support.h"
#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace host_support;

constexpr double rate = 48000.0;
constexpr int block = 256;

constexpr float choice(int index, int entries) { return static_cast<float>(index) / static_cast<float>(entries - 1); }
constexpr float bus_mask(int mask) { return static_cast<float>(mask) / 65535.0f; }

// Channel 1 from bus 1 to bus 1 through ":EQ 4-band LinPh" with "Peak" (0 dB) on band 1; channel 2
// from bus 2 to bus 2 with no effect.
std::vector<rig::setting> const peak_on_band_1 = {
    {"in_selection_01", bus_mask(1)},  {"out_selection_01", bus_mask(1)},      {"fx_type_01", choice(46, 75)},
    {"lin_eq4x_band1_type_01", choice(1, 16)}, {"in_selection_02", bus_mask(2)}, {"out_selection_02", bus_mask(2)},
};

TEST(lin_eq4x_host, the_latency_reaches_the_host_and_aligns_the_other_channels)
{
    rig host(rate, block, peak_on_band_1);
    ASSERT_NE(host.plugin, nullptr);
    auto const silent = [](int, int) { return 0.0f; };
    host.run(silent, 4);
    // Preparing again reports the latency the effects hold now, in a restart the host takes on its
    // message thread.
    host.plugin->releaseResources();
    host.plugin->prepareToPlay(rate, block);
    host.run(silent, 2);
    ASSERT_EQ(host_support::latency_told(*host.plugin, 513), 513);

    // One impulse into bus 1 (the equaliser, a peak at 0 dB: the input delayed) and one into bus 2 (no
    // effect, aligned by the mixer): both arrive 513 samples later, unchanged.
    auto const impulses = [](int channel, int i) { return (channel == 0 || channel == 2) && i == 10 ? 1.0f : 0.0f; };
    auto const out = host.run(impulses, 4);
    for (int c : {0, 2}) {
        auto const& y = out[static_cast<std::size_t>(c)];
        for (int i = 0; i < static_cast<int>(y.size()); ++i)
            ASSERT_NEAR(y[static_cast<std::size_t>(i)], i == 10 + 513 ? 1.0f : 0.0f, 1e-6f) << "bus channel " << c << ", sample " << i;
    }
}

// A band turned on while the plug-in is inactive (as a state or a program loaded then does): the
// activation makes the equaliser with it, and the latency the host reads then is the delay of the first
// block, the channel beside it aligned from that block on.
TEST(lin_eq4x_host, a_band_turned_on_while_inactive_plays_its_latency_from_the_first_block)
{
    std::vector<rig::setting> no_band = peak_on_band_1;
    no_band[3] = {"lin_eq4x_band1_type_01", choice(0, 16)};
    rig host(rate, block, no_band);
    ASSERT_NE(host.plugin, nullptr);
    auto const silent = [](int, int) { return 0.0f; };
    host.run(silent, 2);

    host.plugin->releaseResources();
    ASSERT_TRUE(host.set("lin_eq4x_band1_type_01", choice(1, 16)));
    host.plugin->prepareToPlay(rate, block);
    ASSERT_EQ(host_support::latency_told(*host.plugin, 513), 513) << "read before the first block";

    auto const impulses = [](int channel, int i) { return (channel == 0 || channel == 2) && i == 10 ? 1.0f : 0.0f; };
    auto const out = host.run(impulses, 4);
    for (int c : {0, 2}) {
        auto const& y = out[static_cast<std::size_t>(c)];
        for (int i = 0; i < static_cast<int>(y.size()); ++i)
            ASSERT_NEAR(y[static_cast<std::size_t>(i)], i == 10 + 513 ? 1.0f : 0.0f, 1e-6f) << "bus channel " << c << ", sample " << i;
    }
}

} // namespace
