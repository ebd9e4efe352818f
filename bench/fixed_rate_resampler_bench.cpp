// What running an effect at its own rate costs: per host frame in the audio thread's blocks, and per
// reset, with the filters designed afresh or found in the process-wide cache.

#include "dsp/fixed_rate_resampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using qelm::fixed_rate_resampler;

// Args: internal rate, host rate. Blocks of 128 host frames, internal blocks of 16, an effect that does
// nothing, so the figure is the two conversions and the queue.
void resampler_process(benchmark::State& state)
{
    auto const effect = static_cast<std::uint32_t>(state.range(0));
    auto const host = static_cast<std::uint32_t>(state.range(1));
    fixed_rate_resampler r;
    r.reset(effect, host, 32, 16, 16, 9000.0f, 9000.0f, 210.0f);
    constexpr unsigned block = 128;
    std::vector<float> in_left(block), in_right(block), out_left(block), out_right(block);
    for (unsigned i = 0; i < block; ++i)
        in_left[i] = in_right[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    auto effect_block = [](float* frames, unsigned count) {
        benchmark::DoNotOptimize(frames);
        benchmark::DoNotOptimize(count);
    };
    for (auto _ : state) {
        r.process(out_left.data(), out_right.data(), in_left.data(), in_right.data(), block, effect_block);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(resampler_process)
    ->Args({27000, 48000})
    ->Args({27000, 44100})
    ->Args({33600, 48000})
    ->Args({27000, 96000})
    ->Args({27000, 192000})
    ->Args({27000, 44056});

// Args: L, M of the rate pair's rational stage. Both directions' stages designed without the cache, as
// the first reset at that pair does: 9/16 is 48000 Hz against 27000 Hz, 30/49 is 44100 Hz, 3375/5507 is
// 44056 Hz (beyond the direct design's limit, so resampled from a shorter prototype).
void resampler_design_uncached(benchmark::State& state)
{
    auto const l = static_cast<std::uint32_t>(state.range(0));
    auto const m = static_cast<std::uint32_t>(state.range(1));
    float const beta = fixed_rate_resampler::kaiser_beta(210.0f);
    // Both directions meet at the same common rate, 27000 x M.
    float const cutoff = static_cast<float>(9000.0 / (27000.0 * m));
    for (auto _ : state) {
        std::vector<float> const in = fixed_rate_resampler::design_rows(l, m, 16, cutoff, beta);
        std::vector<float> const out = fixed_rate_resampler::design_rows(m, l, 16, cutoff, beta);
        benchmark::DoNotOptimize(in.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(resampler_design_uncached)->Args({9, 16})->Args({30, 49})->Args({3375, 5507})->Unit(benchmark::kMillisecond);

// Args: internal rate, host rate. A whole reset once the pair's designs are cached: what creating the
// effect again costs on the audio thread.
void resampler_reset_cached(benchmark::State& state)
{
    auto const effect = static_cast<std::uint32_t>(state.range(0));
    auto const host = static_cast<std::uint32_t>(state.range(1));
    fixed_rate_resampler r;
    r.reset(effect, host, 32, 16, 16, 9000.0f, 9000.0f, 210.0f);
    for (auto _ : state) {
        r.reset(effect, host, 32, 16, 16, 9000.0f, 9000.0f, 210.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(resampler_reset_cached)
    ->Args({27000, 48000})
    ->Args({27000, 44100})
    ->Args({27000, 192000})
    ->Args({27000, 44056})
    ->Args({27000, 1234})
    ->Unit(benchmark::kMicrosecond);

} // namespace
