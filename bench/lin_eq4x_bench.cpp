// What the linear-phase equaliser costs with all four bands at each quality (its default leaves every
// band off; effect_type/46 measures that), and what its reset costs: the first one, which allocates the
// rings, and a repeated one at the same rate, which only clears them.
//
//   build/test/bench/sulvetra_bench --benchmark_filter='lin_eq4x'

#include "effects/eq/lin_eq4x.h"

#include "bench_kit.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

using bench_kit::block;
using bench_kit::rate;
using bench_kit::thread_seconds;
using bench_context = bench_kit::context;


// Four bands at their default frequencies and Q (100 Hz, 300 Hz, 1 kHz, 3 kHz), the quality from the
// argument; `series` makes them low- and high-pass bands, otherwise peaks at +6 dB.
void lin_eq4x_four_bands(benchmark::State& state)
{
    bench_context context;
    auto fx = std::make_unique<qelm::lin_eq4x>();
    fx->reset(context);
    bool const series = state.range(1) != 0;
    float const notes[] = {43.349957f, 62.369507f, 83.2131f, 102.23264f};
    for (int b = 0; b < 4; ++b) {
        auto& band = fx->bands[static_cast<std::size_t>(b)];
        band.type = series ? (b < 2 ? qelm::lin_eq4x::high_pass : qelm::lin_eq4x::low_pass) : qelm::lin_eq4x::peak;
        band.note = notes[b];
        band.q = 0.70710677f;
        band.gain_db = 6.0f;
        band.changed = band.reset = true;
    }
    fx->quality = static_cast<std::int32_t>(state.range(0));

    std::vector<float> noise(2 * 375 * block);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (auto& v : noise)
        v = unit(random);
    std::array<std::array<float, block>, 8> outputs{};
    std::array<float*, 8> outs{};
    for (std::size_t c = 0; c < outs.size(); ++c)
        outs[c] = outputs[c].data();
    std::size_t position = 0;
    double const start = thread_seconds();
    for (auto _ : state) {
        float const* ins[2] = {noise.data() + 2 * position * block, noise.data() + (2 * position + 1) * block};
        fx->process(qelm::xspan<float*>(outs.data(), outs.size()), qelm::xspan<float const*>(ins, 2), block);
        benchmark::DoNotOptimize(outputs[0][block - 1]);
        benchmark::ClobberMemory();
        position = (position + 1) % 375;
    }
    state.counters["rt_percent"] = bench_kit::rt_percent(state, thread_seconds() - start);
}
BENCHMARK(lin_eq4x_four_bands)->ArgNames({"quality", "series"})->ArgsProduct({{0, 1, 2}, {0, 1}});

// A fresh effect's reset, as the effect host runs it when a channel selects the type.
void lin_eq4x_first_reset(benchmark::State& state)
{
    bench_context context;
    for (auto _ : state) {
        auto fx = std::make_unique<qelm::lin_eq4x>();
        fx->reset(context);
        benchmark::DoNotOptimize(fx.get());
        benchmark::ClobberMemory();
    }
    state.SetLabel("construct, reset, destroy");
}
BENCHMARK(lin_eq4x_first_reset)->Unit(benchmark::kMicrosecond);

// A reset at the rate it already has, as at a host's prepare: the rings are cleared, not allocated.
void lin_eq4x_repeated_reset(benchmark::State& state)
{
    bench_context context;
    auto fx = std::make_unique<qelm::lin_eq4x>();
    fx->reset(context);
    for (auto _ : state) {
        fx->reset(context);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(lin_eq4x_repeated_reset)->Unit(benchmark::kMicrosecond);

} // namespace
