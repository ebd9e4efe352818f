// What the pitch shifters cost at 48 kHz in blocks of 128 with noise in, in settings beyond the
// defaults: the naive shifter at its heaviest (twelve voices at "16x"), and the two library shifters a
// fifth up, whose work comes in bursts (a new analysis frame every so many blocks), so that besides the
// mean share of one core the worst single block counts: rt_percent_worst is that block's time over the
// block's duration.
//
//   build/test/bench/sulvetra_bench --benchmark_filter=pitch

#include "mixer/effect_types.h"
#include "effects/effect_delivery.h"
#include "effects/oversampling.h"
#include "effects/stereo_processor.h"
#include "parameters/families.h"
#include "parameters/parameter_table.h"
#include "plugin/processor.h"

#include "bench_kit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using bench_kit::block;
using bench_kit::rate;
using bench_kit::thread_seconds;
using bench_context = bench_kit::context;

namespace fam = qelm::parameters;

constexpr int noise_blocks = 375;

struct parameter_values {
    std::unique_ptr<std::atomic<float>[]> values = std::make_unique<std::atomic<float>[]>(fam::slot_count);
    std::unique_ptr<qelm::processor_params> params = std::make_unique<qelm::processor_params>();

    parameter_values()
    {
        auto p = std::unique_ptr<qelm::processor>(static_cast<qelm::processor*>(createPluginFilter()));
        for (std::size_t slot = 0; slot < fam::slot_count; ++slot) {
            values[slot].store(p->params().source(slot)->load());
            params->source(slot) = &values[slot];
        }
    }
    template <class Family>
    void set(float v)
    {
        values[fam::slot_of<Family>(0)].store(v);
    }
};

template <int Type>
void pitch_shifter(benchmark::State& state, std::function<void(parameter_values&)> const& settings)
{
    using adapter = qelm::stereo_processor_adapt<qelm::effect_class_t<Type>, float>;
    qelm::warm_oversampling_designs(rate);
    parameter_values table;
    settings(table);
    bench_context context;
    auto effect = std::make_unique<adapter>();
    qelm::stereo_processor<float>& fx = *effect;
    fx.reset(context);

    std::vector<float> input(2 * noise_blocks * block);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (auto& v : input)
        v = unit(random);
    std::array<std::array<float, block>, 8> outputs{};
    std::array<float*, 8> outs{};
    for (std::size_t c = 0; c < outs.size(); ++c)
        outs[c] = outputs[c].data();

    int position = 0;
    auto run = [&] {
        qelm::effect_delivery<Type>::deliver(*effect, *table.params, 0, context);
        float const* ins[2] = {input.data() + 2 * position * block, input.data() + (2 * position + 1) * block};
        fx.process(qelm::xspan<float*>(outs.data(), outs.size()), qelm::xspan<float const*>(ins, 2), block);
        position = (position + 1) % noise_blocks;
    };
    for (int warm = 0; warm < noise_blocks; ++warm)
        run();

    double worst = 0.0;
    double const start = thread_seconds();
    for (auto _ : state) {
        double const before = thread_seconds();
        run();
        worst = std::max(worst, thread_seconds() - before);
        benchmark::DoNotOptimize(outputs[0][block - 1]);
        benchmark::ClobberMemory();
    }
    double const elapsed = thread_seconds() - start;
    double const block_seconds = static_cast<double>(block) / rate;
    state.counters["rt_percent"] = bench_kit::rt_percent(state, elapsed);
    state.counters["rt_percent_worst"] = 100.0 * worst / block_seconds;
}

// The block that creates ":Pitch Soundtouch" builds the library and grows its stage buffers for every
// setting to come: the reset's thread time, in milliseconds, at 48 and 192 kHz, each from a new effect
// (its buffers come fresh from the heap, as on a switch).
void soundtouch_creation(benchmark::State& state)
{
    using adapter = qelm::stereo_processor_adapt<qelm::effect_class_t<49>, float>;
    bench_context context(qelm::play_state{}, static_cast<std::uint32_t>(state.range(0)));
    double total = 0.0;
    for (auto _ : state) {
        auto effect = std::make_unique<adapter>();
        qelm::stereo_processor<float>& fx = *effect;
        double const before = thread_seconds();
        fx.reset(context);
        total += thread_seconds() - before;
        benchmark::DoNotOptimize(effect.get());
    }
    state.counters["reset_ms"] = 1000.0 * total / static_cast<double>(state.iterations());
}
BENCHMARK(soundtouch_creation)->Name("pitch/soundtouch_creation")->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);

int const registered = [] {
    benchmark::RegisterBenchmark("pitch/naive_12_voices_16x", pitch_shifter<47>, [](parameter_values& t) {
        t.set<fam::naive_pitch_count>(12.0f);
        t.set<fam::naive_pitch_detune>(0.3f);
        t.set<fam::naive_pitch_amt>(7.0f);
        t.set<fam::naive_pitch_width>(80.0f);
        t.set<fam::naive_pitch_oversample>(4.0f); // "16x"
    });
    benchmark::RegisterBenchmark("pitch/rubberband_fifth_up", pitch_shifter<48>, [](parameter_values& t) {
        t.set<fam::rubberband_semitones>(7.0f);
    });
    benchmark::RegisterBenchmark("pitch/soundtouch_fifth_up", pitch_shifter<49>, [](parameter_values& t) {
        t.set<fam::soundtouch_semitones>(7.0f);
    });
    return 0;
}();

} // namespace
