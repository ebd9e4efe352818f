#pragma once

// Our own stand-in for the parameter-capability interface that CLAP wrappers ask a parameter for.
// The VST3 build has no such wrapper, so the base only answers the queries: no modulation unless a
// parameter says otherwise, and applying modulation does nothing.

namespace clap_juce_extensions {

struct clap_juce_parameter_capabilities {
    virtual ~clap_juce_parameter_capabilities() = default;

    virtual bool supportsMonophonicModulation() { return false; }
    virtual void applyMonophonicModulation(double /*amount*/) {}

    virtual bool supportsPolyphonicModulation() { return false; }
    virtual void applyPolyphonicModulation(int /*note_id*/, int /*port*/, int /*channel*/, int /*key*/,
                                           double /*amount*/)
    {
    }
};

} // namespace clap_juce_extensions
