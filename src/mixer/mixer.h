#pragma once

// The per-block audio path and the state it keeps inside the processor.

#include "mixer/channel_strip.h"
#include "mixer/fx_slot.h"
#include "mixer/routing.h"
#include "platform/room.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace juce {
template <typename>
class AudioBuffer;
class MidiBuffer;
} // namespace juce

namespace qelm {

class mix_host;

inline constexpr int mixer_channels = 8;
inline constexpr int effect_block = 128;
inline constexpr int mix_buffer_channels = 36;

// The alignment delay lines: all 48 lines one after another, then a scratch stretch as long as the
// longest line, in a block the room worker made (platform/room.h). Each line is a ring, written where
// it reads its oldest sample, so that a block costs its own frames however long the line (a line of
// a second at 192 kHz is 192,000 floats, which a line moved along each block would copy every time).
// The audio thread only lays lines out within the block held; a layout that needs more waits for a
// larger block.
class delay_memory {
public:
    std::array<std::uint32_t, delay_line_count> lengths{};
    std::array<std::uint32_t, delay_line_count> offsets{};
    // Where each line's oldest sample lies within it, the next one written.
    std::array<std::uint32_t, delay_line_count> positions{};
    std::uint32_t scratch_offset = 0;

    delay_memory() noexcept = default;
    ~delay_memory() { give_room_block(block_); }
    delay_memory(delay_memory const&) = delete;
    delay_memory& operator=(delay_memory const&) = delete;

    // The floats a layout of these lengths takes, its scratch included.
    static std::size_t floats_for(std::array<std::uint32_t, delay_line_count> const& lengths) noexcept;
    std::size_t capacity() const noexcept { return block_.bytes / sizeof(float); }
    // New lengths, within the floats held; a line whose length did not change keeps what it holds, the
    // others are cleared.
    void rebuild(std::array<std::uint32_t, delay_line_count> const& new_lengths) noexcept;
    // The same in `fresh`, a zeroed block with room for the new layout: the kept lines are copied
    // across, the others are silent already. Returns the block the lines leave, for the worker to give
    // back.
    room_block rebuild_into(room_block fresh, std::array<std::uint32_t, delay_line_count> const& new_lengths) noexcept;
    // The floats a rebuild to `new_lengths` clears: those of the lines whose length changes.
    std::size_t floats_cleared_by(std::array<std::uint32_t, delay_line_count> const& new_lengths) const noexcept;
    // Off the audio thread: room for exactly `floats`, in a block of its own unless the one held is that
    // size (what changes under audio asks for then follows from the settings alone, never from what an
    // earlier activation left); every line silent. Allocates.
    void hold(std::size_t floats);
    // Every line silent, its length kept.
    void clear() noexcept;
    // Delays n samples of x in place through line `line`.
    void apply(int line, float* x, int n) noexcept;

    float* samples() const noexcept { return reinterpret_cast<float*>(block_.data); }

private:
    room_block block_;
};

// Lines of up to this many floats are cleared on the audio thread in place, in a small part of a block
// (1 MiB); a rebuild that would clear more waits for a zeroed block from the room worker.
inline constexpr std::size_t alignment_floats_cleared_in_place = 256 * 1024;

// The floats the alignment lines are given when they need `floats`: a quarter more, so that a latency
// that creeps up finds room, and never less than sixteen lines of 8192 (512 KiB), so that the latencies
// most effects report need no room to be made.
constexpr std::size_t alignment_room_for(std::size_t floats) noexcept
{
    return std::max<std::size_t>(floats + floats / 4, 16 * 8192);
}

struct mixer_state {
    routing_tables tables;
    // The channels' latencies the tables in force align: a channel whose effect reports another plays
    // its effect silent until the routing that aligns it comes into force.
    std::array<std::uint32_t, mixer_channels> aligned_latencies{};
    delay_memory delays;
    std::array<channel_gain_state, mixer_channels> gains;
    std::array<fx_variant, mixer_channels> slots;
    std::array<std::array<float, effect_block>, 2> main_outputs{};
    // Extra effect outputs of channels other than channel 1: only channel 1's crossover bands are routed.
    std::array<std::array<float, effect_block>, 6> unrouted_outputs{};
    // Channels whose effect put out a non-finite sample: silenced at once, reset before they run again.
    std::array<bool, mixer_channels> effect_faulted{};
};

// Host input the effects must never see becomes 0: non-finite samples (a host may send them) and samples
// beyond 2^20 in magnitude (+120 dBFS, a level no real signal reaches). Fed such levels, reverbs, delays,
// pitch shifters and modulators go on ringing far above full scale for seconds, through the silence
// after, and a few bus sums of the largest floats would overflow. Subnormal input needs nothing: the
// block's denormals-are-zero mode reads it as zero.
void flush_unusable_input(juce::AudioBuffer<float>& buffer) noexcept;

// True when every one of the n samples is finite.
bool all_finite(float const* x, int n) noexcept;

// The body of processBlock.
void mix_block(mix_host& owner, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

// Every channel's effect made anew for its type, as a fresh instance makes it, reset with the effect
// context as it is prepared and handed its settings; the block's snapshot of the parameters taken whole
// first. For no audio running; allocates.
void make_effects(mix_host& owner);

// The latency the routing the settings ask for gives with the effects the channels hold: the one an
// activation puts in force right after make_effects has made them (and taken the snapshot it reads).
// For no audio running.
std::uint32_t latency_of_effects(mix_host const& owner);

// Preparation's part of the mixer, once the effect context is prepared at the new rate: the snapshot of
// every parameter the blocks read, every channel's effect made for its type (unless `effects_made`:
// make_effects made them at this rate for the settings as they stand, and nothing has run them since)
// and handed its settings, and the routing those settings ask for put in force, its alignment lines
// laid out silent in exactly the room that unmuting any channel also finds, and the strip's gains at
// their settings. Allocates.
struct prepared_mixer {
    std::uint32_t latency = 0;          // the routing's, as the first block keeps it
    std::uint32_t unmuted_latency = 0;  // the same with every channel unmuted, which the bypass's history holds
};
prepared_mixer prepare_mixer(mix_host& owner, bool effects_made);

} // namespace qelm
