// Eight ":Reverb Atlantis" channels as the mixer runs them: 128-sample blocks at 48 kHz, parameters handed
// over before each block, every channel reset at the same moment so that their frames fall in the same
// blocks. A frame's transforms come in bursts, so what matters is the slowest block, not the average:
// each block of all eight channels is timed on its own (the thread's CPU time) and the counters give the
// mean, the 99th percentile and the slowest block in milliseconds against the budget of 2.667 ms.
//
//   build/test/bench/sulvetra_bench --benchmark_filter=atlantis_eight

#include "effects/space/atlantis.h"
#include "effects/effect_delivery.h"
#include "effects/stereo_processor.h"
#include "parameters/families.h"

#include "bench_kit.h"
#include "effect_kit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench_kit::block;
using bench_kit::rate;
using bench_kit::thread_seconds;
namespace fam = qelm::parameters;

constexpr int channels = 8;
constexpr int atlantis_type = 29;
using adapter = qelm::stereo_processor_adapt<qelm::quennick::atlantis_reverb, float>;

// range(0): the window in ms (0: the default). One iteration is one block of all eight channels.
void atlantis_eight(benchmark::State& state)
{
    effect_kit::default_parameters table;
    if (state.range(0) != 0) {
        for (int c = 0; c < channels; ++c)
            table.values[fam::slot_of<fam::atlantis_window>(c)].store(static_cast<float>(state.range(0)));
    }
    bench_kit::context context;
    std::array<std::unique_ptr<adapter>, channels> effects;
    for (auto& fx : effects) {
        fx = std::make_unique<adapter>();
        static_cast<qelm::stereo_processor<float>&>(*fx).reset(context);
    }

    std::array<std::array<float, block>, 2> outputs{};
    std::array<float*, 2> outs{outputs[0].data(), outputs[1].data()};
    std::vector<double> block_seconds;
    block_seconds.reserve(static_cast<std::size_t>(state.max_iterations));
    int position = 0;
    double const start = thread_seconds();
    for (auto _ : state) {
        double const block_start = thread_seconds();
        for (int c = 0; c < channels; ++c) {
            auto& fx = *effects[static_cast<std::size_t>(c)];
            qelm::effect_delivery<atlantis_type>::deliver(fx, *table.params, c, context);
            // Each channel its own stretch of the noise.
            int const at = (position + 47 * c) % effect_kit::noise_blocks;
            float const* ins[2] = {effect_kit::noise_block(at, 0), effect_kit::noise_block(at, 1)};
            static_cast<qelm::stereo_processor<float>&>(fx).process(qelm::xspan<float*>(outs.data(), outs.size()),
                                                                    qelm::xspan<float const*>(ins, 2), block);
            benchmark::DoNotOptimize(outputs[0][block - 1]);
        }
        benchmark::ClobberMemory();
        block_seconds.push_back(thread_seconds() - block_start);
        position = (position + 1) % effect_kit::noise_blocks;
    }
    double const total = thread_seconds() - start;

    std::sort(block_seconds.begin(), block_seconds.end());
    double const budget = static_cast<double>(block) / rate;
    auto const over = block_seconds.end() - std::upper_bound(block_seconds.begin(), block_seconds.end(), budget);
    std::size_t const p99 = std::min(block_seconds.size() - 1, block_seconds.size() * 99 / 100);
    state.counters["mean_ms"] = 1e3 * total / static_cast<double>(block_seconds.size());
    state.counters["p99_ms"] = 1e3 * block_seconds[p99];
    state.counters["worst_ms"] = 1e3 * block_seconds.back();
    state.counters["over_budget"] = static_cast<double>(over);
    state.counters["rt_percent"] = bench_kit::rt_percent(state, total);
    auto const f = effects[0]->frame();
    state.SetLabel("8 x Atlantis, D " + std::to_string(f.window) + ", N " + std::to_string(f.fft) + ", hop "
                   + std::to_string(f.hop));
}

// Ten seconds of audio each: the default window, the shortest, the longest with N = 16384 (341.3 ms),
// the shortest with N = 32768 (341.4 ms, the most frames of that size per second) and the longest.
BENCHMARK(atlantis_eight)->Arg(0)->Arg(10)->Arg(341)->Arg(342)->Arg(500)->Iterations(3750)->Unit(benchmark::kMillisecond);

} // namespace
