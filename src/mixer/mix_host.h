#pragma once

// The part of the processor the block path works on: the parameter table it reads, the mixer's state,
// the effects' context, the buffers, the level-meter sources and the three counters that tell the
// mixer which of its parameters moved. The processor is one; the block path sees nothing else of it.

#include "mixer/fx_context.h"
#include "mixer/mixer.h"
#include "parameters/parameter_table.h"
#include "platform/level_meter_source.h"
#include "platform/room.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace qelm {

class mix_host {
public:
    // Counts changes of a group of mixer parameters; the audio thread takes the count each block.
    class param_change_counter final : public juce::AudioProcessorValueTreeState::Listener {
    public:
        void parameterChanged(juce::String const&, float) override { count.fetch_add(1); }
        void raise() noexcept { count.fetch_add(1); }
        int take() noexcept { return count.exchange(0); }
        int peek() const noexcept { return count.load(); }

    private:
        std::atomic<std::int32_t> count{0};
    };

    static constexpr int channels = mixer_channels;
    // The 36 internal channels, then stand-ins for host channels a host may leave out.
    static constexpr int mixing_buffer_channels = 52;

    mix_host(juce::AudioProcessor& audio_processor, processor_params& table)
        : mix_buffer(mix_buffer_channels, 64), audio_processor_(audio_processor), table_(table)
    {
        schedule.add(lines_room);
        schedule.add(history_room);
        for (auto& lane : effect_rooms)
            schedule.add(lane);
    }

    mix_host(mix_host const&) = delete;
    mix_host& operator=(mix_host const&) = delete;

    // The latency the blocks align their paths to and the host's bypass delays by: the total of the
    // routing in force. The audio thread and preparation set it.
    std::uint32_t latency_in_force() const noexcept { return latency_in_force_.load(std::memory_order_relaxed); }
    void put_latency_in_force(std::uint32_t samples) noexcept
    {
        latency_in_force_.store(samples, std::memory_order_relaxed);
        latency_put_in_force(samples);
    }

    // Whether the host's bypass, which the processor holds, has room in its history for a latency of
    // `samples`; it takes a block the room worker made and asks for the one it lacks, for `wanted` (the
    // routing's with its muted channels unmuted) if that is more. The audio thread, at a routing
    // rebuild; a rebuild that finds no room keeps the routing in force and tries again.
    virtual bool bypass_has_room_for(std::uint32_t /*samples*/, std::uint32_t /*wanted*/) noexcept { return true; }

    // The table, read by the mixer on the audio thread.
    processor_params& params() noexcept { return table_; }
    processor_params const& params() const noexcept { return table_; }

    // The host-side processor, whose reported latency the mixer keeps up to date.
    juce::AudioProcessor& audio_processor() noexcept { return audio_processor_; }

    sulvetra_fx_context context;
    juce::AudioBuffer<float>* host_buffer = nullptr;
    juce::AudioBuffer<float> mix_buffer;
    mixer_state mixer;
    int crossover_mode = 0;
    std::array<foleys::LevelMeterSource, channels> meter_sources;
    param_change_counter routing_counter;
    param_change_counter channel_counter;
    param_change_counter gain_counter;

    // What the audio thread asks the room worker for (platform/room.h): the alignment lines, the host
    // bypass's history, and what each channel's effect needs for its settings; and when it comes into
    // force, on the instance's own clock.
    room_schedule schedule;
    room_lane lines_room;
    room_lane history_room;
    std::array<room_lane, channels> effect_rooms;
    // A routing rebuild that found no room waits: the blocks keep the routing in force until its room
    // comes into force.
    bool routing_waits = false;

protected:
    ~mix_host() = default;

private:
    // Tells what a new latency in force asks of the host (the processor reports it).
    virtual void latency_put_in_force(std::uint32_t /*samples*/) noexcept {}

    std::atomic<std::uint32_t> latency_in_force_{0};
    juce::AudioProcessor& audio_processor_;
    processor_params& table_;
};

} // namespace qelm
