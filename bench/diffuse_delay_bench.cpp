// What the RazivIred's reset costs: the first one, which allocates its rings and sets up the resampler
// (designs cached after the first), and a repeated one at the same rate, which only clears them. Its
// running cost is effect_type/51.
//
//   build/test/bench/sulvetra_bench --benchmark_filter='diffuse_delay'

#include "effects/space/diffuse_delay.h"

#include "bench_kit.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using bench_context = bench_kit::context;

// A fresh effect's reset at 120 BPM, as the effect host runs it when a channel selects the type.
void diffuse_delay_first_reset(benchmark::State& state)
{
    bench_context context{bench_kit::playing_at_120()};
    for (auto _ : state) {
        auto fx = std::make_unique<qelm::diffuse_delay>();
        fx->reset(context);
        benchmark::DoNotOptimize(fx.get());
        benchmark::ClobberMemory();
    }
    state.SetLabel("construct, reset, destroy");
}
BENCHMARK(diffuse_delay_first_reset)->Unit(benchmark::kMicrosecond);

// A reset at the rate and tempo it already has, as at a host's prepare.
void diffuse_delay_repeated_reset(benchmark::State& state)
{
    bench_context context{bench_kit::playing_at_120()};
    auto fx = std::make_unique<qelm::diffuse_delay>();
    fx->reset(context);
    for (auto _ : state) {
        fx->reset(context);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(diffuse_delay_repeated_reset)->Unit(benchmark::kMicrosecond);

} // namespace
