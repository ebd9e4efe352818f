#pragma once

// What the VST3 client asks the processor before it takes a host's set-up
// (cmake/framework_patches/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp.diff): a rate or a largest
// block the processor cannot serve is refused there, and the set-up before it stays, rather than
// reaching a preparation that would size its lines for an endless rate or its buffers for billions of
// frames.

namespace qelm {

class setup_limits {
public:
    // Whether a host may set up for `sample_rate` and blocks of at most `maximum_block` frames.
    virtual bool serves_setup(double sample_rate, int maximum_block) const noexcept = 0;

protected:
    ~setup_limits() = default;
};

} // namespace qelm
