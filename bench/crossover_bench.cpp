// The linear-phase crossover at its heaviest: three "48dB/Oct" splits at "20Hz Insane", 48 kHz, blocks
// of 128, noise in. rt_percent is the share of one core's real-time budget, as in effects_bench.
// The slope change is the worst block an automated slope brings: split 1 at 20 kHz between "24dB/Oct"
// and "48dB/Oct" every block, each change clearing the delay lines and finding the split's corner hold
// anew (a full scan, none crossing, at "20Hz Insane"), then the block itself.
//
//   build/test/bench/sulvetra_bench --benchmark_filter=crossover

#include "effects/eq/linphase_iir_crossover.h"

#include "bench_kit.h"
#include "effect_kit.h"

#include <benchmark/benchmark.h>

#include <array>
#include <ctime>
#include <memory>

namespace {

using bench_kit::block;
using bench_kit::rate;
using bench_kit::thread_seconds;
using bench_context = bench_kit::context;
using effect_kit::noise_block;

// The crossover's eight outputs, one block each.
struct band_outputs {
    std::array<std::array<float, block>, 8> channels{};
    std::array<float*, 8> pointers{};

    band_outputs()
    {
        for (std::size_t c = 0; c < pointers.size(); ++c)
            pointers[c] = channels[c].data();
    }
    qelm::xspan<float*> span() { return qelm::xspan<float*>(pointers.data(), pointers.size()); }
};

using crossover = qelm::sulvetra_linphase_iir_crossover<4u>;

constexpr int mode_24db = 2;
constexpr int mode_48db = 3;
constexpr int quality_20hz_insane = 12;

// Reset at 48 kHz, three "48dB/Oct" splits at "20Hz Insane".
std::unique_ptr<crossover> insane_crossover(bench_context& context)
{
    auto fx = std::make_unique<crossover>();
    fx->reset(context);
    for (int k = 0; k < 3; ++k) {
        fx->set_mode(k, mode_48db);
        fx->set_quality(k, quality_20hz_insane);
    }
    return fx;
}

// Blocks of noise through the crossover, `before_block` run ahead of each; reports rt_percent.
template <class Before>
void play(benchmark::State& state, crossover& fx, Before&& before_block)
{
    band_outputs outputs;
    int position = 0;
    double const start = thread_seconds();
    for (auto _ : state) {
        before_block();
        float const* ins[2] = {noise_block(position, 0), noise_block(position, 1)};
        fx.process(outputs.span(), qelm::xspan<float const*>(ins, 2), block);
        benchmark::DoNotOptimize(outputs.channels[6][block - 1]);
        benchmark::ClobberMemory();
        position = (position + 1) % effect_kit::noise_blocks;
    }
    state.counters["rt_percent"] = bench_kit::rt_percent(state, thread_seconds() - start);
}

void linphase_crossover_insane(benchmark::State& state)
{
    bench_context context;
    auto fx = insane_crossover(context);
    play(state, *fx, [] {});
    state.SetLabel("three 48dB/Oct splits at 20Hz Insane, latency " + std::to_string(fx->latency()));
}

BENCHMARK(linphase_crossover_insane);

void linphase_crossover_slope_change(benchmark::State& state)
{
    bench_context context;
    auto fx = insane_crossover(context);
    fx->set_frequency(0, 20000.0f);
    bool steeper = false;
    play(state, *fx, [&] {
        fx->set_mode(0, steeper ? mode_48db : mode_24db);
        steeper = !steeper;
    });
    state.SetLabel("split 1 at 20 kHz, 20Hz Insane, slope changed every block");
}

BENCHMARK(linphase_crossover_slope_change);

} // namespace
