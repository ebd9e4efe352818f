// The linear-phase crossover at its heaviest: three "48dB/Oct" splits at "20Hz Insane", 48 kHz, blocks
// of 128, noise in. rt_percent is the share of one core's real-time budget, as in effects_bench.
// The slope change is the worst block an automated slope brings: split 1 at 20 kHz between "24dB/Oct"
// and "48dB/Oct" every block, each change clearing the delay lines and finding the split's corner hold
// anew (a full scan, none crossing, at "20Hz Insane"), then the block itself.
//
//   build/test/bench/sulvetra_bench --benchmark_filter=crossover

#include "effects/eq/linphase_iir_crossover.h"

#include "bench_kit.h"

#include <benchmark/benchmark.h>

#include <array>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

using bench_kit::block;
using bench_kit::rate;
using bench_kit::thread_seconds;
using bench_context = bench_kit::context;


void linphase_crossover_insane(benchmark::State& state)
{
    constexpr int mode_48db = 3;
    constexpr int quality_20hz_insane = 12;
    bench_context context;
    auto fx = std::make_unique<qelm::sulvetra_linphase_iir_crossover<4u>>();
    fx->reset(context);
    for (int k = 0; k < 3; ++k) {
        fx->set_mode(k, mode_48db);
        fx->set_quality(k, quality_20hz_insane);
    }
    std::vector<float> noise(2 * block * 375);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (auto& v : noise)
        v = unit(random);
    std::array<std::array<float, block>, 8> outputs{};
    std::array<float*, 8> outs{};
    for (std::size_t c = 0; c < outs.size(); ++c)
        outs[c] = outputs[c].data();
    int position = 0;
    double const start = thread_seconds();
    for (auto _ : state) {
        float const* ins[2] = {noise.data() + 2 * position * block, noise.data() + (2 * position + 1) * block};
        fx->process(qelm::xspan<float*>(outs.data(), outs.size()), qelm::xspan<float const*>(ins, 2), block);
        benchmark::DoNotOptimize(outputs[6][block - 1]);
        benchmark::ClobberMemory();
        position = (position + 1) % 375;
    }
    state.counters["rt_percent"] = bench_kit::rt_percent(state, thread_seconds() - start);
    state.SetLabel("three 48dB/Oct splits at 20Hz Insane, latency " + std::to_string(fx->latency()));
}

BENCHMARK(linphase_crossover_insane);

void linphase_crossover_slope_change(benchmark::State& state)
{
    constexpr int mode_24db = 2;
    constexpr int mode_48db = 3;
    constexpr int quality_20hz_insane = 12;
    bench_context context;
    auto fx = std::make_unique<qelm::sulvetra_linphase_iir_crossover<4u>>();
    fx->reset(context);
    fx->set_frequency(0, 20000.0f);
    for (int k = 0; k < 3; ++k) {
        fx->set_mode(k, mode_48db);
        fx->set_quality(k, quality_20hz_insane);
    }
    std::vector<float> noise(2 * block);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (auto& v : noise)
        v = unit(random);
    std::array<std::array<float, block>, 8> outputs{};
    std::array<float*, 8> outs{};
    for (std::size_t c = 0; c < outs.size(); ++c)
        outs[c] = outputs[c].data();
    bool steeper = false;
    double const start = thread_seconds();
    for (auto _ : state) {
        fx->set_mode(0, steeper ? mode_48db : mode_24db);
        steeper = !steeper;
        float const* ins[2] = {noise.data(), noise.data() + block};
        fx->process(qelm::xspan<float*>(outs.data(), outs.size()), qelm::xspan<float const*>(ins, 2), block);
        benchmark::DoNotOptimize(outputs[6][block - 1]);
        benchmark::ClobberMemory();
    }
    state.counters["rt_percent"] = bench_kit::rt_percent(state, thread_seconds() - start);
    state.SetLabel("split 1 at 20 kHz, 20Hz Insane, slope changed every block");
}

BENCHMARK(linphase_crossover_slope_change);

} // namespace
