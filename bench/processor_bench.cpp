// What a host pays per instance and per block with every channel idle.

#include "bench_kit.h"
#include "dsp/fixed_rate_resampler.h"
#include "plugin/processor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// The first preparation at a host rate in a process, which designs every filter the effects with an
// internal rate of their own can meet there. The design cache lives as long as the process, so only the
// first run at a rate is cold: run one case alone per process (--benchmark_filter=prepare_fresh_processor/0$),
// and read the designs counter (0: the cache already held them). Arg: index into the rates.
void prepare_fresh_processor(benchmark::State& state)
{
    constexpr double rates[] = {48000.0, 44100.0, 1234.5678};
    double const rate = rates[state.range(0)];
    unsigned long const designs_before = qelm::fixed_rate_resampler::designs_computed();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<juce::AudioProcessor> p(createPluginFilter());
        state.ResumeTiming();
        p->prepareToPlay(rate, 512);
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
    state.counters["designs"] = static_cast<double>(qelm::fixed_rate_resampler::designs_computed() - designs_before);
}
BENCHMARK(prepare_fresh_processor)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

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

// A save while a host automates everything: every parameter holds another value than at the last save,
// so that the save writes every value into the tree before it writes the bytes.
void save_full_state_after_every_parameter_moved(benchmark::State& state)
{
    std::unique_ptr<juce::AudioProcessor> p(createPluginFilter());
    float position = 0.25f;
    for (auto _ : state) {
        state.PauseTiming();
        position = 1.0f - position;
        for (auto* each : p->getParameters())
            each->setValueNotifyingHost(position);
        state.ResumeTiming();
        juce::MemoryBlock block;
        p->getStateInformation(block);
        benchmark::DoNotOptimize(block.getData());
    }
}
BENCHMARK(save_full_state_after_every_parameter_moved)->Unit(benchmark::kMillisecond);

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

// A factory program playing noise: what the README's program table quotes. The program's latency is the
// one the plug-in reports to the host once the program is loaded.
void factory_program(benchmark::State& state)
{
    constexpr int noise_blocks = 64;
    int const program = static_cast<int>(state.range(0));
    std::unique_ptr<juce::AudioProcessor> p(createPluginFilter());
    p->setCurrentProgram(program);
    p->prepareToPlay(bench_kit::rate, bench_kit::block);
    int const channels = std::max(p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(channels, bench_kit::block);
    juce::AudioBuffer<float> noise(channels, noise_blocks * bench_kit::block);
    juce::Random random(1);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample(c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    juce::MidiBuffer midi;
    int position = 0;
    double const start = bench_kit::thread_seconds();
    for (auto _ : state) {
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom(c, 0, noise, c, position * bench_kit::block, bench_kit::block);
        p->processBlock(buffer, midi);
        benchmark::ClobberMemory();
        position = (position + 1) % noise_blocks;
    }
    state.counters["rt_percent"] = bench_kit::rt_percent(state, bench_kit::thread_seconds() - start);
    state.counters["latency"] = p->getLatencySamples();
    state.SetLabel(p->getProgramName(program).toStdString());
}
BENCHMARK(factory_program)->DenseRange(0, 25);

} // namespace
