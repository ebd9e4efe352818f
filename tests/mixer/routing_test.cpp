/*
 * Each test fills a routing_inputs, has compile_routing turn it into a table and checks the
 * entries that the layout decides: bus numbers, run order, sends and delays. Channel indexes count
 * from 0 while bus numbers count from 1, so 0 in a source or send slot means nothing is connected.
 * Selections are bit masks in which bit k stands for bus k + 1. Several tests change one
 * routing_inputs step by step and compile it again, so a later check depends on the fields set
 * before it.
 */
#include "mixer/routing.h"

#include <gtest/gtest.h>

namespace {

using namespace qelm;

// Each pair is a channel index and its bus mask, so {0, 0b10} puts channel index 0 on bus 2.
// Channels not listed keep what a new routing_inputs holds, and if a channel is listed twice the
// last mask wins.
routing_inputs inputs_with(std::initializer_list<std::pair<int, int>> in, std::initializer_list<std::pair<int, int>> out)
{
    routing_inputs r;
    for (auto [channel, mask] : in)
        r.in_selection[channel] = mask;
    for (auto [channel, mask] : out)
        r.out_selection[channel] = mask;
    return r;
}

TEST(routing, pass_through_works_in_place_in_channel_order)
{
    routing_inputs r;
    for (int k = 0; k < 8; ++k)
        r.in_selection[k] = r.out_selection[k] = 1 << k;
    auto const t = compile_routing(r);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(t.working_bus[k], k + 1);
        EXPECT_EQ(t.order[k], k);
        EXPECT_EQ(t.sources[k][k], k + 1);
        EXPECT_EQ(t.output_sources[k][k], k + 1);
        EXPECT_EQ(t.bus_swap[k], 0);
    }
    EXPECT_EQ(t.total_latency, 0u);
}

TEST(routing, two_channels_reading_each_others_bus_swap_the_buses_and_work_in_place)
{
    // Channel index 0 reads bus 2 and feeds bus 1, and channel index 1 does the reverse. Once the
    // buses are exchanged, each finds its input in the bus it feeds: sources[0][0] becomes 1 and
    // the old slot sources[0][1] becomes 0.
    auto const t = compile_routing(inputs_with({{0, 0b10}, {1, 0b01}}, {{0, 0b01}, {1, 0b10}}));
    EXPECT_EQ(t.bus_swap[0], 2);
    EXPECT_EQ(t.bus_swap[1], 0) << "a pair is swapped once, at its lower channel";
    EXPECT_EQ(t.sources[0][0], 1);
    EXPECT_EQ(t.sources[0][1], 0);
    EXPECT_EQ(t.sources[1][1], 2);
    EXPECT_EQ(t.working_bus[0], 1);
    EXPECT_EQ(t.working_bus[1], 2);

    auto routed = inputs_with({{0, 0b10}, {1, 0b01}}, {{0, 0b01}, {1, 0b10}});
    // The selections are the same and both channels still share the first group of four, so the
    // routing alone turns the swap off.
    routed.routing = 1;
    EXPECT_EQ(compile_routing(routed).bus_swap[0], 0) << "only a single group swaps buses";
}

TEST(routing, channels_run_after_those_that_still_need_their_bus)
{
    // Channel 2 also reads bus 1: channel 1 waits for it and then works in place.
    auto t = compile_routing(inputs_with({{0, 0b01}, {1, 0b01}}, {{0, 0b01}, {1, 0b10}}));
    EXPECT_EQ(t.order[0], 1);
    EXPECT_EQ(t.order[1], 0);
    EXPECT_EQ(t.working_bus[0], 1);
    EXPECT_EQ(t.working_bus[1], 2);

    // Crossed outputs: channel 1 feeds bus 2 and channel 2 feeds bus 1. Whichever runs first would be
    // overwritten by the other's bus rebuild, so channel 1 works in a private bus.
    t = compile_routing(inputs_with({{0, 0b01}, {1, 0b10}}, {{0, 0b10}, {1, 0b01}}));
    EXPECT_EQ(t.order[0], 0);
    EXPECT_EQ(t.order[1], 1);
    EXPECT_EQ(t.working_bus[0], bus::working(0));
    EXPECT_EQ(t.working_bus[1], 2);
    // output_sources is indexed by output bus first and channel second: bus 2 takes channel index
    // 0 from its private bus, and bus 1 takes channel index 1 from bus 2.
    EXPECT_EQ(t.output_sources[1][0], bus::working(0));
    EXPECT_EQ(t.output_sources[0][1], 2);
}

