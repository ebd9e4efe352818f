// The mixer's own cost per block: eight channels each running a sample delay on its own bus,
// against the plainest possible sixteen-channel copy of the same buffer.

#include "plugin/processor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr double rate = 48000.0;

void fill(juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, 0.25f * std::sin(0.01f * static_cast<float>((c + 1) * (i + 1))));
}

void set_plain(qelm::processor& p, char const* id, float value)
{
    auto* parameter = p.get_parameter_state().getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// The sample delay at its defaults is the plainest effect there is, so that what is measured is the
// mixer and not an effect.
constexpr float plainest_effect_type = 3.0f;

void mixer_eight_effect_channels(benchmark::State& state)
{
    int const block = static_cast<int>(state.range(0));
    std::unique_ptr<qelm::processor> p(static_cast<qelm::processor*>(createPluginFilter()));
    p->setCurrentProgram(1); // every channel reads and feeds its own bus
    char const* const types[] = {"fx_type_01", "fx_type_02", "fx_type_03", "fx_type_04",
                                 "fx_type_05", "fx_type_06", "fx_type_07", "fx_type_08"};
    for (char const* type : types)
        set_plain(*p, type, plainest_effect_type);
    p->prepareToPlay(rate, block);

    juce::AudioBuffer<float> buffer(16, block);
    fill(buffer);
    juce::MidiBuffer midi;
    p->processBlock(buffer, midi); // effects created and routing built outside the timed loop
    for (auto _ : state) {
        p->processBlock(buffer, midi);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(mixer_eight_effect_channels)->RangeMultiplier(2)->Range(32, 1024);

// The floor the ratio is taken against: every host channel copied once.
void plain_sixteen_channel_copy(benchmark::State& state)
{
    int const block = static_cast<int>(state.range(0));
    juce::AudioBuffer<float> buffer(16, block);
    juce::AudioBuffer<float> copy(16, block);
    fill(buffer);
    for (auto _ : state) {
        for (int c = 0; c < 16; ++c)
            copy.copyFrom(c, 0, buffer, c, 0, block);
        benchmark::DoNotOptimize(copy.getReadPointer(0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(plain_sixteen_channel_copy)->RangeMultiplier(2)->Range(32, 1024);

// What every block pays before the mixer runs: the host input flushed of unusable samples, and the
// inputs kept for the host's bypass.
void host_input_flush(benchmark::State& state)
{
    int const block = static_cast<int>(state.range(0));
    juce::AudioBuffer<float> buffer(16, block);
    fill(buffer);
    for (auto _ : state) {
        qelm::flush_unusable_input(buffer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(host_input_flush)->RangeMultiplier(2)->Range(32, 1024);

void bypass_history(benchmark::State& state)
{
    int const block = static_cast<int>(state.range(0));
    juce::AudioBuffer<float> buffer(16, block);
    fill(buffer);
    qelm::bypass_path path;
    path.prepare(rate, 0); // a fresh instance's history
    for (auto _ : state) {
        path.remember(buffer, 0, block);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(bypass_history)->RangeMultiplier(2)->Range(32, 1024);

// A bypassed block once the fade is over: every bus delayed by the latency.
void bypassed_block(benchmark::State& state)
{
    int const block = static_cast<int>(state.range(0));
    std::unique_ptr<qelm::processor> p(static_cast<qelm::processor*>(createPluginFilter()));
    p->setCurrentProgram(1);
    p->prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(16, block);
    juce::MidiBuffer midi;
    for (int k = 0; k < 1 + static_cast<int>(rate) / block; ++k) {
        fill(buffer);
        p->processBlockBypassed(buffer, midi);
    }
    for (auto _ : state) {
        p->processBlockBypassed(buffer, midi);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(bypassed_block)->RangeMultiplier(2)->Range(32, 1024);

} // namespace
