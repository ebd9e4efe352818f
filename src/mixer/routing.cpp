#include "mixer/routing.h"

#include <algorithm>
#include <bit>

namespace qelm {

namespace {

using row = std::uint8_t; // one bit per channel or per bus

constexpr bool has(row r, int bit) noexcept
{
    return ((r >> bit) & 1u) != 0;
}

constexpr row bit_of(int bit) noexcept
{
    return static_cast<row>(1u << bit);
}

} // namespace

std::int32_t effective_routing(std::int32_t routing) noexcept
{
    return routing >= 0 && routing <= 3 ? routing : 0;
}

std::array<std::uint8_t, routing_channels> make_mute_solo_mask(std::uint64_t packed) noexcept
{
    row muted = 0;
    row soloed = 0;
    for (int k = 0; k < routing_channels; ++k) {
        muted |= static_cast<row>(((packed >> (2 * k)) & 1u) << k);
        soloed |= static_cast<row>(((packed >> (2 * k + 1)) & 1u) << k);
    }
    std::array<std::uint8_t, routing_channels> mask{};
    for (int k = 0; k < routing_channels; ++k)
        mask[k] = !has(muted, k) && (soloed == 0 || has(soloed, k)) ? 0xFF : 0x00;
    return mask;
}

std::array<std::uint32_t, delay_line_count> routing_tables::line_lengths() const noexcept
{
    std::array<std::uint32_t, delay_line_count> lengths{};
    for (int k = 0; k < routing_channels; ++k) {
        lengths[4 * k] = lengths[4 * k + 1] = input_delay[k];
        lengths[4 * k + 2] = lengths[4 * k + 3] = dry_delay[k];
        lengths[32 + 2 * k] = lengths[33 + 2 * k] = output_delay[k];
    }
    return lengths;
}

routing_tables compile_routing(routing_inputs const& in) noexcept
{
    routing_tables t;
    std::int32_t const routing = effective_routing(in.routing);
    int const g = 8 >> routing;
    t.group_size = g;

    // Crossover bands: each goes to the first free slot of its destination channel's row; a band whose
    // destination names no channel, or whose row is full, is dropped. Only the low eight bits of a
    // selection name host buses, so channel 1 "has no input" when those are clear, whatever the rest.
    t.crossover_mode = (in.in_selection[0] & 0xFF) == 0 ? 0 : in.crossover_mode;
    std::array<std::array<std::int8_t, 3>, routing_channels> bands{};
    if (t.crossover_mode != 0) {
        std::int8_t const codes[3] = {bus::band2, bus::band3, bus::band4};
        for (int b = 0; b < 3; ++b) {
            std::uint32_t const destination = in.band_destinations[b];
            if (destination >= routing_channels)
                continue;
            auto& slots = bands[destination];
            if (auto free = std::find(slots.begin(), slots.end(), bus::none); free != slots.end())
                *free = codes[b];
        }
    }

    // Sends between neighbours; none crosses a group boundary, and a dry-minus-wet send needs an effect.
    row const plain = static_cast<row>(in.mixer_sends & 0x7F);
    row const drywet = static_cast<row>((in.mixer_sends >> 7) & 0x7F) & in.effect_present;
    row boundary = 0;
    for (int u = 0; u < routing_channels; ++u)
        if ((u + 1) % g == 0)
            boundary |= bit_of(u);
    row const allowed = static_cast<row>((plain | drywet) & ~boundary);
    row const receives = static_cast<row>(allowed << 1);
    row const drywet_active = static_cast<row>(drywet & ~boundary);

    if (routing != 0)
        for (int k = g; k < routing_channels; ++k)
            bands[k] = {};

    t.working_bus = {1, 2, 3, 4, 5, 6, 7, 8};

    t.audible = make_mute_solo_mask(in.mute_solo);
    std::array<row, routing_channels> inputs{};  // inputs[k]: host buses channel k sums
    std::array<row, routing_channels> outputs{}; // outputs[k]: host buses channel k feeds
    for (int k = 0; k < routing_channels; ++k) {
        if (t.audible[k] != 0) {
            inputs[k] = static_cast<row>(in.in_selection[k] & 0xFF);
            outputs[k] = static_cast<row>(in.out_selection[k] & 0xFF);
        }
    }
    std::array<row, routing_channels> feeds{}; // feeds[b]: channels that feed host bus b
    for (int k = 0; k < routing_channels; ++k)
        for (int b = 0; b < routing_channels; ++b)
            if (has(outputs[k], b))
                feeds[b] |= bit_of(k);

    row band_receivers = 0;
    for (int k = 0; k < routing_channels; ++k)
        if (bands[k][0] != bus::none)
            band_receivers |= bit_of(k);

    auto readers_of = [&](int bus_index) {
        row r = 0;
        for (int j = 0; j < routing_channels; ++j)
            if (has(inputs[j], bus_index))
                r |= bit_of(j);
        return r;
    };
    auto position_of = [&](int channel) {
        return static_cast<int>(std::find(t.order.begin(), t.order.end(), channel) - t.order.begin());
    };

    for (int k = 0; k < routing_channels; ++k) {
        // Two channels that read each other's host bus and nothing else reads them: swapping the two buses
        // lets both work in place.
        if (routing == 0) {
            row const readers = readers_of(k);
            if (std::popcount(readers) == 1) {
                int const i = std::countr_zero(readers);
                if (i != k && readers_of(i) == bit_of(k)) {
                    t.bus_swap[k] = static_cast<std::int8_t>(i + 1);
                    inputs[k] = static_cast<row>((inputs[k] & ~bit_of(i)) | bit_of(k));
                    inputs[i] = static_cast<row>((inputs[i] & ~bit_of(k)) | bit_of(i));
                }
            }
        }

        for (int j = 0; j < routing_channels; ++j) {
            t.sources[k][j] = has(inputs[k], j) ? static_cast<std::int8_t>(j + 1) : bus::none;
            t.output_sources[k][j] = has(feeds[k], j) ? static_cast<std::int8_t>(j + 1) : bus::none;
        }

        // Run a channel after the channels that still need its host bus as input, or whose outputs it
        // shares, so that it can work in place.
        int const here = position_of(k);
        bool const stays = here == routing_channels - 1 || has(allowed, k) || has(receives, k)
            || (k == 0 && band_receivers != 0) || has(band_receivers, k);
        if (stays)
            continue;
        bool const shared_output = feeds[k] != bit_of(k);
        int last = -1;
        for (int q = here + 1; q < routing_channels; ++q) {
            int const j = t.order[q];
            if (has(inputs[j], k) || (shared_output && has(outputs[k], j)))
                last = q;
        }
        if (last > here) {
            std::rotate(t.order.begin() + here, t.order.begin() + here + 1, t.order.begin() + last + 1);
        }
    }

    // A channel works in its own host bus unless a later channel still reads that bus, or its signal
    // would be overwritten before a later channel's bus rebuild reads it.
    // The buses are rebuilt after each group in group order, so the buses of every later group's channels
    // are rebuilt after this channel's, whatever their place in the order found above.
    for (int p = 0; p < routing_channels; ++p) {
        int const i = t.order[p];
        bool const shared_output = feeds[i] != bit_of(i);
        auto const later_groups = static_cast<row>(0xFFu << ((i / g + 1) * g));
        if (shared_output && (outputs[i] & later_groups) != 0) {
            t.working_bus[i] = bus::working(i);
            continue;
        }
        for (int q = p + 1; q < routing_channels; ++q) {
            int const j = t.order[q];
            if (has(inputs[j], i) || (shared_output && has(outputs[i], j))) {
                t.working_bus[i] = bus::working(i);
                break;
            }
        }
    }

    for (auto& list : t.output_sources)
        for (auto& slot : list)
            if (slot != bus::none)
                slot = t.working_bus[slot - 1];

    for (int k = 0; k < routing_channels; ++k) {
        if (has(band_receivers, k)) {
            t.sends[k] = bands[k];
        } else if (has(receives, k)) {
            if (has(drywet_active, k - 1)) {
                t.sends[k][0] = bus::dry_minus_wet(k - 1);
                t.dry_minus_wet[k - 1] = bus::dry_minus_wet(k - 1);
            } else {
                t.sends[k][0] = t.working_bus[k - 1];
            }
        }
    }

    // Group by group, keeping the order found above inside each group.
    {
        auto const found = t.order;
        int p = 0;
        for (int start = 0; start < routing_channels; start += g)
            for (int c : found)
                if (c >= start && c < start + g)
                    t.order[p++] = static_cast<std::uint8_t>(c);
    }

    // Which channels carry signal somewhere audible: only those take part in the alignment.
    std::array<bool, routing_channels> active{};
    auto sends_on = [&](int k) { return has(allowed, k) || (k == 0 && band_receivers != 0); };
    auto receives_from = [&](int k) { return has(receives, k) || has(band_receivers, k); };
    auto upstream = [&](int k) { return has(band_receivers, k) ? 0 : k - 1; };
    for (int k = 0; k < routing_channels; ++k) {
        bool const i = inputs[k] != 0;
        bool const o = outputs[k] != 0;
        bool const r = receives_from(k);
        active[k] = (o || sends_on(k)) && (i || r) && (!(r && !i) || active[upstream(k)]);
    }
    for (int k = routing_channels - 2; k >= 0; --k)
        if (sends_on(k) && outputs[k] == 0 && !active[k + 1])
            active[k] = false;

    std::array<std::uint32_t, routing_channels> arrival{};
    for (int k = 0; k < routing_channels; ++k) {
        if (!active[k])
            continue;
        std::uint32_t const latency = in.latencies[k];
        t.dry_delay[k] = latency;
        arrival[k] = latency;
        if (receives_from(k)) {
            arrival[k] += arrival[upstream(k)];
            t.input_delay[k] = inputs[k] != 0 ? arrival[upstream(k)] : 0;
        }
    }

    for (int start = 0; start < routing_channels; start += g) {
        std::uint32_t longest = 0;
        for (int k = start; k < start + g; ++k)
            longest = std::max(longest, arrival[k]);
        for (int k = start; k < start + g; ++k)
            if (active[k] && outputs[k] != 0)
                t.output_delay[k] = longest - arrival[k];
        t.total_latency += longest;
    }
    return t;
}

} // namespace qelm
