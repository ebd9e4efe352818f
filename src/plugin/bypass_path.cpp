/*
 * Keeps the recent input in one power-of-two ring per channel and crossfades a buffer between its
 * processed content and that input, delayed. For each run of frames, remember has to copy the
 * input before processing overwrites the buffer; blend then finds the same frames by counting back
 * from end_. make_room can swap the ring block between runs while end_ stays as it is, so frame
 * numbers keep their meaning. The fade position lives across calls, so one fade can span many
 * blocks.
 */
#include "plugin/bypass_path.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace qelm {

namespace {

// The history for a latency: that latency and a piece, in a power of two of frames, and never less than
// eight pieces (512 KiB), so that the latencies most effects report (the pitch libraries' included) need
// no room to be made.
std::uint32_t history_frames_for(int latency) noexcept
{
    auto const wanted = static_cast<std::uint64_t>(std::max(latency, 0)) + static_cast<std::uint64_t>(bypass_path::piece);
    std::uint64_t frames = 8 * bypass_path::piece;
    // A latency of 7168 wants exactly 8192 frames and stays at the minimum; 7169 doubles it to
    // 16384.
    while (frames < wanted)
        frames <<= 1;
    // 2^31 is the largest power of two the result can hold; 2^32 would turn into 0.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, std::uint64_t{1} << 31));
}

std::size_t history_bytes(std::uint32_t frames) noexcept
{
    return static_cast<std::size_t>(bypass_path::channels) * frames * sizeof(float);
}

} // namespace

void bypass_path::prepare(double sample_rate, int latency)
{
    // Read before fade_length_ changes: position_ means bypassed only against the old length.
    bool const was_bypassed = position_ == fade_length_ && position_ > 0;
    double const rate = sample_rate > 0.0 ? sample_rate : 44100.0;
    // At least 1, because blend divides by it; 44100 Hz gives 441 frames.
    fade_length_ = std::max(1, static_cast<int>(std::lround(rate * fade_seconds)));
    position_ = target_ = was_bypassed ? fade_length_ : 0;
    hold_ = 0;

    std::uint32_t const frames = history_frames_for(latency);
    if (frames != capacity_) {
        room_block const fresh = make_room_block(history_bytes(frames));
        give_room_block(block_);
        block_ = fresh;
        capacity_ = frames;
    } else {
        std::fill_n(history(), static_cast<std::size_t>(channels) * capacity_, 0.0f);
    }
    end_ = 0;
}

bool bypass_path::make_room(room_lane& lane, int latency, int in_force, int wanted) noexcept
{
    if (lane.ready()) {
        if (room_block const fresh = lane.take()) {
            auto const frames = static_cast<std::uint32_t>(fresh.bytes / history_bytes(1));
            // Checked against the latency in force, which blend still reads at; a size that is no
            // power of two would break the index mask.
            bool const fits = frames >= history_frames_for(in_force) && (frames & (frames - 1)) == 0;
            // Either way one block goes back through the lane: the old one after a move, or the
            // unused new one.
            lane.hand_back(fits ? move_to(fresh, frames) : fresh);
        }
    }
    std::uint32_t const needed = history_frames_for(std::max({latency, in_force, wanted}));
    // The factor of four keeps the size from flipping back and forth: with 8192 needed, 16384
    // stays and 32768 is replaced.
    if (capacity_ < needed || capacity_ >= 4 * needed)
        lane.ask(history_bytes(needed));
    else
        lane.withdraw();
    return static_cast<std::uint64_t>(std::max(latency, 0)) + piece <= capacity_;
}

// Copies through delayed(), which uses the old block and capacity, so both members change only
// afterwards. Each frame keeps its number but may change place: frame 10000 sits at 1808 in a ring
// of 8192 and at 10000 in one of 16384.
room_block bypass_path::move_to(room_block fresh, std::uint32_t capacity) noexcept
{
    auto* const rings = reinterpret_cast<float*>(fresh.data);
    std::uint32_t const kept = std::min(capacity, capacity_);
    for (int c = 0; c < channels && capacity_ != 0; ++c)
        for (std::uint32_t f = end_ - kept; f != end_; ++f)
            rings[static_cast<std::size_t>(c) * capacity + (f & (capacity - 1))] = delayed(c, f);
    room_block const left = block_;
    block_ = fresh;
    capacity_ = capacity;
    return left;
}