TEST(routing, sends_never_cross_a_group_boundary)
{
    struct case_ {
        int routing;
        int send_from; // channel index u: "Mix u+1 to Mix u+2"
        bool kept;
    };
    // A send from u is kept when u and u + 1 fall in the same group. Routing 1 has groups of four,
    // so 2 to 3 stays inside while 3 to 4 crosses. Routing 3 has groups of one, so no send
    // survives.
    case_ const cases[] = {
        {0, 3, true},  {1, 3, false}, {1, 2, true},  {2, 1, false}, {2, 3, false},
        {2, 5, false}, {2, 0, true},  {3, 0, false}, {3, 6, false}, {7, 3, true}, // future choice runs as [x8]
    };
    for (auto const& c : cases) {
        routing_inputs r;
        r.routing = c.routing;
        for (int k = 0; k < 8; ++k)
            r.in_selection[k] = r.out_selection[k] = 1 << k;
        // Bit u asks for the send from u to u + 1. A new case must keep send_from below 7, because
        // bit 7 selects the dry-minus-wet send and sends has no row 8 to check.
        r.mixer_sends = 1 << c.send_from;
        auto const t = compile_routing(r);
        EXPECT_EQ(t.sends[c.send_from + 1][0] != 0, c.kept) << "routing " << c.routing << ", send " << c.send_from;
    }
}

TEST(routing, dry_minus_wet_needs_an_effect_and_yields_to_nothing_else)
{
    routing_inputs r = inputs_with({{0, 1}}, {{1, 2}});
    r.mixer_sends = (1 << 7) | 1; // both sends from channel 1 to 2
    r.effect_present = 0;
    auto t = compile_routing(r);
    EXPECT_EQ(t.sends[1][0], t.working_bus[0]) << "without an effect the plain send is used";
    EXPECT_EQ(t.dry_minus_wet[0], 0);

    // Bit 0 marks an effect on channel index 0. With both sends requested, the dry-minus-wet bus
    // now takes the slot that held the plain send.
    r.effect_present = 1;
    t = compile_routing(r);
    EXPECT_EQ(t.sends[1][0], bus::dry_minus_wet(0));
    EXPECT_EQ(t.dry_minus_wet[0], bus::dry_minus_wet(0));

    r.mixer_sends = 1 << 7;
    r.effect_present = 0;
    t = compile_routing(r);
    EXPECT_EQ(t.sends[1][0], 0) << "a dry-minus-wet send without an effect does not exist";
}

TEST(routing, crossover_bands_fill_rows_and_are_dropped_when_they_cannot_land)
{
    routing_inputs r = inputs_with({{0, 1}}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}});
    r.crossover_mode = 1;

    r.band_destinations = {1, 2, 3};
    auto t = compile_routing(r);
    EXPECT_EQ(t.sends[1][0], bus::band2);
    EXPECT_EQ(t.sends[2][0], bus::band3);
    EXPECT_EQ(t.sends[3][0], bus::band4);

    // Entry i of band_destinations carries band i + 2 to a channel index. Three bands for one
    // receiver take its three slots in band order.
    r.band_destinations = {1, 1, 1};
    t = compile_routing(r);
    EXPECT_EQ(t.sends[1], (std::array<std::int8_t, 3>{bus::band2, bus::band3, bus::band4}));

    r.band_destinations = {9, 15, 2}; // "future choice" outputs name no channel
    t = compile_routing(r);
    EXPECT_EQ(t.sends[2][0], bus::band4);
    for (int k : {1, 3, 4, 5, 6, 7})
        EXPECT_EQ(t.sends[k][0], 0) << k;

    r.band_destinations = {1, 5, 6};
    r.routing = 1;
    t = compile_routing(r);
    EXPECT_EQ(t.sends[1][0], bus::band2);
    EXPECT_EQ(t.sends[5][0], 0) << "bands reach only the first group";

    // The destinations are still {1, 5, 6}, so sends[1][0] is the slot band 2 would fill if it
    // were not dropped.
    r.routing = 0;
    r.in_selection[0] = 0;
    t = compile_routing(r);
    EXPECT_EQ(t.crossover_mode, 0) << "no bands without an input on channel 1";
    EXPECT_EQ(t.sends[1][0], 0);

    r.in_selection[0] = 0xFF00; // bits above the eight host buses name no input
    t = compile_routing(r);
    EXPECT_EQ(t.crossover_mode, 0);
    EXPECT_EQ(t.sends[1][0], 0);
}

