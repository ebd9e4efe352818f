#pragma once

// What the VST3 client asks the processor when a host calls with more frames than the block it
// announced (platform/framework_overrides/juce_audio_processors/format_types/juce_VST3Common.h): the
// client's own call processes the first piece, through processBlock or, while the host's bypass is on,
// through processBlockBypassed, and the pieces after it must go the same way. Only the processor saw
// which one it was.

namespace qelm {

class bypass_report {
public:
    // Whether the last block ran through processBlockBypassed.
    virtual bool last_block_bypassed() const noexcept = 0;

protected:
    ~bypass_report() = default;
};

} // namespace qelm
