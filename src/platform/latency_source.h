#pragma once

// What the VST3 client answers a host that asks for the latency
// (cmake/framework_patches/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp.diff): the delay the
// audio has from the block that put it in force, as that block published it. The framework's own figure
// follows on the message thread, with the restart that tells the host of it, a tick of the message poll
// later (platform/message_poll.h); a host that asks in between, or right after an activation, reads the
// delay its next block plays.

#include <cstdint>

namespace qelm {

class latency_source {
public:
    // Any thread may ask.
    virtual std::uint32_t latency_samples_in_force() const noexcept = 0;

protected:
    ~latency_source() = default;
};

} // namespace qelm
