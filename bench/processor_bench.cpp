// What a host pays per instance and per block with every channel idle.

#include "plugin/processor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void construct_processor(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<juce::AudioProcessor> p(createPluginFilter());
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(construct_processor)->Unit(benchmark::kMillisecond);

void process_idle_block(benchmark::State& state)
{
    int const block = static_cast<int>(state.range(0));
    std::unique_ptr<juce::AudioProcessor> p(createPluginFilter());
    p->prepareToPlay(48000.0, block);
    juce::AudioBuffer<float> buffer(16, block);
    buffer.clear();
    juce::MidiBuffer midi;
    for (auto _ : state) {
        p->processBlock(buffer, midi);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(process_idle_block)->Arg(64)->Arg(512);

// A host restoring a session: a whole saved state, every parameter listed, alternately two different
// ones so that every load changes values.
void load_full_state(benchmark::State& state)
{
    std::unique_ptr<juce::AudioProcessor> p(createPluginFilter());
    p->prepareToPlay(48000.0, 512);
    juce::MemoryBlock first;
    p->getStateInformation(first);
    p->setCurrentProgram(12);
    juce::MemoryBlock second;
    p->getStateInformation(second);
    bool which = false;
    for (auto _ : state) {
        auto const& block = which ? first : second;
        p->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        which = !which;
    }
}
BENCHMARK(load_full_state)->Unit(benchmark::kMillisecond);

void save_full_state(benchmark::State& state)
{
    std::unique_ptr<juce::AudioProcessor> p(createPluginFilter());
    for (auto _ : state) {
        juce::MemoryBlock block;
        p->getStateInformation(block);
        benchmark::DoNotOptimize(block.getData());
    }
}
BENCHMARK(save_full_state)->Unit(benchmark::kMillisecond);

} // namespace
