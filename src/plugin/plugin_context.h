#pragma once

// What an effect receives when it is reset and may ask while it processes: the rate it runs at, the
// largest block it will get, the host's transport, and a way to report its own latency.

#include <array>
#include <cstdint>

namespace juce {
class AudioProcessor;
class AudioPlayHead;
} // namespace juce

namespace qelm {

struct play_state {
    double bpm = 0.0;             // 0 when the host gives no tempo
    std::int64_t time_in_samples = 0;
    double ppq_position = 0.0;
    double time_in_seconds = 0.0;
    bool is_playing = false;
    bool all_valid = false;       // tempo, sample position, quarter notes and seconds all given
};

class plugin_context {
public:
    virtual ~plugin_context() = default;

    virtual std::uint32_t get_sample_rate() = 0;
    virtual std::uint32_t get_max_block_samples() = 0;
    virtual play_state get_play_state() = 0;
    virtual void set_delay_compensation(std::uint32_t samples) = 0;
};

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

    // Held in 32 bits: long linear-phase and resampling designs can exceed 16 bits at high rates.
    std::array<std::uint32_t, channels> latencies{};
    bool latency_changed = false;
    std::uint32_t current_channel = 0;

    void set_delay_compensation(std::uint32_t samples) override;

    // What preparation does: the processor, the rate in whole hertz and a block of 128; no reports.
    void prepare(juce::AudioProcessor& owner, double host_sample_rate);

    static constexpr std::uint32_t max_block = 128;
};

} // namespace qelm
