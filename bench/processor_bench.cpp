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

// The same bytes through the framework's route, the yardstick for the writer above: the tree copied, an
// element built per entry and the text streamed a byte at a time.
void save_full_state_through_framework_elements(benchmark::State& state)
{
    std::unique_ptr<qelm::processor> p(static_cast<qelm::processor*>(createPluginFilter()));
    for (auto _ : state) {
        auto xml = p->get_parameter_state().copyState().createXml();
        if (auto gui = p->get_gui_data().createXml())
            *xml->createNewChildElement(p->get_gui_data().getType().toString()) = *gui;
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*xml, block);
        benchmark::DoNotOptimize(block.getData());
    }
}
BENCHMARK(save_full_state_through_framework_elements)->Unit(benchmark::kMillisecond);

} // namespace
