#pragma once

// The host's bypass. A bypassed plug-in must stay in time with the tracks beside it and keep every bus:
// each input bus reaches its output bus delayed by exactly the latency the plug-in reports. The inputs
// of every block are kept in a history, so that the delayed signal is there the moment bypass begins;
// going into and out of bypass crossfades between the processed output and the delayed input.

#include "platform/room.h"

#include <algorithm>
#include <cstdint>

namespace juce {
template <typename>
class AudioBuffer;
} // namespace juce

namespace qelm {

class bypass_path {
public:
    static constexpr int channels = 16;
    static constexpr double fade_seconds = 0.01;
    // While fading, blocks are taken in pieces of at most this many frames; the history always holds
    // the latency and one piece.
    static constexpr int piece = 1024;

    bypass_path() noexcept = default;
    ~bypass_path() { give_room_block(block_); }
    bypass_path(bypass_path const&) = delete;
    bypass_path& operator=(bypass_path const&) = delete;

    // Sizes and clears the history for `latency`; keeps whether bypass is on. Allocates: off the audio
    // thread, with no audio running.
    void prepare(double sample_rate, int latency);
    // At a routing rebuild on the audio thread: takes a block the room worker made for the history (what
    // it holds kept), and whether the history has room for `latency`. Asks `lane` for the room it lacks
    // for `latency`, for the latency in force, `in_force`, and for `wanted` (what unmuting would ask),
    // or for less when it holds far more than they need.
    bool make_room(room_lane& lane, int latency, int in_force, int wanted = 0) noexcept;
    // Appends frames [start, start + n) of the buffer's channels; channels it lacks count as silence.
    void remember(juce::AudioBuffer<float> const& buffer, int start, int n) noexcept;

    // Leaving bypass, the processed path first runs for `latency` frames with the delayed input still
    // out: until then its alignment lines and filters replay what they held when bypass began.
    void aim(bool bypassed, int latency) noexcept
    {
        if (!bypassed && bypassed_only())
            hold_ = std::max(latency, 0);
        if (bypassed)
            hold_ = 0;
        target_ = bypassed ? fade_length_ : 0;
    }
    // Processing, and not fading: the block needs nothing from here but its inputs remembered.
    bool processing_only() const noexcept { return position_ == 0 && target_ == 0; }
    // Bypassed, and not fading: the processed output is not needed at all.
    bool bypassed_only() const noexcept { return position_ == fade_length_ && target_ == fade_length_; }

    // Turns frames [start, start + n) of the buffer, which hold the processed output (anything when
    // bypassed_only), into the crossfade toward the input delayed by `latency`. They must be the frames
    // remembered last.
    void blend(juce::AudioBuffer<float>& buffer, int start, int n, int latency) noexcept;

    std::uint32_t capacity() const noexcept { return capacity_; }
    int fade_length() const noexcept { return fade_length_; }

private:
    float delayed(int channel, std::uint32_t frame) const noexcept
    {
        return history()[static_cast<std::size_t>(channel) * capacity_ + (frame & (capacity_ - 1))];
    }
    float* history() const noexcept { return reinterpret_cast<float*>(block_.data); }
    // Moves the newest frames into `fresh`, a zeroed block of `channels` rings of `capacity` frames, and
    // returns the block they leave.
    room_block move_to(room_block fresh, std::uint32_t capacity) noexcept;

    room_block block_;           // channel after channel, each a ring of capacity_ frames
    std::uint32_t capacity_ = 0; // a power of two
    std::uint32_t end_ = 0;      // frames written so far, modulo 2^32
    int fade_length_ = 1;
    int position_ = 0; // 0: processed only ... fade_length_: delayed input only
    int target_ = 0;
    int hold_ = 0; // frames before the fade out of bypass begins
};

} // namespace qelm