void bypass_path::remember(juce::AudioBuffer<float> const& buffer, int start, int n) noexcept
{
    if (capacity_ == 0 || n <= 0)
        return;
    // Only the newest capacity_ frames can ever be read.
    auto const skipped = static_cast<std::uint32_t>(n) > capacity_ ? static_cast<std::uint32_t>(n) - capacity_ : 0u;
    // Skipped frames still count, or blend would look for the buffer's frames in the wrong place.
    end_ += skipped;
    auto const count = static_cast<std::uint32_t>(n) - skipped;
    std::uint32_t const at = end_ & (capacity_ - 1);
    // The part before the ring's end; the rest wraps to its start. With 8192 frames, 512 written
    // at 8000 split into 192 and 320.
    std::uint32_t const first = std::min(count, capacity_ - at);
    int const present = std::min(buffer.getNumChannels(), channels);
    for (int c = 0; c < channels; ++c) {
        float* const ring = history() + static_cast<std::size_t>(c) * capacity_;
        if (c < present) {
            float const* const x = buffer.getReadPointer(c, start + static_cast<int>(skipped));
            std::copy_n(x, first, ring + at);
            std::copy_n(x + first, count - first, ring);
        } else {
            // Without this, a missing channel would replay audio from an earlier lap.
            std::fill_n(ring + at, first, 0.0f);
            std::fill_n(ring, count - first, 0.0f);
        }
    }
    end_ += count;
}

void bypass_path::blend(juce::AudioBuffer<float>& buffer, int start, int n, int latency) noexcept
{
    if (n <= 0 || processing_only() || capacity_ == 0)
        return;
    // The frame that the buffer's frame `start` was remembered as, moved back by the latency.
    std::uint32_t const first = end_ - static_cast<std::uint32_t>(n) - static_cast<std::uint32_t>(std::max(latency, 0));
    int const present = std::min(buffer.getNumChannels(), channels);

    if (bypassed_only()) {
        for (int c = 0; c < present; ++c) {
            float* const y = buffer.getWritePointer(c, start);
            for (int i = 0; i < n; ++i)
                y[i] = delayed(c, first + static_cast<std::uint32_t>(i));
        }
        return;
    }

    // A linear crossfade: processed and delayed input are mostly alike, and their sum keeps its level.
    int const step = target_ > position_ ? 1 : -1;
    auto const length = static_cast<float>(fade_length_);
    int end_position = position_;
    int end_hold = hold_;
    for (int c = 0; c < present; ++c) {
        float* const y = buffer.getWritePointer(c, start);
        // Every channel starts from the same fade state, so all get the same gain at the same
        // frame; the members are updated after the loop.
        int p = position_;
        int h = hold_;
        for (int i = 0; i < n; ++i) {
            if (h > 0)
                --h;
            else if (p != target_)
                p += step;
            float const g = static_cast<float>(p) / length;
            // Exact at both ends: the processed output at g = 0, the delayed input at g = 1.
            y[i] = (1.0f - g) * y[i] + g * delayed(c, first + static_cast<std::uint32_t>(i));
        }
        end_position = p;
        end_hold = h;
    }
    // With no channel to walk, the fade still has to advance: from position 441 with a hold of
    // 100, 512 frames toward 0 leave position 29.
    if (present == 0) {
        int const moving = std::max(0, n - hold_);
        end_hold = std::max(0, hold_ - n);
        end_position = step > 0 ? std::min(target_, position_ + moving) : std::max(target_, position_ - moving);
    }
    position_ = end_position;
    hold_ = end_hold;
}

} // namespace qelm
