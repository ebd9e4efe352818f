#pragma once

// Loading the built bundle through the framework's VST3 hosting, and reaching its parameters by id,
// as the end-to-end tests need them.

#include "support/message_loop.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host_support {

// The module binary of the bundle the build made; it lies at Sulvetra.vst3/Contents/x86_64-linux/Sulvetra.so.
juce::File module_binary();

inline juce::File bundle()
{
    return module_binary().getParentDirectory().getParentDirectory().getParentDirectory();
}

// An instance of the bundle in `folder` (a copy of the built one is a module of its own, with a framework
// of its own that nothing before has used).
inline std::unique_ptr<juce::AudioPluginInstance> load_instance_from(juce::File const& folder,
                                                                     double sample_rate = 48000.0, int block = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, folder.getFullPathName());
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription(*types[0], sample_rate, block, error);
}

inline std::unique_ptr<juce::AudioPluginInstance> load_instance(double sample_rate = 48000.0, int block = 512)
{
    return load_instance_from(bundle(), sample_rate, block);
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

// The latency the host reads once it has been told one that `awaited` accepts, or ten seconds have
// passed. The plug-in tells a new latency from its message thread, and the framework's hosting takes
// the restart on its own next message.
inline int latency_told(juce::AudioPluginInstance& plugin, std::function<bool(int)> const& awaited)
{
    message_loop::run_until([&] { return awaited(plugin.getLatencySamples()); }, 10000);
    return plugin.getLatencySamples();
}

inline int latency_told(juce::AudioPluginInstance& plugin, int expected)
{
    return latency_told(plugin, [=](int latency) { return latency == expected; });
}

// Input frame `i` of host channel `c`: distinct over a million frames, so that a delayed copy shows its
// delay.
inline constexpr std::int64_t ramp_period = 999983;

inline float ramp_at(int c, std::int64_t i)
{
    return static_cast<float>(c + 1) * 1e-3f + static_cast<float>(i % ramp_period) * 1e-7f;
}

// The frame of channel `c`'s ramp that `value` is, nearest.
inline std::int64_t ramp_frame(int c, float value)
{
    return std::llround((static_cast<double>(value) - static_cast<double>(static_cast<float>(c + 1) * 1e-3f)) * 1e7);
}

// The index of the factory program called `name`, or -1.
inline int program_named(juce::AudioProcessor& p, std::string const& name)
{
    for (int index = 0; index < p.getNumPrograms(); ++index)
        if (p.getProgramName(index) == juce::String(name))
            return index;
    return -1;
}

// A fresh instance prepared for sixteen channels of `block` samples, with plain-normalised settings
// applied, and a way to run audio through it.
class rig {
public:
    struct setting {
        char const* id;
        float normalised;
    };
    // The input of host channel `channel` (0 to 15) at sample `index`.
    using signal = std::function<float(int channel, int index)>;

    rig(double sample_rate, int block, std::vector<setting> const& settings) : block_(block)
    {
        plugin = load_instance(sample_rate, block);
        if (plugin == nullptr)
            return;
        plugin->setRateAndBufferSizeDetails(sample_rate, block);
        plugin->prepareToPlay(sample_rate, block);
        for (auto const& s : settings)
            if (!set(s.id, s.normalised))
                ADD_FAILURE() << "no parameter " << s.id;
    }
    ~rig()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }
    rig(rig const&) = delete;
    rig& operator=(rig const&) = delete;

    bool set(char const* id, float normalised)
    {
        auto* parameter = parameter_named(*plugin, id);
        if (parameter == nullptr)
            return false;
        parameter->setValueNotifyingHost(normalised);
        return true;
    }

    // `blocks` blocks of `input`, counted from sample `from`; every output channel over the run.
    std::vector<std::vector<float>> run(signal const& input, int blocks, int from = 0)
    {
        std::vector<std::vector<float>> out(16);
        juce::AudioBuffer<float> buffer(16, block_);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b) {
            for (int c = 0; c < 16; ++c)
                for (int i = 0; i < block_; ++i)
                    buffer.setSample(c, i, input(c, from + b * block_ + i));
            plugin->processBlock(buffer, midi);
            for (int c = 0; c < 16; ++c) {
                auto& o = out[static_cast<std::size_t>(c)];
                o.insert(o.end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + block_);
            }
        }
        return out;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;

private:
    int block_;
};

// Sets the choice or int parameter `id` of the rig's instance, of `steps` values, to `index`.
inline void choose(rig& host, char const* id, int index, int steps)
{
    auto* parameter = parameter_named(*host.plugin, id);
    ASSERT_NE(parameter, nullptr) << id;
    set_index(*parameter, index, steps);
}

// Sets a choice parameter to its entry `text`, found by the text the parameter shows for each of its
// steps; false when it has none.
inline bool set_to_text(juce::AudioProcessorParameter& parameter, juce::String const& text)
{
    int const steps = parameter.getNumSteps();
    for (int i = 0; i < steps; ++i) {
        float const value = static_cast<float>(i) / static_cast<float>(steps - 1);
        if (parameter.getText(value, 1024) == text) {
            parameter.setValueNotifyingHost(value);
            return true;
        }
    }
    return false;
}

// Sets the choice parameter `id` of the rig's instance to its entry `text`.
inline void choose_text(rig& host, char const* id, juce::String const& text)
{
    auto* parameter = parameter_named(*host.plugin, id);
    ASSERT_NE(parameter, nullptr) << id;
    ASSERT_TRUE(set_to_text(*parameter, text)) << id << " has no entry \"" << text << "\"";
    ASSERT_EQ(parameter->getCurrentValueAsText(), text) << id;
}

} // namespace host_support
