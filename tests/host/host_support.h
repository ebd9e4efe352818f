#pragma once

// Loading the built bundle through the framework's VST3 hosting, and reaching its parameters by id,
// as the end-to-end tests need them.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace host_support {

// The module binary lies at Sulvetra.vst3/Contents/x86_64-linux/Sulvetra.so.
inline juce::File module_binary()
{
    return juce::File{SULVETRA_VST3_BINARY};
}

inline juce::File bundle()
{
    return module_binary().getParentDirectory().getParentDirectory().getParentDirectory();
}

inline std::unique_ptr<juce::AudioPluginInstance> load_instance(double sample_rate = 48000.0, int block = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle().getFullPathName());
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription(*types[0], sample_rate, block, error);
}

// Parameter names are the plug-in's parameter ids.
inline juce::AudioProcessorParameter* parameter_named(juce::AudioProcessor& p, juce::String const& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName(1024) == name)
            return parameter;
    return nullptr;
}

// Sets a choice or int parameter of `steps` values (0 .. steps-1) to `index`.
inline void set_index(juce::AudioProcessorParameter& parameter, int index, int steps)
{
    parameter.setValueNotifyingHost(static_cast<float>(index) / static_cast<float>(steps - 1));
}

} // namespace host_support
