#pragma once

// What the VST3 client answers a host that asks for the latency
// (cmake/framework_patches/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp.diff), and whether it
// tells the host of one. A host reads, at any moment, the delay its next block plays: while the
// plug-in is active, the delay the audio has from the block that put it in force, as that block
// published it; before an activation (after a set-up, a state or a program), the one the activation
// will put in force at the rate set up. The framework's own figure follows on the message thread a
// tick of the message poll later (platform/message_poll.h), and with it the `kLatencyChanged` restart,
// which the client sends only when the host has not read the figure in force already.

#include <atomic>
#include <cstdint>

namespace qelm {

class latency_source {
public:
    // The latency the host reads, remembered as the one it knows. Any thread.
    std::uint32_t latency_for_host() noexcept
    {
        std::uint32_t const samples = latency_next_played();
        known_to_host_.store(samples, std::memory_order_relaxed);
        return samples;
    }

    // Whether the host must be told (restarted) of the latency in force: it has not read that one, and
    // it knows it from then on. The message thread, when the framework's figure changes.
    bool host_to_be_told() noexcept
    {
        std::uint32_t const samples = latency_next_played();
        return known_to_host_.exchange(samples, std::memory_order_relaxed) != samples;
    }

    // Whether the host knows another latency than the one in force.
    bool host_unaware() noexcept
    {
        return known_to_host_.load(std::memory_order_relaxed) != latency_next_played();
    }

protected:
    ~latency_source() = default;

    // The delay the next block plays, as above. Any thread; may allocate before an activation.
    virtual std::uint32_t latency_next_played() noexcept = 0;

private:
    // Before it reads any, a host takes a plug-in's latency for 0, as the framework's controller does.
    std::atomic<std::uint32_t> known_to_host_{0};
};

} // namespace qelm
