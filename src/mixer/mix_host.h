#pragma once

// The part of the processor the block path works on: the parameter table it reads, the mixer's state,
// the effects' context, the buffers, the level-meter sources and the three counters that tell the
// mixer which of its parameters moved. The processor is one; the block path sees nothing else of it.

#include "mixer/fx_context.h"
#include "mixer/mixer.h"
#include "parameters/parameter_table.h"
#include "platform/level_meter_source.h"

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
    }

    mix_host(mix_host const&) = delete;
    mix_host& operator=(mix_host const&) = delete;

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

private:
    juce::AudioProcessor& audio_processor_;
    processor_params& table_;
};

} // namespace qelm
