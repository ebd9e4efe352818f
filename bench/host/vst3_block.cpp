// What one host block costs through the VST3 interface, loaded as a host loads it: the plug-in with every
// channel empty against a plug-in of the same framework and buses that only passes its input on. The
// difference is the fixed price of our parameters and mixer per block. Part of it is the host's: the
// framework's hosting walks a change flag of every parameter it hosts before each block, 4,948 of ours
// against none of the reference's. The reference with parameters has as many as we have, so its
// difference to ours is our processing alone.

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <random>

namespace {

std::unique_ptr<juce::AudioPluginInstance> load(char const* module_binary, int block)
{
    // The module lies at <bundle>/Contents/x86_64-linux/<name>.so.
    auto const bundle = juce::File{module_binary}.getParentDirectory().getParentDirectory().getParentDirectory();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription(*types[0], 48000.0, block, error);
    if (instance != nullptr) {
        instance->setRateAndBufferSizeDetails(48000.0, block);
        instance->prepareToPlay(48000.0, block);
    }
    return instance;
}

void host_block(benchmark::State& state, char const* module_binary)
{
    int const block = static_cast<int>(state.range(0));
    auto instance = load(module_binary, block);
    if (instance == nullptr) {
        state.SkipWithError("the bundle did not load");
        return;
    }
    juce::AudioBuffer<float> buffer(16, block);
    std::minstd_rand noise(1);
    std::uniform_real_distribution<float> level(-1.0f, 1.0f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < block; ++i)
            buffer.setSample(c, i, level(noise));
    juce::MidiBuffer midi;
    for (auto _ : state) {
        instance->processBlock(buffer, midi);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
    instance->releaseResources();
}

BENCHMARK_CAPTURE(host_block, sulvetra, SULVETRA_VST3_BINARY)->Arg(128)->Arg(32);
BENCHMARK_CAPTURE(host_block, copy_reference, COPY_REFERENCE_VST3_BINARY)->Arg(128)->Arg(32);
BENCHMARK_CAPTURE(host_block, copy_reference_with_parameters, COPY_REFERENCE_PARAMS_VST3_BINARY)->Arg(128)->Arg(32);

} // namespace
