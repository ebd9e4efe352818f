#pragma once

// The routing compiler: turns the mixer's routing settings into the tables the block loop follows
// (what each channel sums, where it works, in which order the channels run, what each host output is
// rebuilt from, the sends, and the alignment delays that line every path of a group up). It is a pure
// function of its inputs, so it can be tested on its own.

#include <array>
#include <cstdint>

namespace qelm {

inline constexpr int routing_channels = 8;
inline constexpr int delay_line_count = 48;

// Internal buses (negative bus numbers) of the mixing buffer.
namespace bus {
inline constexpr std::int8_t none = 0;
constexpr std::int8_t working(int channel) { return static_cast<std::int8_t>(-(channel + 1)); }
constexpr std::int8_t dry_minus_wet(int channel) { return static_cast<std::int8_t>(-(9 + channel)); }
inline constexpr std::int8_t band2 = -16;
inline constexpr std::int8_t band3 = -17;
inline constexpr std::int8_t band4 = -18;
} // namespace bus

struct routing_inputs {
    std::int32_t routing = 0;
    std::array<std::int32_t, routing_channels> in_selection{};
    std::array<std::int32_t, routing_channels> out_selection{};
    std::int32_t mixer_sends = 0;
    std::uint64_t mute_solo = 0;    // bit 2k mute, bit 2k+1 solo of channel k
    std::uint8_t effect_present = 0; // bit k: channel k holds an effect (type 1 to 56)
    std::array<std::uint32_t, 3> band_destinations{}; // channel index of crossover bands 2, 3, 4
    std::int32_t crossover_mode = 0;
    std::array<std::uint32_t, routing_channels> latencies{};
};

struct routing_tables {
    std::array<std::array<std::int8_t, 8>, routing_channels> sources{};
    std::array<std::array<std::int8_t, 3>, routing_channels> sends{};
    std::array<std::int8_t, routing_channels> working_bus{};
    std::array<std::int8_t, routing_channels> dry_minus_wet{}; // the send's bus, or 0
    std::array<std::array<std::int8_t, 8>, routing_channels> output_sources{}; // per host bus
    std::array<std::int8_t, routing_channels> bus_swap{};                      // per host bus
    std::array<std::uint8_t, routing_channels> order{0, 1, 2, 3, 4, 5, 6, 7};
    std::array<std::uint8_t, routing_channels> audible{};
    std::array<std::uint32_t, routing_channels> input_delay{};
    std::array<std::uint32_t, routing_channels> dry_delay{};
    std::array<std::uint32_t, routing_channels> output_delay{};
    std::uint32_t total_latency = 0;
    std::int32_t group_size = 8;
    std::int32_t crossover_mode = 0; // after the gate: no bands without an input on channel 1

    // Lengths of the 48 alignment lines: 4k, 4k+1 input delay of channel k (left, right), 4k+2, 4k+3
    // its dry delay; 32+2k, 33+2k its output delay.
    std::array<std::uint32_t, delay_line_count> line_lengths() const noexcept;
};

// "future choice" routings (4 to 9) run as "[x8]".
std::int32_t effective_routing(std::int32_t routing) noexcept;
inline std::int32_t group_size_of(std::int32_t routing) noexcept { return 8 >> effective_routing(routing); }

// Byte k is 0xFF when channel k sounds: not muted, and no channel soloed or k soloed.
std::array<std::uint8_t, routing_channels> make_mute_solo_mask(std::uint64_t packed) noexcept;

routing_tables compile_routing(routing_inputs const& in) noexcept;

} // namespace qelm
