#pragma once

// The context the processor hands its channels' effects: the JUCE processor's rate, block limit and
// transport, with every latency report filed under the channel being served, and a random seed of the
// instance and that channel.

#include "effects/plugin_context.h"

#include <array>
#include <cstdint>

namespace juce {
class AudioProcessor;
class AudioPlayHead;
} // namespace juce

namespace qelm {

// The transport as a play head reports it; all zero without a play head or a position.
play_state play_state_from(juce::AudioPlayHead* play_head);

class juce_plugin_context : public plugin_context {
public:
    juce::AudioProcessor* processor = nullptr;
    std::uint32_t sample_rate = 0;
    std::uint32_t max_block_samples = 0;

    std::uint32_t get_sample_rate() override { return sample_rate; }
    std::uint32_t get_max_block_samples() override { return max_block_samples; }
    play_state get_play_state() override;
};

// The processor's context: files every latency report under the channel being served.
class sulvetra_fx_context final : public juce_plugin_context {
public:
    static constexpr int channels = 8;

    // This context's place in the process's count of contexts made (0 for the first): the instance's
    // share of every seed it gives, so that the first instance of a process always draws the same.
    std::uint64_t instance_number = next_instance_number();
    // The seed of the channel being served, mixed from the instance's number and the channel: the same
    // at every activation of this instance, another for each channel and each instance.
    std::uint32_t random_seed() override;
    static std::uint32_t random_seed_of(std::uint64_t instance, std::uint32_t channel) noexcept;

    // Held in 32 bits: long linear-phase and resampling designs can exceed 16 bits at high rates.
    std::array<std::uint32_t, channels> latencies{};
    // Each channel's latency once the room its effect waits for has come; its latency in force where
    // nothing waits.
    std::array<std::uint32_t, channels> announced{};
    bool latency_changed = false;
    bool latency_announced = false;
    std::uint32_t current_channel = 0;

    void set_delay_compensation(std::uint32_t samples) override;
    void announce_delay_compensation(std::uint32_t samples) override;
    room_lane* room() override { return under_audio ? lanes[current_channel % channels] : nullptr; }
    bool in_audio_block() override { return audio_running; }

    // Each channel's lane to the room worker, and whether its effects run under audio, where they ask
    // it rather than allocate: set by the processor once it is prepared, and off while a channel's new
    // effect is made and first handed its settings.
    std::array<room_lane*, channels> lanes{};
    bool under_audio = false;
    // Set with under_audio once the processor is prepared, and left on while a new effect is made.
    bool audio_running = false;

    // What preparation does: the processor, the rate in whole hertz and a block of 128; no reports.
    void prepare(juce::AudioProcessor& owner, double host_sample_rate);

    static constexpr std::uint32_t max_block = 128;

private:
    static std::uint64_t next_instance_number() noexcept;
};

} // namespace qelm
