#pragma once

// The plug-in's audio processor: sixteen stereo buses, the parameter state and the table the audio
// thread reads it through, the eight channel slots and the rest of the mixer, the effect context, the
// level-meter sources, the three counters that tell the mixer which of its parameters moved and the
// change flags through which an open editor follows every parameter.

#include "mixer/mix_host.h"
#include "parameters/parameter_table.h"
#include "platform/latency_source.h"
#include "platform/message_poll.h"
#include "platform/parameter_changes.h"
#include "platform/setup_limits.h"
#include "plugin/bypass_path.h"
#include "plugin/effect_base.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Steinberg::Vst {
class IComponentHandler;
}

namespace qelm {

class alignas(128) processor : public effect_base,
                                public juce::VST3ClientExtensions,
                                public setup_limits,
                                public latency_source,
                                private processor_params,
                                public mix_host,
                                private message_poll::client {
public:
    static constexpr int version = 1013001; // 1.13.1
    static constexpr int channels = mixer_channels;
    // The set-ups a host may choose; the VST3 client refuses others. Rates from 1 kHz, a little below
    // the lowest that validators try (1234.5678 Hz), to 384 kHz, the highest at which the conformance
    // suite runs every effect type. Blocks of up to 2^20 frames (22 s at 48 kHz), for which the
    // client's scratch buffers and the mixing buffer take some 400 MB.
    static constexpr double lowest_rate_hz = 1000.0;
    static constexpr double highest_rate_hz = 384000.0;
    static constexpr int longest_block = 1 << 20;

    processor();
    ~processor() override;

    void prepareToPlay(double sample_rate, int maximum_block) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    juce::String const getProgramName(int index) override;
    void getStateInformation(juce::MemoryBlock& dest) override;
    void setStateInformation(void const* data, int size) override;
    bool isBusesLayoutSupported(BusesLayout const& layouts) const override;
    // The longest tail of the effects the channels hold (endless where a loop holds its level), as the
    // audio thread last found it; any thread may ask.
    double getTailLengthSeconds() const override { return tail.load(std::memory_order_relaxed); }
    void on_state_loaded() override;
    void setIComponentHandler(Steinberg::FUnknown* handler) override;
    bool serves_setup(double sample_rate, int maximum_block) const noexcept override;

    using mix_host::params;

    juce::AudioBuffer<float>* mix_buffer_pointer = nullptr;
    int program = 0;
    bypass_path bypass;
    std::atomic<double> tail{0.0};
    // Made once every parameter exists, before any thread but the constructing one can change them.
    parameter_changes changes{static_cast<juce::AudioProcessor&>(*this)};

    // Finds the longest tail of the channels' effects as they are now set and stores it for the host.
    void publish_tail() noexcept;

    // Blocks of 100 ms for the meters' RMS window; never below one block.
    static int rms_window_blocks(double sample_rate, int maximum_block) noexcept;

    // Written into the table copy of `in_selection_01` by preparation so that the next block sees a
    // routing change: outside the parameter's range, so no stored value can equal it.
    static constexpr int forced_routing_refresh = -1;

private:
    // Active, the latency in force; before an activation, the one it will put in force at the rate set
    // up, found as preparation would find it.
    std::uint32_t latency_next_played() noexcept override;
    bool bypass_has_room_for(std::uint32_t samples, std::uint32_t wanted) noexcept override;
    void latency_put_in_force(std::uint32_t samples) noexcept override;
    // The latency in force, told to the host on the message thread.
    void deliver_on_message_thread() override;

    // Every lane the audio thread asks the room worker through.
    template <class Each>
    void for_each_room_lane(Each each)
    {
        each(lines_room);
        each(history_room);
        for (auto& lane : effect_rooms)
            each(lane);
    }
    void leave_room_worker() noexcept;

    // Eight stereo inputs "In-1".."In-8" and eight stereo outputs "Out-1".."Out-8", all enabled.
    static BusesProperties bus_declaration();

    // One block as processBlock and processBlockBypassed run it.
    void run_block(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);
    void mix_or_silence(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;

    // Loads a factory program; returns false for an index outside the table.
    bool load_program(int index);

    // Tells the host each value that loading a factory program would change, as edits from the
    // calling thread.
    void announce_program(int index);

    // The host's component handler as a VST3 host hands it over, with a reference held; or null.
    Steinberg::Vst::IComponentHandler* component_handler = nullptr;

    // Held by program and state loads, which never run at once.
    juce::CriticalSection load_lock;

    // Set while a preparation runs and left set when one throws (memory ran out): the effects and
    // buffers may then be half made, so the blocks are silent until a preparation completes.
    std::atomic<bool> preparation_unfinished{false};

    // Between an activation and its end. Preparation, its end and the latency found before an
    // activation hold the lock, which no block takes: a host may ask for the latency from any thread.
    std::atomic<bool> active{false};
    std::mutex preparation_lock;
    // The latency found before an activation, for the rate and every parameter value it was found at,
    // and whether the effects it made for them are still untouched.
    struct latency_forecast {
        double rate = 0.0;
        std::vector<float> values;
        std::uint32_t latency = 0;
        bool effects_made = false;
    } forecast;
    // The effects' context prepared at `sample_rate`, the designs and memory the effects look up made
    // ready: what making the effects needs. Allocates.
    void prepare_effect_context(double sample_rate);
    // Whether the forecast was found at `sample_rate` for every parameter value as it stands now; it
    // takes the values, and forgets the forecast where they differ.
    bool forecast_holds(double sample_rate) noexcept;

    // The latency reaches the host from the message thread: a block that puts a new one in force marks
    // the poll, whose tick tells the host (the framework's report takes the listener lock the message
    // thread holds while it calls the same listeners).
    shared_message_poll poll;
};

} // namespace qelm
