// The FFT layers and what the filter designs pay for them: a minimum-phase design runs FFTs of up to
// 2^18 points whenever the oversampling amount changes.

#include "dsp/fir_design.h"
#include "platform/mufft.h"
#include "platform/pffft_double.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void pffftd_forward(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    PFFFTD_Setup* setup = pffftd_new_setup(n, PFFFT_COMPLEX);
    // Each complex point takes two doubles, real then imaginary, so n = 64 needs 128 doubles. The
    // library's own allocator gives the alignment its SIMD code requires, and only its matching
    // free may release the block.
    auto* data = static_cast<double*>(pffftd_aligned_malloc(sizeof(double) * 2 * static_cast<std::size_t>(n)));
    // With a null work pointer the transform would take its scratch space from the stack; at 2^18
    // points that would be 4 MiB.
    auto* work = static_cast<double*>(pffftd_aligned_malloc(sizeof(double) * 2 * static_cast<std::size_t>(n)));
    for (int i = 0; i < 2 * n; ++i)
        data[i] = std::sin(0.001 * i);
    for (auto _ : state) {
        // The ordered variant includes the pass that puts the bins in canonical order, so its cost
        // is part of the figure.
        pffftd_transform_ordered(setup, data, data, work, PFFFT_FORWARD);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    pffftd_aligned_free(work);
    pffftd_aligned_free(data);
    pffftd_destroy_setup(setup);
}
// Steps of 64 give three sizes: 64, 4096 and 262144 points.
BENCHMARK(pffftd_forward)->RangeMultiplier(64)->Range(1 << 6, 1 << 18)->Unit(benchmark::kMicrosecond);

void mufft_forward(benchmark::State& state)
{
    auto const n = static_cast<unsigned>(state.range(0));
    // The -1 selects the forward direction; planning stays outside the timed loop.
    mufft_plan_1d* plan = mufft_create_plan_1d_c2c(n, -1, 0);
    auto* in = static_cast<float*>(mufft_alloc(sizeof(float) * 2 * n));
    auto* out = static_cast<float*>(mufft_alloc(sizeof(float) * 2 * n));
    for (unsigned i = 0; i < 2 * n; ++i)
        in[i] = std::sin(0.001f * static_cast<float>(i));
    for (auto _ : state) {
        // The output comes first in the argument list. Separate buffers leave the input as filled,
        // so each iteration transforms the same signal.
        mufft_execute_plan_1d(plan, out, in);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    mufft_free(in);
    mufft_free(out);
    mufft_free_plan_1d(plan);
}
BENCHMARK(mufft_forward)->RangeMultiplier(64)->Range(1 << 6, 1 << 18)->Unit(benchmark::kMicrosecond);

// n = 32 taps per phase x L; 2048 is "16x HQ" (128 x 16), the largest design.
void minimum_phase_design(benchmark::State& state)
{
    auto const n = static_cast<unsigned>(state.range(0));
    std::vector<float> taps(n);
    for (auto _ : state) {
        // The cutoff stays at 0.445 / 16 for all three lengths, so the rows differ in the tap
        // count alone.
        qelm::design_lowpass_fir(taps.data(), n, 0.445f / 16, 14.46926f, 0.0f, true);
        benchmark::DoNotOptimize(taps.data());
    }
}
BENCHMARK(minimum_phase_design)->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

void linear_phase_design(benchmark::State& state)
{
    auto const n = static_cast<unsigned>(state.range(0));
    std::vector<float> taps(n);
    for (auto _ : state) {
        qelm::design_lowpass_fir(taps.data(), n, 0.445f / 16, 14.46926f, -0.5f, false);
        benchmark::DoNotOptimize(taps.data());
    }
}
BENCHMARK(linear_phase_design)->Arg(2048)->Unit(benchmark::kMicrosecond);

// One host sample through an up and a down filter of the wrapper's shapes: range(0) = L, range(1) = T.
void oversampling_filter_pair(benchmark::State& state)
{
    auto const factor = static_cast<unsigned>(state.range(0));
    // The prototype holds T taps for each of the L phases: {4, 32} gives 128 taps, {16, 128} gives
    // 2048.
    auto const n = static_cast<unsigned>(state.range(1)) * factor;
    std::vector<float> taps(n);
    qelm::design_lowpass_fir(taps.data(), n, 0.41f / static_cast<float>(factor), 10.06126f, 0.0f, false);
    qelm::polyphase_fir up;
    qelm::decimating_fir down;
    up.reset(taps.data(), n, factor);
    down.reset(taps.data(), n, factor);
    std::vector<float> left(factor), right(factor);
    float x = 0.25f, y = -0.25f;
    for (auto _ : state) {
        up.step(x, y, left.data(), right.data());
        // The down filter takes the `factor` samples per channel just written and overwrites x and
        // y, which feed the next up step, so each iteration depends on the one before.
        down.step(left.data(), right.data(), x, y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
    // One item is one stereo host frame, whatever the factor.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(oversampling_filter_pair)->Args({2, 32})->Args({4, 32})->Args({16, 32})->Args({4, 128})->Args({16, 128});

} // namespace