TEST(routing, a_channel_sending_only_to_an_inactive_channel_is_inactive)
{
    // Channel 1 reads bus 1 and only sends to channel 2, which feeds no output.
    routing_inputs r = inputs_with({{0, 1}}, {});
    r.mixer_sends = 1;
    // The latency is nonzero so that a channel wrongly counted as active would show up in both
    // delays below.
    r.latencies[0] = 100;
    auto const t = compile_routing(r);
    EXPECT_EQ(t.dry_delay[0], 0u);
    EXPECT_EQ(t.total_latency, 0u);
}

TEST(routing, paths_of_a_group_are_aligned_to_the_longest)
{
    constexpr std::uint32_t L = 300;
    routing_inputs r = inputs_with({{0, 1}, {1, 2}}, {{0, 1}, {1, 2}});
    r.latencies[0] = L;
    auto t = compile_routing(r);
    EXPECT_EQ(t.dry_delay[0], L);
    EXPECT_EQ(t.output_delay[0], 0u);
    // Channel index 1 adds no latency of its own, so its output waits 300 to line up with channel
    // index 0.
    EXPECT_EQ(t.output_delay[1], L);
    EXPECT_EQ(t.total_latency, L);

    // A chain: channel 2 receives channel 1's output and adds its own latency.
    r = inputs_with({{0, 1}}, {{1, 1}});
    r.mixer_sends = 1;
    r.latencies = {L, 2 * L};
    t = compile_routing(r);
    // The latencies in a chain add up: 300 + 600 = 900.
    EXPECT_EQ(t.total_latency, 3 * L);
    EXPECT_EQ(t.input_delay[1], 0u) << "no host input to align on the receiver";

    // One active channel of latency L in each of two groups.
    r = inputs_with({{0, 1}, {4, 2}}, {{0, 1}, {4, 2}});
    r.routing = 1;
    r.latencies[0] = L;
    r.latencies[4] = L;
    // Groups run one after the other, so their latencies add to 600; side by side in one group the
    // two channels would need only 300.
    EXPECT_EQ(compile_routing(r).total_latency, 2 * L);

    // Sums that pass 16 bits are kept.
    r.latencies[0] = r.latencies[4] = 40000;
    // A 16-bit sum would wrap to 80000 - 65536 = 14464.
    EXPECT_EQ(compile_routing(r).total_latency, 80000u);
}

TEST(routing, muted_and_soloed_channels)
{
    struct case_ {
        // Two bits per channel: bit 2k mutes channel index k and bit 2k + 1 solos it.
        std::uint64_t packed;
        std::uint8_t audible; // bit k
    };
    case_ const cases[] = {
        {0, 0xFF},
        {0b01, 0xFE},                 // channel 1 muted
        {0b10, 0x01},                 // channel 1 soloed
        {0b10 | (0b10 << 4), 0x05},   // channels 1 and 3 soloed
        {0b11, 0x00},                 // soloed and muted: silent, and the others are not soloed
        {0b1100, 0x00},               // channel 2 soloed but muted: nothing sounds
    };
    for (auto const& c : cases) {
        auto const mask = make_mute_solo_mask(c.packed);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(mask[k], ((c.audible >> k) & 1) ? 0xFF : 0x00) << c.packed << " channel " << k;
    }

    routing_inputs r = inputs_with({{0, 1}}, {{0, 1}});
    r.mute_solo = 1;
    auto const t = compile_routing(r);
    EXPECT_EQ(t.sources[0][0], 0) << "a muted channel has no inputs after the rebuild";
    EXPECT_EQ(t.output_sources[0][0], 0);
}

TEST(routing, future_choice_routings_run_as_a_single_group)
{
    // Values outside 1 to 3, negative ones included, must fall back to 8. Computing the size as 8
    // >> routing would give 0 for 4 and be undefined for -1.
    for (int routing : {4, 5, 9, -1, 1000})
        EXPECT_EQ(group_size_of(routing), 8) << routing;
    EXPECT_EQ(group_size_of(1), 4);
    EXPECT_EQ(group_size_of(2), 2);
    EXPECT_EQ(group_size_of(3), 1);
}

} // namespace
